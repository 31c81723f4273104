"""The billiard program under Xvfb: its title, its console output, the
charged shot under the X server's key auto-repeat, the reset and quit keys,
and keys let go under a modifier or in another window."""

import os
import re
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import held_keys  # noqa: E402

TITLE = "Orvanel: Billiard"

# Window regions from the start camera: the cue ball at (0, -4.6, -10) and
# the racked balls around (0, -4.6, -21.6).
CUE_BALL = (225, 357, 20, 20)
RACK = (232, 242, 70, 56)


def image_path(name):
    return os.path.join(harness.BUILD_DIR, "images", name)


def bmp_line(name):
    with open(image_path(name), "rb") as f:
        header = f.read(54)
    filesize = struct.unpack_from("<I", header, 2)[0]
    width, height = struct.unpack_from("<ii", header, 18)
    bpp = struct.unpack_from("<H", header, 28)[0]
    return "(bmp) filesize: %d, width: %d, height: %d, bpp: %d\n" % (filesize, width, height, bpp)


def jpeg_line(name):
    """The reader's line, with the size taken from the file's frame header."""
    with open(image_path(name), "rb") as f:
        data = f.read()
    pos = 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            raise AssertionError("%s: no marker at %d" % (name, pos))
        marker = data[pos + 1]
        if marker == 0xFF:
            pos += 1
            continue
        length = struct.unpack_from(">H", data, pos + 2)[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            height, width = struct.unpack_from(">HH", data, pos + 5)
            return "(jpeg) width: %d, height: %d\n" % (width, height)
        pos += 2 + length
    raise AssertionError("%s: no frame header" % name)


def expected_stdout():
    """Slot n takes texture name n + 1: the context's first names."""
    out = "(tulmo) loading file: ../images/wood4.bmp into texture 1\n" + bmp_line("wood4.bmp")
    out += "(tulmo) loading file: ../images/0.jpg into texture 2\n" + jpeg_line("0.jpg")
    for n in range(1, 16):
        path = "../images/%d.jpg" % n
        out += path + "\n"
        out += "(tulmo) loading file: %s into texture %d\n" % (path, n + 2) + jpeg_line("%d.jpg" % n)
    return out


def crop(image, region):
    return image.crop(*region)


def server_repeats_held_keys(p):
    """True when the X server repeats a key held for the two seconds below."""
    out = subprocess.run(["xset", "q"], env=p.env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, timeout=10 * harness.TIMEOUT_SCALE).stdout.decode()
    on = re.search(r"auto repeat:\s+on", out)
    delay = re.search(r"auto repeat delay:\s+(\d+)", out)
    return bool(on and delay and int(delay.group(1)) < 1500)


class BilliardTest(unittest.TestCase):
    def hold_without_a_shot(self, p, key, before, seconds=2.0):
        """Holds key under the server's auto-repeat and checks all the while that
        nothing is fired: neither the cue ball nor the rack moves."""
        self.assertTrue(server_repeats_held_keys(p), "the X server does not repeat held keys")
        p.key_down(key)
        try:
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                shot = p.screenshot()
                self.assertLess(crop(shot, CUE_BALL).diff(crop(before, CUE_BALL)), 0.02,
                                "the cue ball moved while %s was held" % key)
                self.assertLess(shot.diff(before), 0.002, "the scene moved while %s was held" % key)
                time.sleep(0.1)
        finally:
            p.key_up(key)

    def test_title_console_output_and_quit(self):
        with harness.Program("billiard") as p:
            p.wait_for_frame()
            self.assertEqual(p.title(), TITLE)
            self.assertEqual(p.size(), (500, 500))
            p.tap("q")
            self.assertEqual(p.wait_exit(timeout=10), 0)
            self.assertEqual(p.stdout(), expected_stdout())

    def test_held_w_fires_one_shot_at_release_and_i_rebuilds(self):
        with harness.Program("billiard") as p:
            p.wait_for_frame()
            before = p.screenshot()
            # Two seconds down: auto-repeat runs, yet nothing is fired until the release.
            self.hold_without_a_shot(p, "w", before)
            p.wait_until(lambda: crop(p.screenshot(), CUE_BALL).diff(crop(before, CUE_BALL)) > 0.15,
                         timeout=30, what="the cue ball leaves its spot")
            p.wait_until(lambda: crop(p.screenshot(), RACK).diff(crop(before, RACK)) > 0.2,
                         timeout=30, what="the rack breaks")
            p.wait_frames(40, timeout=20)  # the balls spread out for the picture
            screenshots = os.path.join(harness.BUILD_DIR, "screenshots")
            os.makedirs(screenshots, exist_ok=True)
            p.screenshot().save_png(os.path.join(screenshots, "billiard.png"))

            p.tap("i")
            p.wait_until(lambda: p.screenshot().diff(before) < 0.002, timeout=10,
                         what="the table back at its start")

    def test_upper_case_W_shoots_and_Q_quits_during_a_charge(self):
        with harness.Program("billiard") as p:
            p.wait_for_frame()
            before = p.screenshot()
            self.hold_without_a_shot(p, "W", before)
            p.wait_until(lambda: crop(p.screenshot(), RACK).diff(crop(before, RACK)) > 0.2,
                         timeout=30, what="the rack breaks after W")
            # Q in the middle of a new charge ends the program at once.
            p.key_down("w")
            p.key_down("Q")  # the window is gone before a release could be sent
            self.assertEqual(p.wait_exit(timeout=10), 0)

    def test_a_charge_let_go_under_ctrl_or_in_another_window_fires(self):
        with harness.Program("billiard") as p:
            p.wait_for_frame()
            before = p.screenshot()
            for way in ("under Ctrl", "in another window"):
                with self.subTest(way=way):
                    p.key_down("w")
                    time.sleep(0.3)  # a charge of some hundred idle calls
                    held_keys.let_go(p, "w", way)
                    p.wait_until(
                        lambda: crop(p.screenshot(), CUE_BALL).diff(crop(before, CUE_BALL)) > 0.15,
                        timeout=30, what="the shot after w was let go %s" % way)
                    p.tap("i")
                    p.wait_until(lambda: p.screenshot().diff(before) < 0.002, timeout=10,
                                 what="the table back at its start")
            held_keys.assert_camera_stops(self, p, "under Shift")


if __name__ == "__main__":
    harness.main()
