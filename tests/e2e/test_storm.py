"""Each program under a seeded storm of its own inputs for 30 seconds: every
letter of its key table in both cases, the digits, keys it does not use,
mouse buttons and resets, keys held and let go in overlapping order. The
program keeps drawing (a held digit key always moves the picture), never
dies, and ends with status 0 on q.

The figures of each run (events sent, pictures seen changing, resets, peak
resident memory) go to stderr."""

import os
import random
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

STORM_SECONDS = 30
PROBE_EVERY = 3.0     # seconds between two checks that the picture still moves
LOOK_EVERY = 0.5      # seconds between two looks at the picture
MAX_HELD = 4          # keys down at one time
UNUSED = ["e", "z", "b", "p", "space", "Return", "Escape", "Tab", "BackSpace", "comma",
          "Left", "F1"]
DIGITS = list("0123456789")

# The letters each program reads, besides i (reset) and q (quit).
LETTERS = {
    "labyrinth": "wasd",
    "bouncing_balls": "adswx",
    "billiard": "wsad",
}
SEEDS = {"labyrinth": 1101, "bouncing_balls": 2202, "billiard": 3303}
# Each digit moves the camera one way and its partner back, by 0.1 on every
# frame, and the programs draw hundreds of frames a second: the storm taps
# the digits (down and up in one go) and taps whichever of a pair has been
# tapped less, so that the scene stays in view.
PARTNER = {"4": "3", "3": "4", "2": "1", "1": "2", "5": "6", "6": "5",
           "7": "8", "8": "7", "9": "0", "0": "9"}


def peak_kib(pid):
    """VmHWM of the process, in KiB; 0 once it is gone."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class Storm:
    """One program's storm: the keys it holds, when each comes up, and the figures."""

    def __init__(self, program, name, seed):
        self.p = program
        self.rng = random.Random(seed)
        self.seed = seed
        letters = LETTERS[name]
        self.keys = list(letters) + list(letters.upper()) + UNUSED
        self.held = {}        # xdotool key name -> time to let go
        self.taps = dict.fromkeys(DIGITS, 0)  # how often each digit was tapped
        self.buttons = set()  # mouse buttons down
        self.events = 0
        self.resets = 0
        self.changes = 0
        self.peak = 0
        self.last_shot = None

    def where(self):
        return "seed %d after %d events" % (self.seed, self.events)

    def release_due(self, now):
        for key, until in list(self.held.items()):
            if until <= now:
                self.let_go(key)

    def let_go(self, key):
        letter = len(key) == 1 and key.isalpha()
        if letter and self.rng.random() < 0.5:
            # let go in the other case: the programs treat both alike
            if key.islower():
                self.p.key_down("Shift_L")
                self.p.key_up(key)
                self.p.key_up("Shift_L")
            else:
                self.p.key_up("Shift_L")
                self.p.key_up(key.lower())
        else:
            self.p.key_up(key)
        del self.held[key]
        self.events += 1

    def one_event(self, now):
        roll = self.rng.random()
        if roll < 0.55 and len(self.held) < MAX_HELD:
            key = self.rng.choice(self.keys)
            if key not in self.held and key.swapcase() not in self.held:
                self.p.key_down(key)
                self.held[key] = now + self.rng.uniform(0.02, 1.5)
                self.events += 1
        elif roll < 0.65:
            self.tap_digit(self.rng.choice(DIGITS))
        elif roll < 0.75:
            button = self.rng.choice([1, 2, 3])
            if button in self.buttons:
                self.p.mouse_up(button)
                self.buttons.discard(button)
            else:
                self.p.mouse_down(button)
                self.buttons.add(button)
            self.events += 1
        elif roll < 0.80:
            self.p.click(self.rng.choice([4, 5]))  # the wheel
            self.events += 2
        elif roll < 0.83:
            self.p.tap(self.rng.choice(["i", "I"]))
            self.resets += 1
            self.events += 2

    def look(self):
        """Counts the picture as changed when it differs from the last one seen."""
        shot = self.p.screenshot()
        if self.last_shot is not None and shot.diff(self.last_shot) > 0:
            self.changes += 1
        self.last_shot = shot
        return shot

    def tap_digit(self, digit):
        if self.taps[digit] > self.taps[PARTNER[digit]]:
            digit = PARTNER[digit]
        if any(k.isupper() for k in self.held):
            return  # with Shift down the digit would come as a sign
        self.p.tap(digit)
        self.taps[digit] += 1
        self.events += 2

    def probe(self):
        """The program is alive and still draws: a digit tap moves the camera."""
        self.peak = max(self.peak, peak_kib(self.p.pid))
        self.finish()
        shot = self.look()
        deadline = time.monotonic() + 20 * harness.TIMEOUT_SCALE
        while time.monotonic() < deadline:
            self.tap_digit("9")
            moved = self.look()
            if moved.diff(shot) > 0:
                return
        raise AssertionError("the picture stayed the same for 20 s of camera keys")

    def finish(self):
        for key in list(self.held):
            self.p.key_up(key)
            self.events += 1
        self.held.clear()
        for button in list(self.buttons):
            self.p.mouse_up(button)
            self.events += 1
        self.buttons.clear()


class StormTest(unittest.TestCase):

    def storm(self, name):
        with harness.Program(name) as p:
            p.wait_for_frame(timeout=60)
            storm = Storm(p, name, SEEDS[name])
            start = time.monotonic()
            next_probe = start + PROBE_EVERY
            next_look = start + LOOK_EVERY
            try:
                while True:
                    now = time.monotonic()
                    if now - start >= STORM_SECONDS:
                        break
                    self.assertTrue(p.running(), "%s died, %s" % (name, storm.where()))
                    storm.release_due(now)
                    storm.one_event(now)
                    if now >= next_look:
                        storm.look()
                        next_look = now + LOOK_EVERY
                    if now >= next_probe:
                        storm.probe()
                        next_probe = time.monotonic() + PROBE_EVERY
                storm.probe()
            except AssertionError as failure:
                raise AssertionError("%s (%s)" % (failure, storm.where())) from None
            p.tap("q")
            status = p.wait_exit(timeout=20)
            sys.stderr.write("storm %s: seed %d, %d events sent, %d pictures seen changing, "
                             "%d resets, peak %d KiB resident\n"
                             % (name, storm.seed, storm.events, storm.changes, storm.resets,
                                storm.peak))
            self.assertEqual(status, 0, "q after the storm, %s" % storm.where())

    def test_labyrinth(self):
        self.storm("labyrinth")

    def test_bouncing_balls(self):
        self.storm("bouncing_balls")

    def test_billiard(self):
        self.storm("billiard")


if __name__ == "__main__":
    harness.main()
