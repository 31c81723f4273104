"""Drives a real demo program under a private Xvfb for the end-to-end tests.

Each Program gets its own X server, its own run folder (bin/<name> next to an
images/ folder that may leave some files out) and real XTEST key and mouse
events; screenshots come from xwd. Every wait polls with a timeout, so a test
ends within its limit on a loaded machine. Python 3 standard library only.

    with harness.Program("labyrinth", missing=("met.bmp",)) as p:
        p.box_ok()
        p.wait_for_frame()
        p.hold("d", 0.5)
        p.tap("q")
        assert p.wait_exit() == 0
"""

import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty
import unittest
import zlib

TITLES = {
    "labyrinth": "Orvanel: Labyrinth",
    "bouncing_balls": "Orvanel: Bouncing Balls",
    "billiard": "Orvanel: Billiard",
}
BOX_TITLE = "(tulmo) Load"
TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool", "xwininfo": "x11-utils", "xwd": "x11-apps"}
POLL = 0.05  # seconds between two looks at the screen or the process
# Stretches every timeout, for slow builds (sanitizers) or a loaded machine.
TIMEOUT_SCALE = float(os.environ.get("ORVANEL_E2E_TIMEOUT_SCALE", "1"))

# Set by main() from --build-dir; Program(build_dir=...) overrides it.
BUILD_DIR = os.environ.get(
    "ORVANEL_BUILD_DIR",
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build"))


class HarnessTimeout(AssertionError):
    """A wait ran out of time; unittest reports it as a failure."""


class Image:
    """RGB pixels, row by row from the top-left corner."""

    def __init__(self, width, height, data):
        if len(data) != width * height * 3:
            raise ValueError("image data does not match %dx%d" % (width, height))
        self.width = width
        self.height = height
        self.data = bytes(data)

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError("pixel (%d, %d) outside %dx%d" % (x, y, self.width, self.height))
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def pixels(self):
        """Yields (x, y, (r, g, b)) for every pixel."""
        d = self.data
        i = 0
        for y in range(self.height):
            for x in range(self.width):
                yield x, y, (d[i], d[i + 1], d[i + 2])
                i += 3

    def crop(self, x, y, w, h):
        if x < 0 or y < 0 or w < 0 or h < 0 or x + w > self.width or y + h > self.height:
            raise IndexError("crop (%d, %d, %d, %d) outside %dx%d"
                             % (x, y, w, h, self.width, self.height))
        rows = [self.data[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3]
                for r in range(h)]
        return Image(w, h, b"".join(rows))

    def is_black(self):
        return self.data.count(0) == len(self.data)

    def diff(self, other, tolerance=0):
        """Fraction of pixels in which some channel differs by more than tolerance."""
        if (self.width, self.height) != (other.width, other.height):
            raise ValueError("cannot compare %dx%d with %dx%d"
                             % (self.width, self.height, other.width, other.height))
        a, b = self.data, other.data
        if a == b:
            return 0.0
        n = self.width * self.height
        stride = self.width * 3
        differing = 0
        for start in range(0, 3 * n, stride):
            end = start + stride
            if a[start:end] == b[start:end]:
                continue  # most rows of a still scene are equal: skip them whole
            if tolerance == 0:
                for i in range(start, end, 3):
                    if a[i:i + 3] != b[i:i + 3]:
                        differing += 1
            else:
                for i in range(start, end, 3):
                    if (abs(a[i] - b[i]) > tolerance or abs(a[i + 1] - b[i + 1]) > tolerance
                            or abs(a[i + 2] - b[i + 2]) > tolerance):
                        differing += 1
        return differing / n

    def count(self, predicate):
        """Number of pixels for which predicate((r, g, b)) holds."""
        return sum(n for colour, n in self._histogram().items() if predicate(colour))

    def _histogram(self):
        counts = {}
        d = self.data
        for i in range(0, len(d), 3):
            key = d[i:i + 3]
            counts[key] = counts.get(key, 0) + 1
        return {tuple(k): n for k, n in counts.items()}

    def save_png(self, path):
        raw = b"".join(b"\x00" + self.data[r * self.width * 3:(r + 1) * self.width * 3]
                       for r in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))


