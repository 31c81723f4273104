"""The three programs held to a display's 60 Hz, as vertical sync holds them on
a desktop (a preloaded wrapper of glutSwapBuffers, display_rate.c): every
frame then steps the world by about 1/60 s instead of the few milliseconds of
a free run under Xvfb. The billiard break comes to rest, the labyrinth's balls
tilted towards +x roll to the wall and settle against it, and the bouncing
balls' light ball, dropped alone, bounces back to e squared of each height.
Each test also checks that the program really ran at the display's rate."""

import math
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_billiard  # noqa: E402
import test_bouncing_balls  # noqa: E402
import test_labyrinth  # noqa: E402

HZ = 60
TOLERANCE = test_bouncing_balls.TOLERANCE  # colour step that counts as a change
NEAR_FLOOR = 0.3  # units: the bouncing balls' light ball counts as touching the floor


def solve(f, target, lo, hi):
    """The x in [lo, hi] where the monotonic f(x) reaches target, by bisection."""
    rising = f(hi) > f(lo)
    for _ in range(50):
        mid = (lo + hi) / 2
        if (f(mid) < target) == rising:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def changed(shot, reference, tolerance=TOLERANCE):
    """Yields (x, y) of every pixel in which shot differs from reference by more
    than tolerance in some channel."""
    stride = shot.width * 3
    for y in range(shot.height):
        a = shot.data[y * stride:(y + 1) * stride]
        b = reference.data[y * stride:(y + 1) * stride]
        if a == b:
            continue  # most rows are equal: skip them whole
        for x in range(shot.width):
            i = 3 * x
            if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > tolerance:
                yield x, y


def changed_centroid(shot, reference):
    """Mean (x, y) of the pixels in which shot differs from reference, or None."""
    points = list(changed(shot, reference))
    if not points:
        return None
    return (sum(x for x, _ in points) / len(points), sum(y for _, y in points) / len(points))


def changed_pixels(shot, reference, tolerance=TOLERANCE):
    return round(shot.diff(reference, tolerance) * shot.width * shot.height)


