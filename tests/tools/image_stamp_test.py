"""`kelvarion stamp` on the images people have, read back by Pillow and
libtiff's tools (readers that are not the library's): the seal placed on the
picture as it is seen and at its true size along both axes, the file's
metadata, pixel format and coding kept, TIFF pages and BMP files.

Run by ctest as: python3 image_stamp_test.py KELVARION_COMMAND
"""
import io
import os
import subprocess
import sys
import tempfile
import unittest
import warnings

import numpy as np
from PIL import Image, ImageCms, ImageOps, ImageSequence, JpegImagePlugin, PngImagePlugin

KELVARION = None
SRGB = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
XMP = b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF/></x:xmpmeta>'
MM = 25.4


def exif_bytes(**tags):
    exif = Image.Exif()
    for tag, value in tags.items():
        exif[{"orientation": 0x0112, "x": 0x011A, "y": 0x011B, "unit": 0x0128}[tag]] = value
    return exif.tobytes()


def without_jfif(jpeg):
    """The JPEG with its JFIF APP0 segment taken out."""
    assert jpeg[2:4] == b"\xff\xe0"
    length = int.from_bytes(jpeg[4:6], "big")
    return jpeg[:2] + jpeg[4 + length:]


def red(image):
    """The seal's red pixels of an RGB(A)-convertible picture."""
    a = np.asarray(image.convert("RGB")).astype(int)
    return (a[:, :, 0] - a[:, :, 1] > 60) & (a[:, :, 0] - a[:, :, 2] > 60)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def png_samples(data, width, height, bpp):
    """A PNG's rows of bytes, unfiltered."""
    import zlib
    chunks, at = [], 8
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        if data[at + 4:at + 8] == b"IDAT":
            chunks.append(data[at + 8:at + 8 + length])
        at += 12 + length
    raw = np.frombuffer(zlib.decompress(b"".join(chunks)), np.uint8).reshape(height, width * bpp + 1)
    rows = np.zeros((height, width * bpp), np.uint8)
    previous = np.zeros(width * bpp, np.int32)
    for y in range(height):
        kind, line = raw[y, 0], raw[y, 1:].astype(np.int32)
        if kind == 1:
            line = np.cumsum(line.reshape(width, bpp), axis=0).reshape(-1)
        elif kind == 2:
            line = line + previous
        elif kind != 0:
            out = np.zeros_like(line)
            for i in range(len(line)):
                a = out[i - bpp] if i >= bpp else 0
                b, c = previous[i], previous[i - bpp] if i >= bpp else 0
                if kind == 3:
                    out[i] = (line[i] + (a + b) // 2) & 0xFF
                else:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    out[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            line = out
        previous = line & 0xFF
        rows[y] = previous
    return rows


def box(mask):
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


class ImageStamp(unittest.TestCase):
    def setUp(self):
        warnings.simplefilter("ignore", ResourceWarning)  # Pillow's images left open
        self.dir = tempfile.TemporaryDirectory(prefix="kelvarion-images-")
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def stamp(self, name, *extra, expect=0, x="30", y="30", corner="bottom-left", seal=("--preset", "company")):
        out = self.path("out-" + name)
        args = [KELVARION, "stamp", self.path(name), *seal, "--sample", "--corner", corner, "--x", x, "--y", y,
                *extra, "-o", out]
        run = subprocess.run(args, capture_output=True, text=True, env=dict(os.environ, XDG_DATA_HOME=self.dir.name))
        self.assertEqual(run.returncode, expect, run.stderr)
        return out, run.stderr

    def test_orientation_places_the_seal_on_the_picture_as_seen_and_keeps_the_tag(self):
        # 300 dpi, 1200 x 800 stored; the seal 30 mm from the seen picture's
        # bottom-left corner, upright as seen, whatever the stored turn.
        seen = {}
        for orientation in (1, 2, 3, 4, 5, 6, 7, 8):
            with self.subTest(orientation=orientation):
                name = f"o{orientation}.jpg"
                Image.new("RGB", (1200, 800), (245, 245, 245)).save(
                    self.path(name), dpi=(300, 300), exif=exif_bytes(orientation=orientation), quality=92)
                out, _ = self.stamp(name)
                stamped = Image.open(out)
                self.assertEqual(stamped.getexif().get(0x0112), orientation)
                upright = ImageOps.exif_transpose(stamped)
                mask = red(upright)
                left, top, right, bottom = box(mask)
                width, height = upright.size
                self.assertAlmostEqual((left + right) / 2, 30 / MM * 300, delta=3)
                self.assertAlmostEqual((top + bottom) / 2, height - 30 / MM * 300, delta=3)
                self.assertAlmostEqual(right - left, 42 / MM * 300, delta=3)
                seen[orientation] = mask[top:top + 490, left:left + 490]
        # Every turn shows the same seal the same way up (the star's point,
        # the text) as the untouched picture does.
        for orientation, mask in seen.items():
            agree = (mask & seen[1]).sum() / (mask | seen[1]).sum()
            self.assertGreater(agree, 0.9, f"orientation {orientation}")

    def test_a_jpeg_keeps_its_segments_tables_and_sampling_or_takes_a_quality(self):
        source = Image.new("RGB", (640, 480), (240, 238, 236))
        for subsampling in (0, 1, 2):  # 4:4:4, 4:2:2, 4:2:0
            with self.subTest(subsampling=subsampling):
                name = f"s{subsampling}.jpg"
                source.save(self.path(name), dpi=(200, 200), quality=83, subsampling=subsampling,
                            icc_profile=SRGB, exif=exif_bytes(orientation=1), comment=b"scanned")
                data = read(self.path(name))
                # An XMP packet in an APP1 segment after the others.
                xmp = b"http://ns.adobe.com/xap/1.0/\x00" + XMP
                data = data[:2] + b"\xff\xe1" + (len(xmp) + 2).to_bytes(2, "big") + xmp + data[2:]
                with open(self.path(name), "wb") as f:
                    f.write(data)
                before = Image.open(self.path(name))
                out, _ = self.stamp(name)
                after = Image.open(out)
                self.assertEqual(after.info.get("icc_profile"), SRGB)
                self.assertEqual(after.info.get("exif"), before.info.get("exif"))
                self.assertEqual(after.info.get("comment"), b"scanned")
                self.assertTrue(XMP in read(out))
                self.assertEqual(after.info.get("dpi"), (200, 200))
                self.assertEqual(JpegImagePlugin.get_sampling(after), subsampling)
                self.assertEqual(after.quantization, before.quantization)
                self.assertIsNotNone(box(red(after)))
        out, _ = self.stamp("s2.jpg", "--quality", "50")
        after = Image.open(out)
        self.assertNotEqual(after.quantization, Image.open(self.path("s2.jpg")).quantization)
        self.assertEqual(JpegImagePlugin.get_sampling(after), 2)
        self.assertLess(os.path.getsize(out), os.path.getsize(self.stamp("s2.jpg")[0]))

    def test_a_png_keeps_its_chunks(self):
        info = PngImagePlugin.PngInfo()
        info.add_text("Title", "Scan 12")
        info.add_itxt("XML:com.adobe.xmp", XMP.decode())
        info.add(b"gAMA", (45455).to_bytes(4, "big"))
        info.add(b"zzzZ", b"private")  # unknown, not safe to copy: dropped
        info.add(b"prVt", b"private")  # unknown, safe to copy: kept
        Image.new("RGB", (500, 400), (250, 250, 250)).save(
            self.path("meta.png"), pnginfo=info, icc_profile=SRGB, dpi=(150, 150), exif=exif_bytes(orientation=1))
        out, err = self.stamp("meta.png")
        self.assertEqual(err, "")
        after = Image.open(out)
        after.load()
        self.assertEqual(after.info.get("icc_profile"), SRGB)
        self.assertEqual(after.info.get("Title"), "Scan 12")
        self.assertEqual(after.info.get("XML:com.adobe.xmp"), XMP.decode())
        self.assertAlmostEqual(after.info.get("gamma"), 0.45455, places=5)
        self.assertEqual(after.getexif().get(0x0112), 1)
        data = read(out)
        self.assertTrue(b"prVt" in data)
        self.assertFalse(b"zzzZ" in data)

    def test_the_pixel_format_is_kept_where_it_holds_the_seal_else_the_smallest_that_does(self):
        grey_seal = ("--preset", "company", "--colour", "black")
        palette = Image.new("P", (500, 400), 0)
        palette.putpalette([255, 255, 255, 0, 0, 0] + [0] * 3 * 14)  # 16 entries, two used
        cases = [
            # (name, picture, format, seal, mode after, PNG bit depth, colour type, the notice)
            ("bw.png", Image.new("1", (500, 400), 1), "PNG", None, "P", 8, 3, "8-bit palette: its 1-bit greyscale"),
            ("grey.png", Image.new("L", (500, 400), 230), "PNG", None, "RGB", 8, 2, "8-bit RGB: its 8-bit greyscale"),
            ("grey-black.png", Image.new("L", (500, 400), 230), "PNG", grey_seal, "L", 8, 0, None),
            ("bw-black.png", Image.new("1", (500, 400), 1), "PNG", grey_seal, "L", 8, 0, "8-bit greyscale: its 1-bit"),
            ("pal.png", palette, "PNG", None, "P", 8, 3, "8-bit palette: its 4-bit palette"),
            ("rgba.png", Image.new("RGBA", (500, 400), (250, 250, 250, 255)), "PNG", None, "RGBA", 8, 6, None),
            ("grey-alpha.png", Image.new("LA", (500, 400), (230, 200)), "PNG", None, "RGBA", 8, 6,
             "8-bit RGBA: its 8-bit greyscale with alpha"),
            ("rgb.bmp", Image.new("RGB", (500, 400), (250, 250, 250)), "BMP", None, "RGB", None, None, None),
            ("grey.bmp", Image.new("L", (500, 400), 230), "BMP", None, "RGB", None, None, "8-bit RGB: its 8-bit palette"),
            ("bw.bmp", Image.new("1", (500, 400), 1), "BMP", None, "P", None, None, "8-bit palette: its 1-bit palette"),
            ("grey.jpg", Image.new("L", (500, 400), 230), "JPEG", None, "RGB", None, None, "8-bit RGB: its 8-bit grey"),
            ("grey-black.jpg", Image.new("L", (500, 400), 230), "JPEG", grey_seal, "L", None, None, None),
        ]
        for name, picture, kind, seal, mode, depth, colour_type, notice in cases:
            with self.subTest(name):
                picture.save(self.path(name), kind, dpi=(200, 200))
                out, err = self.stamp(name, seal=seal or ("--preset", "company"))
                after = Image.open(out)
                self.assertEqual(after.mode, mode)
                self.assertEqual(after.size, picture.size)
                if notice:
                    self.assertIn(notice, err)
                else:
                    self.assertEqual(err, "")
                if depth is not None:
                    data = read(out)
                    self.assertEqual((data[24], data[25]), (depth, colour_type))
                inked = np.asarray(after.convert("L")) < 200
                self.assertAlmostEqual(np.nonzero(inked.any(axis=0))[0].ptp(), 42 / MM * 200, delta=3)

    def test_a_16_bit_png_keeps_its_bits(self):
        levels = (np.arange(500 * 400, dtype=np.uint32) * 7 % 65536).astype(np.uint16).reshape(400, 500)
        Image.fromarray(levels, "I;16").save(self.path("deep.png"), dpi=(200, 200))
        out, err = self.stamp("deep.png", x="20", y="20", corner="top-left")
        self.assertIn("16-bit RGB", err)
        data = read(out)
        self.assertEqual((data[24], data[25]), (16, 2))
        # Pillow reads 16-bit RGB as 8 bits: the samples are read here.
        samples = png_samples(data, 500, 400, 6).view(">u2").reshape(400, 500, 3)
        far = levels[340:]  # rows the seal does not reach
        self.assertTrue((samples[340:, :, 0] == far).all() and (samples[340:, :, 2] == far).all())
        self.assertTrue((samples[:, :, 0] != samples[:, :, 1]).any())  # the seal's red

    def test_densities_are_honoured_along_each_axis_and_implausible_ones_refused(self):
        Image.new("RGB", (1600, 800), (250, 250, 250)).save(self.path("wide.png"), dpi=(200, 100))
        out, _ = self.stamp("wide.png")
        after = Image.open(out)
        self.assertEqual(tuple(round(d) for d in after.info["dpi"]), (200, 100))
        left, top, right, bottom = box(red(after))
        self.assertAlmostEqual(right - left, 42 / MM * 200, delta=3)
        self.assertAlmostEqual(bottom - top, 42 / MM * 100, delta=2)
        self.assertAlmostEqual((top + bottom) / 2, 800 - 30 / MM * 100, delta=2)

        # A JPEG that records its resolution only in EXIF is stamped at it,
        # and still has no JFIF header.
        buffer = io.BytesIO()
        Image.new("RGB", (1200, 1200), (250, 250, 250)).save(
            buffer, "JPEG", exif=exif_bytes(x=300, y=300, unit=2), quality=90)
        with open(self.path("exif.jpg"), "wb") as f:
            f.write(without_jfif(buffer.getvalue()))
        out, _ = self.stamp("exif.jpg")
        after = Image.open(out)
        self.assertNotIn("jfif", after.info)
        left, _, right, _ = box(red(after))
        self.assertAlmostEqual(right - left, 42 / MM * 300, delta=3)

        for name, dpi in (("one.jpg", (1, 1)), ("coarse.png", (40, 300))):
            with self.subTest(name):
                Image.new("RGB", (400, 400), (250, 250, 250)).save(self.path(name), dpi=dpi)
                out, err = self.stamp(name, expect=2)
                self.assertIn("--dpi:", err)
                self.assertIn("under 50 dpi", err)
                self.assertFalse(os.path.exists(out))
        out, _ = self.stamp("one.jpg", "--dpi", "150", x="20", y="20")
        self.assertEqual(Image.open(out).info.get("dpi"), (150, 150))

    def test_tiff_pages_are_stamped_as_asked_and_keep_their_format(self):
        # Made one page at a time, joined by libtiff's tiffcp.
        pages = [(Image.new("1", (800, 1000), 1), "group4"), (Image.new("L", (800, 1000), 220), "tiff_lzw"),
                 (Image.new("RGB", (800, 1000), (250, 250, 250)), "tiff_adobe_deflate")]
        for number, (page, compression) in enumerate(pages):
            page.save(self.path(f"page{number}.tif"), compression=compression, dpi=(200, 200))
        subprocess.run(["tiffcp", *(self.path(f"page{n}.tif") for n in range(3)), self.path("fax.tif")], check=True)
        before = [frame.copy() for frame in ImageSequence.Iterator(Image.open(self.path("fax.tif")))]
        for asked, stamped in (("2", {2}), ("1,3", {1, 3}), ("all", {1, 2, 3})):
            with self.subTest(pages=asked):
                out, _ = self.stamp("fax.tif", "--pages", asked, seal=("--preset", "company", "--colour", "black"))
                after = Image.open(out)
                self.assertEqual(after.n_frames, 3)
                for page in range(3):
                    after.seek(page)
                    frame = after.copy()
                    self.assertEqual(frame.size, (800, 1000))
                    changed = (np.asarray(frame.convert("L")) != np.asarray(before[page].convert("L"))).any()
                    self.assertEqual(bool(changed), page + 1 in stamped, f"page {page + 1}")
        # A fax page not stamped is copied as it was coded; one that takes a
        # red seal is no longer bilevel: a palette, said.
        out, _ = self.stamp("fax.tif", "--pages", "2")
        info = subprocess.run(["tiffinfo", out], capture_output=True, text=True, check=True).stdout
        self.assertIn("CCITT Group 4", info.split("TIFF Directory")[1])
        out, err = self.stamp("fax.tif")
        self.assertIn("page 1 of", err)
        self.assertIn("is written as 8-bit palette: its 1-bit greyscale", err)
        after = Image.open(out)
        self.assertEqual(after.mode, "P")
        self.assertIsNotNone(box(red(after)))
        self.assertEqual(tuple(round(d) for d in after.info["dpi"]), (200, 200))
        _, err = self.stamp("fax.tif", "--pages", "4", expect=2)
        self.assertIn("--pages: page 4 is out of range (the document has 3 pages)", err)


if __name__ == "__main__":
    KELVARION = sys.argv.pop(1)
    unittest.main()