def centroid(image, predicate):
    """Mean (x, y) of the pixels whose colour satisfies predicate, or None."""
    verdict = {}
    sx = sy = n = 0
    d = image.data
    w = image.width
    for i in range(0, len(d), 3):
        key = d[i:i + 3]
        hit = verdict.get(key)
        if hit is None:
            hit = verdict[key] = bool(predicate((key[0], key[1], key[2])))
        if hit:
            p = i // 3
            sx += p % w
            sy += p // w
            n += 1
    if n == 0:
        return None
    return (sx / n, sy / n)


def parse_xwd(blob):
    """Decodes the ZPixmap dump that xwd writes for a TrueColor window."""
    if len(blob) < 100:
        raise ValueError("xwd dump too short")
    h = struct.unpack(">25I", blob[:100])
    header_size, version, fmt, _depth, width, height = h[0:6]
    byte_order, bpp, bytes_per_line = h[7], h[11], h[12]
    masks = h[14:17]
    ncolors = h[19]
    if version != 7 or fmt != 2 or bpp not in (24, 32):
        raise ValueError("unsupported xwd dump (version %d, format %d, %d bpp)" % (version, fmt, bpp))
    start = header_size + 12 * ncolors
    if width == 0 or height == 0 or start + bytes_per_line * height > len(blob):
        raise ValueError("xwd dump truncated")
    step = bpp // 8
    # Where each colour sits within a pixel, as a byte index.
    order = []
    for mask in masks:
        shift = (mask & -mask).bit_length() - 1
        byte = shift // 8
        order.append(byte if byte_order == 0 else step - 1 - byte)
    out = bytearray(width * height * 3)
    for y in range(height):
        row = blob[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        base = y * width * 3
        for c in range(3):
            out[base + c:base + width * 3:3] = row[order[c]::step]
    return Image(width, height, out)


def _poll(predicate, timeout, what, check=None):
    """Calls predicate until it returns something true; check() may raise early."""
    deadline = time.monotonic() + timeout * TIMEOUT_SCALE
    while True:
        if check is not None:
            check()
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessTimeout("timed out after %.1f s waiting for %s"
                                 % (timeout * TIMEOUT_SCALE, what))
        time.sleep(POLL)


def _run(args, env, timeout=10):
    try:
        return subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout * TIMEOUT_SCALE)
    except subprocess.TimeoutExpired:
        raise HarnessTimeout("%s did not finish within %.1f s"
                             % (" ".join(args), timeout * TIMEOUT_SCALE)) from None


