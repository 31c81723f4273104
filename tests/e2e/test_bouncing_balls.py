"""The bouncing_balls program from outside: its window and console lines, the
balls hanging still, the gravity switch on the mouse buttons, the impulse
keys, the reset, the quit keys, a camera key let go under Shift or in another
window, and the loader's box for a missing texture.

The balls are found in the window by projecting their world positions with
the program's fixed camera; whatever changes in the picture is theirs, since
nothing else in the scene moves."""

import math
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import held_keys  # noqa: E402

TEXTURES = ["brick.bmp", "green.bmp", "ball.bmp", "ball2.bmp"]
HEAVY_START = (0.0, 5.0, -20.0)      # radius 0.5
LIGHT_START = (0.15, 3.05, -20.05)   # radius 0.25
TOLERANCE = 40                       # colour step that counts as a change


def project(point):
    """Window pixel (x from the left, y from the top) of a world point: the
    camera turns 32.9 degrees about x, -11.2 about y, then moves by
    (-7, -25, -20); 45-degree perspective on the 500 x 500 window."""
    x, y, z = point[0] - 7, point[1] - 25, point[2] - 20
    a = math.radians(-11.2)
    x, z = x * math.cos(a) + z * math.sin(a), -x * math.sin(a) + z * math.cos(a)
    b = math.radians(32.9)
    y, z = y * math.cos(b) - z * math.sin(b), y * math.sin(b) + z * math.cos(b)
    f = 1 / math.tan(math.radians(22.5))
    return 250 * (1 + f * x / -z), 250 * (1 - f * y / -z)


def patch(centre, half):
    """Window rectangle (x, y, w, h) of side 2 * half + 1 around centre."""
    cx, cy = int(round(centre[0])), int(round(centre[1]))
    return cx - half, cy - half, 2 * half + 1, 2 * half + 1


HEAVY_PATCH = patch(project(HEAVY_START), 3)
LIGHT_PATCH = patch(project(LIGHT_START), 1)


def changed(shot, reference, rect):
    """Fraction of the rectangle's pixels that differ from the reference."""
    return shot.crop(*rect).diff(reference.crop(*rect), TOLERANCE)


def differing(shot, reference, rect):
    """(x, y) of every pixel inside rect that differs from the reference."""
    x0, y0, w, h = rect
    out = []
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            a, b = shot.pixel(x, y), reference.pixel(x, y)
            if max(abs(a[i] - b[i]) for i in range(3)) > TOLERANCE:
                out.append((x, y))
    return out


def strip_below_heavy():
    """The column the balls fall down, from the heavy ball's top to the bottom."""
    hx, hy = project(HEAVY_START)
    top = int(hy) - 10
    return int(hx) - 15, top, 31, 500 - top


def lowest_change(shot, reference):
    """The lowest row of the fall column holding a changed pixel, or None."""
    rows = [y for _, y in differing(shot, reference, strip_below_heavy())]
    return max(rows) if rows else None


def console_kinds(out):
    kinds = []
    for line in out.replace("\r", "").splitlines():
        m = re.match(r"\(tulmo\) loading file: \.\./images/(\S+) into texture \d+$", line)
        if m:
            kinds.append("load " + m.group(1))
        m = re.match(r"\(tulmo\) sorry, couldnt open \.\./images/(\S+)!$", line)
        if m:
            kinds.append("sorry " + m.group(1))
    return kinds