class DisplayRateTest(unittest.TestCase):

    def assert_held_to_display_rate(self, p):
        swaps, seconds = p.swaps()
        self.assertGreater(seconds, 5, "too few swaps to take a rate from")
        rate = (swaps - 1) / seconds
        sys.stderr.write("%s: %d swaps in %.1f s, %.2f a second\n" % (p.name, swaps, seconds, rate))
        # The wrapper never lets a swap come before its tick, so more than the
        # display's rate means it did not hold the program; a loaded machine
        # may make a frame late now and then.
        self.assertLess(rate, HZ + 0.5, "the program ran faster than the display")
        self.assertGreater(rate, HZ - 5, "the program fell well behind the display")

    # -- billiard -------------------------------------------------------------

    # Two pictures this far apart in time show the table at rest when at most
    # STRAY pixels differ by more than REST_TOLERANCE: a step of one pixel
    # changes about 19 of the smallest (farthest) ball's pixels at the start
    # camera, 40 of the cue ball's.
    REST_WINDOW = 3.0
    REST_TOLERANCE = 24
    STRAY = 8
    # Once at rest, no ball moves by a pixel again; a ball that has all but
    # stopped may still shade a few pixels differently as it turns.
    ONE_PIXEL = 19
    REST_WITHIN = 45.0  # seconds after the shot

    def test_billiard(self):
        with harness.Program("billiard", display_hz=HZ) as p:
            before = p.wait_for_frame()
            rack = test_billiard.RACK
            p.hold("w", 1.0)  # a charge of about 60 frames: a shot of about 6 units/s
            shot_at = time.monotonic()
            p.wait_until(lambda: test_billiard.crop(p.screenshot(), rack).diff(
                test_billiard.crop(before, rack)) > 0.05, timeout=10, what="the rack breaks")

            history = []  # (time, picture) over the last window
            moved = None
            while moved is None or moved > self.STRAY:
                now = time.monotonic()
                self.assertLess(now - shot_at, self.REST_WITHIN,
                                "the balls still move %.0f s after the shot (%s pixels changed "
                                "in %.0f s)" % (now - shot_at, moved, self.REST_WINDOW))
                shot = p.screenshot()
                history = [(t, s) for t, s in history if t >= now - self.REST_WINDOW - 1]
                earlier = [s for t, s in history if t <= now - self.REST_WINDOW]
                history.append((now, shot))
                if earlier:
                    moved = changed_pixels(shot, earlier[-1], self.REST_TOLERANCE)
                time.sleep(0.5)
            sys.stderr.write("billiard: at rest %.1f s after the shot\n" % (now - shot_at))

            time.sleep(self.REST_WINDOW)
            self.assertLess(changed_pixels(p.screenshot(), shot, self.REST_TOLERANCE), self.ONE_PIXEL,
                            "the table moved again after it had come to rest")
            self.assertGreater(test_billiard.crop(shot, rack).diff(test_billiard.crop(before, rack)),
                               0.1, "the balls did not scatter")
            self.assert_held_to_display_rate(p)
            p.tap("q")
            self.assertEqual(p.wait_exit(timeout=10), 0)

    # -- labyrinth ------------------------------------------------------------

    @staticmethod
    def labyrinth_project(point):
        """Window pixel of a world point: the labyrinth's camera stands 5 units
        further back along z than the bouncing balls' one."""
        return test_bouncing_balls.project((point[0], point[1], point[2] - 5))

    def test_labyrinth(self):
        starts = ((0.0, -5.6, -15.0), (0.0, -5.6, -10.0))  # the yellow and the red ball
        radius = 0.4
        wall = 9.5  # the inner face of the side wall at x = +10
        with harness.Program("labyrinth", display_hz=HZ) as p:
            p.wait_for_frame()
            seen = test_labyrinth.balls(p.wait_still(tolerance=8))
            self.assertTrue(all(seen), "both balls in the picture")
            # where a centroid of the lit ball sits against its projected centre
            offsets = [(c[0] - e[0], c[1] - e[1])
                       for c, e in zip(seen, map(self.labyrinth_project, starts))]

            frames = p.swaps()[0]
            p.hold("d", 1.0)
            # the floor turns by 0.001 radian each frame that d is down; the
            # frames counted include the keys' way to the program
            tilt = 0.001 * (p.swaps()[0] - frames)

            p.wait_until(lambda: all(b and b[0] > c[0] + 80 for b, c in
                                     zip(test_labyrinth.balls(p.screenshot()), seen)),
                         timeout=30, what="both balls to roll to the wall at +x")
            settled = p.wait_still(timeout=40, settle=3.0, tolerance=8)

            # a ball against the wall: its centre one radius from the wall, on
            # the floor that turned by the tilt about its centre (0, -7, -10)
            x = wall - radius
            normal = (math.sin(tilt), math.cos(tilt))
            y = -7 + (1 + radius - x * normal[0]) / normal[1]
            for name, centre, start, offset in zip(("yellow", "red"), test_labyrinth.balls(settled),
                                                   starts, offsets):
                with self.subTest(ball=name):
                    self.assertIsNotNone(centre, "the ball left the picture")
                    z = start[2]
                    px = centre[0] - offset[0]
                    world_x = solve(lambda v: self.labyrinth_project((v, y, z))[0], px, 0, 10)
                    expected = self.labyrinth_project((x, y, z))
                    sys.stderr.write("labyrinth: %s ball at rest at x = %.3f (pixel %.2f, %.2f; "
                                     "tilt %.3f)\n" % (name, world_x, centre[0], centre[1], tilt))
                    self.assertAlmostEqual(world_x, x, delta=0.08)
                    self.assertAlmostEqual(centre[1] - offset[1], expected[1], delta=1.5)
            self.assert_held_to_display_rate(p)
            p.tap("q")
            self.assertEqual(p.wait_exit(timeout=10), 0)

    # -- bouncing balls ---------------------------------------------------------

    LIGHT_RADIUS = 0.25
    FLOOR_TOP = -5.0
    RATIO = 0.8 ** 2  # restitution against the floor, squared
    RATIO_TOLERANCE = 0.03
    LOWEST_BOUNCE = 0.5  # units; lower ones are too few pixels high to measure

    def test_bouncing_balls(self):
        light = test_bouncing_balls.LIGHT_START
        project = test_bouncing_balls.project
        x, top = project(light)
        _, floor = project((light[0], self.FLOOR_TOP + self.LIGHT_RADIUS, light[2]))
        # the column the light ball falls down, from above its start to below the floor
        column = (int(x) - 14, int(top) - 12, 29, int(floor) - int(top) + 24)
        with harness.Program("bouncing_balls", display_hz=HZ) as p:
            p.wait_for_frame()
            start = p.wait_still(timeout=20, settle=0.3)
            # x sends the heavy ball, still weightless, out of the pen's open
            # side and out of the picture, so that the light ball falls alone
            heavy = test_bouncing_balls.patch(project(test_bouncing_balls.HEAVY_START), 10)

            def changed_outside_heavy():
                shot = p.screenshot()
                return changed_pixels(shot, start) - changed_pixels(shot.crop(*heavy),
                                                                    start.crop(*heavy))
            p.tap("x")
            p.wait_until(lambda: changed_outside_heavy() > 0, timeout=10,
                         what="the heavy ball to leave its place")
            p.wait_until(lambda: changed_outside_heavy() == 0, timeout=10,
                         what="the heavy ball to leave the picture")
            hanging = p.screenshot().crop(*column)

            # a left click, then pictures of the column as fast as they come
            # until the light ball has lain still for a second
            p.click(1, 10, 490)
            p.wait_until(lambda: p.screenshot().crop(*column).data != hanging.data, timeout=5,
                         what="the light ball to fall")
            crops = []
            deadline = time.monotonic() + 30 * harness.TIMEOUT_SCALE
            still_since = None
            while still_since is None or time.monotonic() - still_since < 1.0:
                self.assertLess(time.monotonic(), deadline, "the light ball did not come to rest")
                crop = p.screenshot().crop(*column)
                if crops and crop.data == crops[-1].data:
                    still_since = still_since or time.monotonic()
                else:
                    still_since = None
                crops.append(crop)
            heights = bounce_heights(hanging, crops, column[1], int(top) - column[1])
            sys.stderr.write("bouncing_balls: %d pictures; drop and apex heights %s\n"
                             % (len(crops), " ".join("%.3f" % h for h in heights)))

            self.assertAlmostEqual(heights[0], light[1] - self.LIGHT_RADIUS - self.FLOOR_TOP,
                                   delta=0.2, msg="the drop height seen in the picture")
            tall = [h for h in heights if h >= self.LOWEST_BOUNCE]
            self.assertGreaterEqual(len(tall), 6, "too few bounces seen: %s" % heights)
            for before, after in zip(tall, tall[1:]):
                with self.subTest(height=round(before, 2)):
                    self.assertAlmostEqual(after / before, self.RATIO, delta=self.RATIO_TOLERANCE)
            self.assert_held_to_display_rate(p)
            p.tap("q")
            self.assertEqual(p.wait_exit(timeout=10), 0)