class Program:
    """One demo program running in its own Xvfb; use it as a context manager."""

    def __init__(self, name, missing=(), args=(), build_dir=None, title=None, binary=None,
                 env=None, display_hz=None):
        self.name = name
        self.missing = (missing,) if isinstance(missing, str) else tuple(missing)
        self.args = tuple(args)
        self.build_dir = os.path.abspath(build_dir or BUILD_DIR)
        self.title_text = title or TITLES.get(name, name)
        self.binary = binary or os.path.join(self.build_dir, "bin", name)
        self.extra_env = dict(env or {})
        # Swaps a second that the program is held to, as vertical sync would (None: free).
        self.display_hz = display_hz
        self.boxes_closed = 0
        self._window = None
        self._xvfb = None
        self._proc = None
        self._dir = None
        self._out = bytearray()
        self._out_lock = threading.Lock()
        self._reader = None

    # -- start and stop ---------------------------------------------------

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self._stop()
            raise
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None:
            self._report_failure()
        self._stop()
        return False

    def _start(self):
        absent = [tool for tool in TOOLS if shutil.which(tool) is None]
        if absent:
            raise RuntimeError("missing tools %s (packages %s)"
                               % (absent, sorted({TOOLS[t] for t in absent})))
        if not os.access(self.binary, os.X_OK):
            raise AssertionError("no program at %s: build it first" % self.binary)
        self._dir = tempfile.mkdtemp(prefix="e2e-%s-" % self.name)
        self._make_run_folder()
        self._start_xvfb()
        self._start_program()

    def _make_run_folder(self):
        bin_dir = os.path.join(self._dir, "bin")
        images = os.path.join(self._dir, "images")
        os.mkdir(bin_dir)
        os.mkdir(images)
        os.symlink(os.path.abspath(self.binary), os.path.join(bin_dir, os.path.basename(self.binary)))
        source = os.path.join(self.build_dir, "images")
        present = sorted(os.listdir(source)) if os.path.isdir(source) else []
        unknown = [m for m in self.missing if m not in present]
        if unknown:
            # A name that was never there would make the test pass for the wrong reason.
            raise ValueError("missing=%s names files not in %s" % (unknown, source))
        for entry in present:
            if entry not in self.missing:
                os.symlink(os.path.join(source, entry), os.path.join(images, entry))

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        log = open(os.path.join(self._dir, "xvfb.log"), "wb")
        try:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True)
        finally:
            os.close(write_end)
            log.close()
        number = b""
        deadline = time.monotonic() + 30
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or self._xvfb.poll() is not None:
                    raise HarnessTimeout("Xvfb did not start: %s" % self._xvfb_log())
                ready, _, _ = select.select([read_end], [], [], min(left, 1.0))
                if ready:
                    chunk = os.read(read_end, 64)
                    if not chunk:
                        raise HarnessTimeout("Xvfb did not start: %s" % self._xvfb_log())
                    number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("XAUTHORITY", None)
        self.env.update({"DISPLAY": self.display, "LIBGL_ALWAYS_SOFTWARE": "1",
                         "SDL_VIDEODRIVER": "x11"})
        # Holding a key has to repeat, as on a desktop.
        if shutil.which("xset"):
            _run(["xset", "r", "on"], self.env)

    def _xvfb_log(self):
        try:
            with open(os.path.join(self._dir, "xvfb.log"), "rb") as f:
                return f.read().decode(errors="replace")[-2000:]
        except OSError:
            return "(no log)"

    def _start_program(self):
        env = dict(self.env)
        env.update(self.extra_env)
        if self.display_hz is not None:
            self._hold_to_display_rate(env)
        # stdout is a pseudo-terminal so that printf lines arrive as they are written.
        master, slave = pty.openpty()
        tty.setraw(slave)
        err = open(os.path.join(self._dir, "stderr.txt"), "wb")
        bin_dir = os.path.join(self._dir, "bin")
        try:
            self._proc = subprocess.Popen(
                [os.path.join(bin_dir, os.path.basename(self.binary))] + list(self.args),
                cwd=bin_dir, env=env, stdin=subprocess.DEVNULL, stdout=slave, stderr=err,
                start_new_session=True)
        finally:
            os.close(slave)
            err.close()
        self._master = master
        self._reader = threading.Thread(target=self._read_stdout, daemon=True)
        self._reader.start()

    def _read_stdout(self):
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:
                break
            if not chunk:
                break
            with self._out_lock:
                self._out += chunk

    def _stop(self):
        if self._proc is not None and self._proc.poll() is None:
            self._kill_group(self._proc)
        if self._reader is not None:
            self._reader.join(timeout=5)
            os.close(self._master)
            self._reader = None
        if self._xvfb is not None and self._xvfb.poll() is None:
            self._kill_group(self._xvfb)
        if self._dir is not None and os.environ.get("ORVANEL_E2E_KEEP") is None:
            shutil.rmtree(self._dir, ignore_errors=True)

    @staticmethod
    def _kill_group(proc):
        for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                pass
            try:
                proc.wait(timeout=grace)
                return
            except subprocess.TimeoutExpired:
                continue

    def _report_failure(self):
        lines = ["--- %s failed; stdout:" % self.name, self.stdout()[-3000:],
                 "--- stderr:", self.stderr()[-3000:]]
        if os.environ.get("ORVANEL_E2E_KEEP") is not None:
            lines.append("--- run folder kept at %s" % self._dir)
            if self._window is not None:
                shot = self._try_screenshot(self._window)
                if shot is not None:
                    shot.save_png(os.path.join(self._dir, "last.png"))
        sys.stderr.write("\n".join(lines) + "\n")

    def _hold_to_display_rate(self, env):
        """Preloads the swap wrapper that holds the program to display_hz."""
        wrapper = os.path.join(self.build_dir, "tests", "e2e", "libdisplay_rate.so")
        if not os.path.isfile(wrapper):
            raise AssertionError("no swap wrapper at %s: build it first" % wrapper)
        env["LD_PRELOAD"] = " ".join(filter(None, [wrapper, env.get("LD_PRELOAD")]))
        env["DISPLAY_RATE_HZ"] = str(self.display_hz)
        env["DISPLAY_RATE_FILE"] = os.path.join(self._dir, "swaps.txt")
        # AddressSanitizer wants its runtime first of all libraries, and the
        # wrapper comes before it (harmless here); a program without it ignores this.
        env["ASAN_OPTIONS"] = ":".join(
            filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))

    def swaps(self):
        """(swaps so far, seconds from the first to the latest) under display_hz."""
        try:
            with open(os.path.join(self._dir, "swaps.txt")) as f:
                fields = f.read().split()
        except OSError:
            return 0, 0.0
        values = dict(zip(fields[0::2], fields[1::2]))
        if "swaps" not in values:
            return 0, 0.0
        return int(values["swaps"]), (int(values["last_ns"]) - int(values["first_ns"])) / 1e9

    # -- process ----------------------------------------------------------

    def running(self):
        return self._proc is not None and self._proc.poll() is None

    @property
    def pid(self):
        """The program's process id."""
        return self._proc.pid

    def _check_alive(self):
        if not self.running():
            raise AssertionError("%s exited with status %s; stderr:\n%s"
                                 % (self.name, self._proc.returncode, self.stderr()[-2000:]))

    def wait_exit(self, timeout=10):
        """Waits for the program to end and returns its exit status (negative: signal)."""
        try:
            return self._proc.wait(timeout=timeout * TIMEOUT_SCALE)
        except subprocess.TimeoutExpired:
            raise HarnessTimeout("%s still running after %.1f s"
                                 % (self.name, timeout * TIMEOUT_SCALE)) from None

    def stdout(self):
        """Everything the program wrote to stdout so far."""
        if self._reader is not None and not self.running():
            self._reader.join(timeout=5)
        with self._out_lock:
            return bytes(self._out).decode(errors="replace")

    def _drain_stdout(self):
        """Waits until the reader has taken in all that the program wrote so far."""
        def pending():
            try:
                return struct.unpack("i", fcntl.ioctl(self._master, termios.FIONREAD,
                                                      b"\0\0\0\0"))[0]
            except OSError:
                return 0
        _poll(lambda: pending() == 0, 10, "stdout to be read")
        time.sleep(POLL)  # lets a chunk just read reach the buffer
        _poll(lambda: pending() == 0, 10, "stdout to be read")

    def stderr(self):
        if self._dir is None:
            return ""
        try:
            with open(os.path.join(self._dir, "stderr.txt"), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def wait_for_output(self, text, timeout=10):
        """Waits until stdout holds text; returns all of stdout."""
        _poll(lambda: text in self.stdout(), timeout, "%r on stdout" % text)
        return self.stdout()

    def wait_until(self, predicate, timeout=10, what="condition"):
        """Polls predicate() until it returns something true, and returns that."""
        return _poll(predicate, timeout, what)

    # -- windows ----------------------------------------------------------

    def windows(self):
        """Every named window on the display, as {id: name}."""
        out = _run(["xwininfo", "-root", "-tree"], self.env).stdout.decode(errors="replace")
        found = {}
        for m in re.finditer(r"^\s*(0x[0-9a-fA-F]+) \"(.*)\": \(", out, re.M):
            found[int(m.group(1), 16)] = m.group(2)
        return found

    def find_window(self, name):
        for wid, title in self.windows().items():
            if title == name:
                return wid
        return None

    def wait_for_window(self, title, timeout=10):
        """Waits for a window named title (mapped or not) and returns its id."""
        return _poll(lambda: self.find_window(title), timeout, "window %r" % title,
                     check=self._check_alive)

    @property
    def window(self):
        """The program's top-level window, found by its title."""
        if self._window is None:
            self._window = self.wait_for_window(self.title_text, timeout=30)
        return self._window

    def _info(self, wid):
        result = _run(["xwininfo", "-id", str(wid)], self.env)
        if result.returncode != 0:
            raise AssertionError("window 0x%x is gone" % wid)
        return result.stdout.decode(errors="replace")

    def title(self):
        m = re.search(r"Window id: 0x[0-9a-fA-F]+ \"(.*)\"", self._info(self.window))
        return m.group(1) if m else None

    def geometry(self, wid=None):
        """(x, y, width, height, mapped) of a window, x and y on the screen."""
        info = self._info(self.window if wid is None else wid)

        def field(label):
            return int(re.search(r"%s:\s+(-?\d+)" % label, info).group(1))

        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"), "IsViewable" in info)

    def size(self):
        return self.geometry()[2:4]

    # -- pixels -----------------------------------------------------------

    def _try_screenshot(self, wid):
        try:
            result = _run(["xwd", "-id", str(wid), "-silent"], self.env)
            if result.returncode != 0:
                return None
            return parse_xwd(result.stdout)
        except (ValueError, HarnessTimeout):
            return None

    def screenshot_window(self, wid):
        shot = self._try_screenshot(wid)
        if shot is None:
            raise AssertionError("could not read window 0x%x (unmapped or gone)" % wid)
        return shot

    def screenshot(self):
        return self.screenshot_window(self.window)

    def wait_for_frame(self, timeout=30):
        """Waits until the window shows a drawn (not all black) picture; returns it."""
        def drawn():
            shot = self._try_screenshot(self.window)
            return shot if shot is not None and not shot.is_black() else None
        try:
            return _poll(drawn, timeout, "a drawn frame in %r" % self.title_text,
                         check=self._check_alive)
        except HarnessTimeout as timeout_error:
            if self.find_window(BOX_TITLE) is not None:
                raise HarnessTimeout("%s, while a %r box is open (box_ok() closes it)"
                                     % (timeout_error, BOX_TITLE)) from None
            raise

    def wait_changed(self, reference, timeout=10, fraction=0.0, tolerance=0):
        """Waits until the picture differs from reference in more than fraction of its pixels."""
        def changed():
            shot = self._try_screenshot(self.window)
            return shot if shot is not None and shot.diff(reference, tolerance) > fraction else None
        return _poll(changed, timeout, "the picture to change", check=self._check_alive)

    def wait_frames(self, count=1, timeout=10):
        """Waits until the picture has changed count times; returns the last one.

        Only a moving scene changes: for a still one, this times out."""
        shot = self.screenshot()
        for _ in range(count):
            shot = self.wait_changed(shot, timeout)
        return shot

    def wait_still(self, timeout=20, settle=0.5, tolerance=0):
        """Waits until the picture stays the same for settle seconds; returns it."""
        state = {"shot": self.screenshot(), "since": time.monotonic()}

        def still():
            shot = self.screenshot()
            if shot.diff(state["shot"], tolerance) > 0:
                state["shot"], state["since"] = shot, time.monotonic()
                return None
            return shot if time.monotonic() - state["since"] >= settle else None
        return _poll(still, timeout, "the picture to settle", check=self._check_alive)

    # -- keys and mouse ---------------------------------------------------

    def _xdotool(self, *args):
        result = _run(["xdotool"] + list(args), self.env)
        if result.returncode != 0:
            raise AssertionError("xdotool %s failed: %s"
                                 % (" ".join(args), result.stderr.decode(errors="replace")))

    def focus(self, wid=None):
        """Gives the keyboard focus to a window (the program's by default)."""
        self._xdotool("windowfocus", "--sync", str(self.window if wid is None else wid))

    # xdotool lets go of the Shift it adds for "D" right after the press, so the
    # repeats and the release would come as "d"; hold Shift the way a hand does.
    @staticmethod
    def _split_shift(key):
        if len(key) == 1 and key.isupper():
            return key.lower(), True
        return key, False

    def key_down(self, key):
        """Presses key (an xdotool keysym name: "d", "D", "1", "Return") and keeps it down;
        an upper-case letter keeps Shift down with it."""
        base, shifted = self._split_shift(key)
        self.focus()
        if shifted:
            self._xdotool("keydown", "Shift_L")
        self._xdotool("keydown", base)

    def key_up(self, key, focus=True):
        """Lets go of key, in the program's window unless focus is False (then in
        whichever window has the focus). The program may have ended on its
        key-down (the quit key), so a window that is gone is no error here."""
        base, shifted = self._split_shift(key)
        if focus and self.running():
            try:
                self.focus()
            except AssertionError:
                pass
        self._xdotool("keyup", base)
        if shifted:
            self._xdotool("keyup", "Shift_L")

    def tap(self, key):
        base, shifted = self._split_shift(key)
        if not shifted:
            self.focus()
            self._xdotool("key", base)
            return
        self.key_down(key)
        self.key_up(key)

    def hold(self, key, seconds):
        """Keeps key down for seconds; the X server repeats it meanwhile."""
        self.key_down(key)
        try:
            time.sleep(seconds)
        finally:
            self.key_up(key)

    def _pointer_to(self, x, y):
        wx, wy, w, h, _ = self.geometry()
        x = w // 2 if x is None else x
        y = h // 2 if y is None else y
        self._move_pointer(wx + x, wy + y)

    def _move_pointer(self, x, y):
        # "mousemove --sync" never returns when the pointer is already there, so poll.
        self._xdotool("mousemove", str(x), str(y))
        _poll(lambda: self._pointer() == (x, y), 10, "the pointer to reach (%d, %d)" % (x, y))

    def _pointer(self):
        out = _run(["xdotool", "getmouselocation"], self.env).stdout.decode()
        m = re.search(r"x:(-?\d+) y:(-?\d+)", out)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def mouse_down(self, button=1, x=None, y=None):
        """Presses a mouse button (1 left, 2 middle, 3 right) at (x, y) in the window,
        its centre by default."""
        self._pointer_to(x, y)
        self._xdotool("mousedown", str(button))

    def mouse_up(self, button=1, x=None, y=None):
        self._pointer_to(x, y)
        self._xdotool("mouseup", str(button))

    def click(self, button=1, x=None, y=None):
        self._pointer_to(x, y)
        self._xdotool("click", str(button))

    # -- the loader's message box -----------------------------------------

    def box_ok(self, timeout=30):
        """Waits for the "(tulmo) Load" box, presses its OK button and waits until
        the box is gone; returns the box's window id."""
        wid = self.wait_for_window(BOX_TITLE, timeout)
        _poll(lambda: self._try_screenshot(wid) is not None, timeout, "the message box to map",
              check=self._check_alive)
        self._last_box = self.screenshot_window(wid)
        # The box takes no focus by itself; once it has it, Return presses its OK button.
        self.focus(wid)
        self._drain_stdout()
        printed = len(self.stdout())
        self._xdotool("key", "Return")

        # The next box may come at once and under the same id (X reuses the ids of a
        # client that left), so output after the press also shows that this one closed.
        def gone():
            return (self.find_window(BOX_TITLE) != wid or not self._box_visible(wid)
                    or len(self.stdout()) > printed)
        try:
            _poll(gone, 5, "the message box to close")
        except HarnessTimeout:
            self._click_box_button(wid)
            _poll(gone, 10, "the message box to close after a click on OK")
        self.boxes_closed += 1
        return wid

    def _box_visible(self, wid):
        return self._try_screenshot(wid) is not None

    def _click_box_button(self, wid):
        x, y, w, h, _ = self.geometry(wid)
        # The one button sits centred in the lower third of the box.
        self._move_pointer(x + w // 2, y + h - 28)
        self._xdotool("click", "1")

    def box_text(self):
        """The last box's text, if it can be read: it cannot, the box draws it as
        pixels and keeps it in no window property. Check the loader's console line."""
        return None

    def last_box_image(self):
        """The last box as it was shown, before OK was pressed."""
        return getattr(self, "_last_box", None)


def main():
    """Entry point of a test_<program>.py: takes --build-dir, runs unittest."""
    global BUILD_DIR
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build-dir", default=BUILD_DIR)
    known, rest = parser.parse_known_args()
    BUILD_DIR = os.path.abspath(known.build_dir)
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest)
