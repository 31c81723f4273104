"""Checks the end-to-end harness itself: the pixel helpers on built images and
xwd dumps, and a run folder with its private Xvfb around a stand-in program."""

import os
import struct
import tempfile
import unittest
import zlib

import harness


def xwd_dump(width, height, pixels, byte_order, masks=(0xFF0000, 0xFF00, 0xFF), pad=0):
    """A 32-bit ZPixmap dump as xwd writes it; pixels are (r, g, b) row by row."""
    name = b"win\x00"
    bytes_per_line = width * 4 + pad
    header = struct.pack(">25I", 100 + len(name), 7, 2, 24, width, height, 0, byte_order,
                         32, byte_order, 32, 32, bytes_per_line, 4, masks[0], masks[1],
                         masks[2], 8, 256, 1, width, height, 0, 0, 0)
    colours = b"\x00" * 12
    rows = b""
    for y in range(height):
        for x in range(width):
            r, g, b = pixels[y * width + x]
            value = 0
            for channel, mask in zip((r, g, b), masks):
                value |= channel << ((mask & -mask).bit_length() - 1)
            rows += struct.pack("<I" if byte_order == 0 else ">I", value)
        rows += b"\xee" * pad
    return header + name + colours + rows


class Image(unittest.TestCase):
    def setUp(self):
        # 3 x 2: a red pixel at (2, 0), a green one at (0, 1), the rest black.
        data = bytearray(3 * 2 * 3)
        data[6:9] = b"\xff\x00\x00"
        data[9:12] = b"\x00\xff\x00"
        self.image = harness.Image(3, 2, data)

    def test_pixel_reads_rows_from_top_left(self):
        self.assertEqual(self.image.pixel(2, 0), (255, 0, 0))
        self.assertEqual(self.image.pixel(0, 1), (0, 255, 0))
        for x, y in ((3, 0), (0, 2), (-1, 0)):
            with self.subTest(x=x, y=y), self.assertRaises(IndexError):
                self.image.pixel(x, y)

    def test_crop_keeps_the_pixels_of_its_corner(self):
        part = self.image.crop(1, 0, 2, 2)
        self.assertEqual((part.width, part.height), (2, 2))
        self.assertEqual(part.pixel(1, 0), (255, 0, 0))
        self.assertEqual(part.pixel(0, 1), (0, 0, 0))
        with self.assertRaises(IndexError):
            self.image.crop(2, 0, 2, 1)

    def test_diff_counts_pixels_beyond_the_tolerance(self):
        data = bytearray(self.image.data)
        data[0:3] = b"\x05\x00\x00"     # a small change at (0, 0)
        data[6:9] = b"\x00\x00\x00"     # the red pixel gone
        other = harness.Image(3, 2, data)
        self.assertEqual(self.image.diff(self.image), 0.0)
        self.assertAlmostEqual(self.image.diff(other), 2 / 6)
        self.assertAlmostEqual(self.image.diff(other, tolerance=10), 1 / 6)
        with self.assertRaises(ValueError):
            self.image.diff(harness.Image(2, 3, bytes(18)))

    def test_is_black_only_without_any_lit_channel(self):
        self.assertFalse(self.image.is_black())
        self.assertTrue(harness.Image(2, 2, bytes(12)).is_black())
        self.assertFalse(harness.Image(1, 1, b"\x00\x00\x01").is_black())

    def test_centroid_averages_matching_pixels(self):
        self.assertEqual(harness.centroid(self.image, lambda c: c[0] > 200), (2.0, 0.0))
        self.assertEqual(harness.centroid(self.image, lambda c: c != (0, 0, 0)), (1.0, 0.5))
        self.assertIsNone(harness.centroid(self.image, lambda c: c[2] > 0))
        self.assertEqual(self.image.count(lambda c: c == (0, 0, 0)), 4)

    def test_save_png_writes_the_rows(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "shot.png")
            self.image.save_png(path)
            with open(path, "rb") as f:
                blob = f.read()
        self.assertEqual(blob[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", blob[16:24]), (3, 2))
        idat = blob.index(b"IDAT")
        length = struct.unpack(">I", blob[idat - 4:idat])[0]
        raw = zlib.decompress(blob[idat + 4:idat + 4 + length])
        self.assertEqual(raw, b"\x00" + self.image.data[:9] + b"\x00" + self.image.data[9:])


class ParseXwd(unittest.TestCase):
    PIXELS = [(1, 2, 3), (250, 0, 7), (0, 128, 255), (9, 8, 7)]

    def test_reads_both_byte_orders_and_row_padding(self):
        for byte_order, masks, pad in ((0, (0xFF0000, 0xFF00, 0xFF), 0),
                                       (1, (0xFF0000, 0xFF00, 0xFF), 4),
                                       (0, (0xFF, 0xFF00, 0xFF0000), 8)):
            with self.subTest(byte_order=byte_order, masks=masks, pad=pad):
                image = harness.parse_xwd(xwd_dump(2, 2, self.PIXELS, byte_order, masks, pad))
                self.assertEqual((image.width, image.height), (2, 2))
                self.assertEqual([image.pixel(x, y) for y in range(2) for x in range(2)],
                                 self.PIXELS)

    def test_rejects_broken_dumps(self):
        good = xwd_dump(2, 2, self.PIXELS, 0)
        for label, blob in (("short", good[:50]), ("truncated", good[:-1]),
                            ("xy pixmap", good[:8] + struct.pack(">I", 1) + good[12:])):
            with self.subTest(label), self.assertRaises(ValueError):
                harness.parse_xwd(blob)


class Program(unittest.TestCase):
    """A shell script stands in for a demo: it records its folder and waits."""

    def setUp(self):
        self.build = tempfile.TemporaryDirectory()
        root = self.build.name
        os.makedirs(os.path.join(root, "bin"))
        os.makedirs(os.path.join(root, "images"))
        for name in ("a.bmp", "b.png"):
            open(os.path.join(root, "images", name), "wb").close()
        script = os.path.join(root, "bin", "standin")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nls ../images; echo \"display=$DISPLAY\"; "
                    "echo oops >&2; exec sleep 60\n")
        os.chmod(script, 0o755)

    def tearDown(self):
        self.build.cleanup()

    def test_runs_in_its_own_folder_and_display_and_cleans_up(self):
        with harness.Program("standin", missing=("b.png",), build_dir=self.build.name) as p:
            out = p.wait_for_output("display=")
            self.assertIn("a.bmp", out)
            self.assertNotIn("b.png", out)
            self.assertIn("display=%s" % p.display, out)
            p.wait_until(lambda: "oops" in p.stderr(), 10, "stderr")
            self.assertTrue(p.running())
            with self.assertRaises(harness.HarnessTimeout):
                p.wait_exit(0.2)
            folder, xvfb, proc = p._dir, p._xvfb, p._proc
        self.assertFalse(os.path.exists(folder))
        self.assertIsNotNone(xvfb.poll())
        self.assertIsNotNone(proc.poll())

    def test_two_programs_get_separate_displays(self):
        with harness.Program("standin", build_dir=self.build.name) as a, \
                harness.Program("standin", build_dir=self.build.name) as b:
            self.assertNotEqual(a.display, b.display)

    def test_rejects_a_missing_name_that_is_not_there(self):
        with self.assertRaises(ValueError):
            with harness.Program("standin", missing=("c.bmp",), build_dir=self.build.name):
                pass

    def test_reports_the_exit_status_of_a_dead_program(self):
        with open(os.path.join(self.build.name, "bin", "standin"), "w") as f:
            f.write("#!/bin/sh\nexit 3\n")
        with harness.Program("standin", build_dir=self.build.name) as p:
            self.assertEqual(p.wait_exit(10), 3)
            with self.assertRaisesRegex(AssertionError, "exited with status 3"):
                p.wait_for_frame(timeout=5)

if __name__ == "__main__":
    harness.main()
