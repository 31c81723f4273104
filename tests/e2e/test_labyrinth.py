"""The labyrinth program from outside: its window, its console lines, the
floor tilt seen in the window's pixels, the reset, the camera keys, the quit
key, keys let go under a modifier or in another window, and the loader's box
for a missing texture."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import held_keys  # noqa: E402

TEXTURES = ["wood.bmp", "wood2.bmp", "met.bmp", "met2.bmp"]


# The balls are lit yellow and red, modulated by near-white metal; the wooden
# board is brown, with green at about half of red.
def is_yellow(c):
    r, g, b = c
    return r > 100 and g > 0.75 * r and b < 0.5 * r


def is_red(c):
    r, g, b = c
    return r > 100 and g < 0.25 * r and b < 0.25 * r


def balls(shot):
    return harness.centroid(shot, is_yellow), harness.centroid(shot, is_red)


def loading_lines(out):
    """(path, texture name) of every loader line, in order."""
    return [(m.group(1), int(m.group(2)))
            for m in re.finditer(r"^\(tulmo\) loading file: (\S+) into texture (\d+)\r?$", out, re.M)]


def console_kinds(out):
    """The loader's and the BMP reader's lines reduced to what they are about."""
    kinds = []
    for line in out.splitlines():
        m = re.match(r"\(tulmo\) loading file: \.\./images/(\S+) into texture \d+$", line)
        if m:
            kinds.append("load " + m.group(1))
        elif re.match(r"\(bmp\) filesize: \d+, width: \d+, height: \d+, bpp: 24$", line):
            kinds.append("bmp")
        elif re.match(r"\(tulmo\) sorry, couldnt open \.\./images/(\S+)!$", line):
            kinds.append("sorry " + line.split("/")[-1][:-1])
    return kinds


class LabyrinthTest(unittest.TestCase):

    def test_window_console_tilt_reset_camera_and_quit(self):
        with harness.Program("labyrinth") as p:
            self.assertEqual(p.title(), "Orvanel: Labyrinth")
            self.assertEqual(tuple(p.size()), (500, 500))
            p.wait_for_frame()

            out = p.stdout().replace("\r", "")
            self.assertEqual(console_kinds(out),
                             ["load wood.bmp", "bmp", "load wood2.bmp", "bmp",
                              "load met.bmp", "bmp", "load met2.bmp", "bmp"], out)
            names = [n for _, n in loading_lines(out)]
            self.assertEqual(names, sorted(set(names)), "one new texture name per slot, in order")

            # at rest on the level floor: the picture holds still
            start = p.wait_still(tolerance=8)
            yellow0, red0 = balls(start)
            self.assertIsNotNone(yellow0, "the yellow ball is not in the picture")
            self.assertIsNotNone(red0, "the red ball is not in the picture")

            # d sinks the +x edge: hold it until both balls are under way, and
            # they go on rolling towards +x on the floor that stays tilted
            def rolled_right(pixels):
                shot = p.screenshot()
                yellow, red = balls(shot)
                if (yellow and red and yellow[0] > yellow0[0] + pixels
                        and red[0] > red0[0] + pixels):
                    return shot
                return None
            p.key_down("d")
            try:
                p.wait_until(lambda: rolled_right(3), timeout=30, what="the balls to start rolling")
            finally:
                p.key_up("d")
            p.wait_until(lambda: rolled_right(15), timeout=30, what="both balls to roll towards +x")
            near_wall = p.wait_until(lambda: rolled_right(80), timeout=60,
                                     what="both balls to reach the wall at +x")
            os.makedirs(os.path.join(p.build_dir, "screenshots"), exist_ok=True)
            near_wall.save_png(os.path.join(p.build_dir, "screenshots", "labyrinth.png"))

            # i: both balls back where they started, the floor level again
            p.tap("i")

            def back_at_start():
                shot = p.screenshot()
                yellow, red = balls(shot)
                near = lambda a, b: a and abs(a[0] - b[0]) < 2 and abs(a[1] - b[1]) < 2
                return shot if near(yellow, yellow0) and near(red, red0) else None
            p.wait_until(back_at_start, timeout=10, what="the balls back at their start")
            reset = p.wait_still(tolerance=8)
            self.assertLess(reset.diff(start, tolerance=24), 0.01)

            # 4 turns the camera about y while it is held, and only then
            p.key_down("4")
            try:
                p.wait_changed(reset, timeout=10, fraction=0.05, tolerance=8)
            finally:
                p.key_up("4")
            turned = p.wait_still(tolerance=8)
            self.assertGreater(turned.diff(reset, tolerance=8), 0.05)
            self.assertIsNotNone(balls(turned)[0], "the balls left the picture")

            p.tap("q")
            self.assertEqual(p.wait_exit(timeout=10), 0)

    def test_keys_let_go_under_a_modifier_or_in_another_window_come_up(self):
        with harness.Program("labyrinth") as p:
            p.wait_for_frame()
            start = p.wait_still(tolerance=8)
            # w tilts the floor while it is held; once it is let go, i levels
            # the floor for good and the balls rest at their start again
            for way in ("under Ctrl", "in another window"):
                with self.subTest(way=way):
                    p.key_down("w")
                    p.wait_changed(start, tolerance=8)
                    held_keys.let_go(p, "w", way)
                    p.tap("i")
                    reset = p.wait_still(tolerance=8)
                    self.assertLess(reset.diff(start, tolerance=24), 0.01,
                                    "the floor went on tilting after w was let go %s" % way)
            held_keys.assert_camera_stops(self, p, "under Shift")
            p.tap("q")
            self.assertEqual(p.wait_exit(timeout=10), 0)

    def test_missing_texture_shows_the_box_and_the_program_goes_on(self):
        with harness.Program("labyrinth", missing=("met.bmp",)) as p:
            p.box_ok(timeout=30)
            self.assertEqual(p.boxes_closed, 1)
            p.wait_for_frame()

            p.wait_until(lambda: console_kinds(p.stdout().replace("\r", ""))[-1:] == ["bmp"],
                         timeout=10, what="the last BMP line")
            out = p.stdout().replace("\r", "")
            self.assertEqual(console_kinds(out),
                             ["load wood.bmp", "bmp", "load wood2.bmp", "bmp",
                              "load met.bmp", "sorry met.bmp", "load met2.bmp", "bmp"], out)
            self.assertIsNone(p.find_window(harness.BOX_TITLE), "a second box came up")

            # both balls are drawn, the first without its image
            p.wait_until(lambda: all(balls(p.screenshot())), timeout=10,
                         what="the yellow and the red ball in the picture")

            p.tap("q")
            self.assertEqual(p.wait_exit(timeout=10), 0)


if __name__ == "__main__":
    harness.main()