class BouncingBallsTest(unittest.TestCase):

    def assert_still(self, p, reference, seconds, what):
        """Every picture for the given time equals the reference."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            shot = p.screenshot()
            self.assertEqual(shot.diff(reference), 0.0, what)
            time.sleep(harness.POLL)

    def back_at_start(self, p, start):
        p.tap("i")
        p.wait_until(lambda: p.screenshot().diff(start) == 0.0, timeout=10,
                     what="both balls back at their start")

    def test_window_gravity_impulses_reset_and_quit(self):
        with harness.Program("bouncing_balls") as p:
            self.assertEqual(p.title(), "Orvanel: Bouncing Balls")
            self.assertEqual(tuple(p.size()), (500, 500))
            p.wait_for_frame()
            out = p.stdout()
            self.assertEqual(console_kinds(out), ["load " + t for t in TEXTURES], out)

            # weightless at the start: nothing moves for a second
            start = p.wait_still(timeout=20, settle=0.3)
            self.assert_still(p, start, 1.0, "the balls moved before any click")

            # the middle button changes nothing
            p.click(2)
            self.assert_still(p, start, 1.0, "the middle button moved the balls")

            # a left click: both balls leave their places and drop down the column
            p.click(1)
            p.wait_until(
                lambda: (lambda s: changed(s, start, HEAVY_PATCH) > 0.5
                         and changed(s, start, LIGHT_PATCH) > 0.5
                         and lowest_change(s, start) > LIGHT_PATCH[1] + 25)(p.screenshot()),
                timeout=10, what="both balls falling")
            # the picture for the README: the light ball down on the floor
            floor_row = project((LIGHT_START[0], -5.0, LIGHT_START[2]))[1]
            p.wait_until(lambda: (lowest_change(p.screenshot(), start) or 0) >= floor_row - 4,
                         timeout=10, what="the light ball to reach the floor")
            shots = os.path.join(p.build_dir, "screenshots")
            os.makedirs(shots, exist_ok=True)
            p.screenshot().save_png(os.path.join(shots, "bouncing_balls.png"))

            # i: both back, hanging still again; no texture is reloaded
            self.back_at_start(p, start)
            self.assert_still(p, start, 1.0, "the balls moved after the reset")
            self.assertEqual(console_kinds(p.stdout()), ["load " + t for t in TEXTURES])

            # d and D push the heavy ball towards +x; the light ball stays
            for key in ("d", "D"):
                with self.subTest(key=key):
                    p.tap(key)
                    hx, hy = project(HEAVY_START)
                    band = (int(hx) - 10, int(hy) - 8, 70, 17)

                    def moved_right():
                        s = p.screenshot()
                        pts = differing(s, start, band)
                        return (changed(s, start, HEAVY_PATCH) > 0.5
                                and changed(s, start, LIGHT_PATCH) == 0.0
                                and pts and sum(x for x, _ in pts) / len(pts) > hx + 3)
                    p.wait_until(moved_right, timeout=10, what="the heavy ball moving to +x")
                    self.assertEqual(changed(p.screenshot(), start, LIGHT_PATCH), 0.0,
                                     "%s moved the light ball" % key)
                    self.back_at_start(p, start)

            # a right click while they fall: they keep the speed of that moment,
            # so the fall column's lowest change moves on at an even rate
            p.click(1)
            p.wait_until(lambda: changed(p.screenshot(), start, HEAVY_PATCH) > 0,
                         timeout=10, what="the fall to begin")
            p.click(3)
            marks = []
            for _ in range(3):
                marks.append((time.monotonic(), lowest_change(p.screenshot(), start)))
                time.sleep(0.4)
            (t0, m0), (t1, m1), (t2, m2) = marks
            first, second = (m1 - m0) / (t1 - t0), (m2 - m1) / (t2 - t1)
            self.assertGreater(m2, m1, "the balls stopped instead of drifting on: %s" % marks)
            self.assertLess(second, 1.4 * first + 5,
                            "the balls still speed up after the right click: %s" % marks)

            p.tap("q")
            self.assertEqual(p.wait_exit(timeout=10), 0)

    def test_capital_q_quits(self):
        with harness.Program("bouncing_balls") as p:
            p.wait_for_frame()
            # the press alone quits: there is no window left to release the key in
            p.key_down("Q")
            self.assertEqual(p.wait_exit(timeout=10), 0)

    def test_a_camera_key_let_go_under_shift_or_in_another_window_stops(self):
        with harness.Program("bouncing_balls") as p:
            p.wait_for_frame()
            for way in ("under Shift", "in another window"):
                with self.subTest(way=way):
                    held_keys.assert_camera_stops(self, p, way)

    def test_missing_ball2_shows_box_and_draws_light_ball_plain(self):
        with harness.Program("bouncing_balls", missing=("ball2.bmp",)) as p:
            p.box_ok()
            p.wait_for_frame()
            out = p.stdout()
            self.assertEqual(console_kinds(out),
                             ["load brick.bmp", "load green.bmp", "load ball.bmp",
                              "load ball2.bmp", "sorry ball2.bmp"], out)
            shot = p.wait_still(timeout=20, settle=0.3)
            # white material without texture: light grey at least ambient 0.8
            for x, y in [(x, y) for x in range(LIGHT_PATCH[0], LIGHT_PATCH[0] + 3)
                         for y in range(LIGHT_PATCH[1], LIGHT_PATCH[1] + 3)]:
                r, g, b = shot.pixel(x, y)
                self.assertTrue(min(r, g, b) >= 195 and max(r, g, b) - min(r, g, b) <= 6,
                                "light ball pixel (%d, %d) is %s" % (x, y, (r, g, b)))
            self.assertEqual(p.boxes_closed, 1)
            p.tap("q")
            self.assertEqual(p.wait_exit(timeout=10), 0)


if __name__ == "__main__":
    harness.main()