def bounce_heights(hanging, crops, top, start_row):
    """The light ball's drop height and the apex of each of its bounces, in
    units above the place where it comes to rest, from pictures of its fall
    column (the window's rows from top on; the ball hung centred on start_row)."""
    # The column without the ball: the hanging picture, with the rows where it
    # hung taken from a picture in which it has fallen well below them.
    band = range(start_row - 8, start_row + 9)

    def fallen_below(crop):
        rows = {y for _, y in changed(crop, hanging)} - set(band)
        return rows and min(rows) > band[-1] + 4
    below = next(c for c in crops if fallen_below(c))
    stride = hanging.width * 3
    background = harness.Image(hanging.width, hanging.height, b"".join(
        (below if r in band else hanging).data[r * stride:(r + 1) * stride]
        for r in range(hanging.height)))

    light = test_bouncing_balls.LIGHT_START

    def world_y(picture):
        centroid = changed_centroid(picture, background)
        if centroid is None:
            return None
        return solve(lambda y: test_bouncing_balls.project((light[0], y, light[2]))[1],
                     top + centroid[1], -10, 10)
    rest = world_y(crops[-1])

    # The heights between two touches of the floor; the first run is the
    # fall. Near the floor the ball is fast and a frame lasts 1/60 s, so a
    # touch is any picture within NEAR_FLOOR of where the ball comes to rest.
    runs, run = [], []
    for crop in crops:
        y = world_y(crop)
        if y is None:
            continue
        if y - rest < NEAR_FLOOR:
            if run:
                runs.append(run)
            run = []
        else:
            run.append(y - rest)
    return [world_y(hanging) - rest] + [max(r) for r in runs[1:]]


if __name__ == "__main__":
    harness.main()
