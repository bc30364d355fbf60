#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/.

The seeds are committed; this script says how they were made and makes them
again (it leaves files already in a corpus alone, so regression inputs
added by hand stay). Each target's input layout is described at the top of
its source.

    tests/fuzz/make_seeds.py
"""
import base64
import io
import json
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
PRESETS = os.path.join(HERE, "..", "..", "tools", "kelvarion", "presets")

MEASUREMENTS = [
    "width", "height", "borderWidth", "text1CharWidth", "text1CharHeight", "text1Offset",
    "text1ArcAngle", "innerBorderGap", "emblemSize", "barWidth", "barPenWidth", "barHeight",
    "barOffset", "text2CharWidth", "text2CharHeight", "text2Offset", "text3CharWidth",
    "text3CharHeight", "text3Offset", "text3ArcAngle",
]
SHAPES = {"round": 1, "triangle": 2, "diamond": 3, "rectangle-one-line": 4,
          "rectangle-two-lines": 5, "rectangle-two-columns": 6, "rectangle-three-lines": 7}
RECORD_SIZE = 6132


def write(target, name, data):
    directory = os.path.join(CORPUS, target)
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, name)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(path, "wb") as f:
        f.write(data)


def presets():
    for file in sorted(os.listdir(PRESETS)):
        if file.endswith(".json"):
            with open(os.path.join(PRESETS, file), encoding="utf-8") as f:
                yield file[:-5], json.load(f)


def utf16_field(text, units):
    data = text.encode("utf-16-le")[: 2 * (units - 1)]
    return data + b"\0" * (2 * units - len(data))


def parameter_block(seal, emblem, colour, dpi):
    block = utf16_field(seal.get("fontFace", ""), 32)
    for key in ("text1", "text2", "text3"):
        block += utf16_field(seal.get(key, ""), 256)
    block += struct.pack("<20d", *[float(seal.get(k, 0)) for k in MEASUREMENTS])
    block += struct.pack("<3I", emblem, colour, dpi) + b"\0" * 4
    assert len(block) == 1776
    return block


def colour_ref(seal):
    names = {"red": 0x0000FF, "blue": 0xFF0000, "black": 0, "purple": 0x800080, "darkred": 0x00008B}
    return names.get(seal.get("colour", "red"), 0x0000FF)


def record(name, shape, block, ink=0):
    name_field = name.encode("gbk")[:255]
    return (name_field + b"\0" * (256 - len(name_field)) + struct.pack("<i", shape) + block +
            bytes([ink]) * 4096)


def bmp(width, height, bits, rows, colours=None, compression=0, masks=b"", top_down=False):
    """An uncompressed BMP file; rows are the bytes of each row, unpadded."""
    stride = ((width * bits + 31) // 32) * 4
    pixels = b"".join(r + b"\0" * (stride - len(r)) for r in rows)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in (colours or []))
    offset = 14 + 40 + len(masks) + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, compression,
                       len(pixels), 2835, 2835, len(colours or []), 0)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + masks + table + pixels


def pdf_stream(data, entries=b""):
    return b"<< /Length %d%s >>\nstream\n" % (len(data), entries) + data + b"\nendstream"


def pdf_file(objects, header=b""):
    """A PDF of the objects (numbered from 1; the first is the catalogue)
    with a cross-reference table."""
    out = header + b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out) - len(header))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out) - len(header)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def pdf_pages(pages):
    """Objects of a document whose pages are given as extra page keys: a
    catalogue, the page tree, a font, then each page and its content."""
    kids = b" ".join(b"%d 0 R" % (4 + 2 * i) for i in range(len(pages)))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(pages)),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    for i, keys in enumerate(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300]%s /Resources << /Font << /F1 3 0 R >> >>"
                       b" /Contents %d 0 R >>" % (keys, 5 + 2 * i))
        objects.append(pdf_stream(b"BT /F1 18 Tf 40 200 Td (Page %d) Tj ET 0.5 g 100 100 50 50 re f" % (i + 1)))
    return objects


def pdf_update(document, objects, size, root=b"1 0 R"):
    """`document` with an incremental update that (re)defines the objects,
    given as {number: body}."""
    previous = int(document[document.rindex(b"startxref") + 9:].split()[0])
    out = document
    offsets = {}
    for number, body in sorted(objects.items()):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n"
    for number, offset in sorted(offsets.items()):
        out += b"%d 1\n%010d 00000 n \n" % (number, offset)
    out += b"trailer\n<< /Size %d /Root %s /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, previous, xref)
    return out


def qpdf(document, *options):
    """The document rewritten by qpdf with the options."""
    with tempfile.TemporaryDirectory() as directory:
        source, target = os.path.join(directory, "in.pdf"), os.path.join(directory, "out.pdf")
        with open(source, "wb") as f:
            f.write(document)
        subprocess.run(["qpdf", "--static-id", *options, source, target], check=True)
        with open(target, "rb") as f:
            return f.read()


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file(width, height, colour_type, pixels, dpi=None, interlace=False, extra=b""):
    """An 8-bit PNG file of the pixels (rows of tuples of samples), Adam7
    interlaced when asked."""
    out = b"\x89PNG\r\n\x1a\n"
    out += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 1 if interlace else 0))
    out += extra
    if dpi:
        per_metre = round(dpi / 0.0254)
        out += png_chunk(b"pHYs", struct.pack(">IIB", per_metre, per_metre, 1))
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    data = b""
    for x0, y0, dx, dy in passes if interlace else [(0, 0, 1, 1)]:
        for y in range(y0, height, dy):
            row = pixels[y][x0::dx]
            if row:
                data += b"\0" + b"".join(bytes(p) for p in row)
    out += png_chunk(b"IDAT", zlib.compress(data, 9))
    return out + png_chunk(b"IEND", b"")


def jpeg_file(image, **options):
    from PIL import Image  # python3-pil
    buffer = io.BytesIO()
    picture = Image.new(image[0], image[1])
    picture.putdata(image[2])
    picture.save(buffer, "JPEG", **options)
    return buffer.getvalue()


def stamp_options(flags, x, y, turn=0):
    """The four bytes before the document_stamp target's document."""
    return struct.pack("<BBBb", flags, x, y, turn)


def document_image_seeds():
    """The images people have, for document_stamp, at 100 dpi (16 x 12
    mm): a photo turned by its EXIF orientation with a colour profile, a
    bilevel and a 16-bit PNG, palette and true-colour BMPs, a JPEG whose
    resolution only EXIF records, and a TIFF of a fax page, a grey one and
    a colour one."""
    from PIL import Image, ImageCms  # python3-pil

    top_left, top_right, bottom_left, bottom_right = 0x00, 0x04, 0x08, 0x0C
    pages_all, dpi_96 = 0x01, 0x10
    pixels = [(x * 4, y * 5, 128) for y in range(48) for x in range(64)]

    def saved(picture, kind, **options):
        buffer = io.BytesIO()
        picture.save(buffer, kind, **options)
        return buffer.getvalue()

    photo = Image.new("RGB", (64, 48))
    photo.putdata(pixels)
    exif = Image.Exif()
    exif[0x0112] = 6
    srgb = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    write("document_stamp", "jpeg-exif-turned-icc", stamp_options(bottom_left, 6, 4) +
          saved(photo, "JPEG", quality=50, dpi=(100, 100), exif=exif.tobytes(), icc_profile=srgb, subsampling=1))
    exif = Image.Exif()
    exif[0x011A], exif[0x011B], exif[0x0128] = 100, 200, 2
    only_exif = saved(photo, "JPEG", quality=50, exif=exif.tobytes())
    write("document_stamp", "jpeg-exif-resolution-only",
          stamp_options(top_left, 6, 4) + only_exif[:2] + only_exif[4 + struct.unpack(">H", only_exif[4:6])[0]:])
    bilevel = Image.new("1", (64, 48), 1)
    write("document_stamp", "png-bilevel", stamp_options(bottom_right, 8, 6) + saved(bilevel, "PNG", dpi=(100, 100)))
    deep = Image.new("I;16", (64, 48), 40000)
    write("document_stamp", "png-16-bit", stamp_options(bottom_right, 8, 6) + saved(deep, "PNG", dpi=(100, 50)))
    write("document_stamp", "bmp-palette", stamp_options(bottom_right, 8, 6) +
          saved(photo.convert("P"), "BMP", dpi=(100, 100)))
    small = photo.resize((32, 24))  # within the target's 8192 bytes
    write("document_stamp", "bmp-rgb", stamp_options(top_right | dpi_96, 4, 3, 12) + saved(small, "BMP"))
    with tempfile.TemporaryDirectory() as scratch:
        pages = [(bilevel, "group4"), (small.convert("L"), "tiff_lzw"), (small, "tiff_adobe_deflate")]
        names = []
        for number, (page, compression) in enumerate(pages):
            names.append(os.path.join(scratch, "%d.tif" % number))
            page.save(names[-1], compression=compression, dpi=(100, 100))
        subprocess.run(["tiffcp", *names, os.path.join(scratch, "pages.tif")], check=True)
        with open(os.path.join(scratch, "pages.tif"), "rb") as joined:
            write("document_stamp", "tiff-fax-grey-colour-pages", stamp_options(pages_all | bottom_right, 8, 6) +
                  joined.read())


def dataset_inputs_seeds():
    # A setting, a zero byte, its value, a zero byte, then labels as a
    # resumed run reads them; "real-labels" is a labels file of a sample
    # (seed 3, sample 1) behind the setting "effects=none".
    write("dataset_inputs", "setting-and-empty-labels", b"blur\x000.5\x00" + b'{"texts":[]}')
    write("dataset_inputs", "kinds", b"kinds\x00invoice,triangle\x00")
    write("dataset_inputs", "seed-too-large",
          b"seed\x0018446744073709551616\x00" + b'{"texts":[{"points":[[1,2]],"transcription":"x"}]}')
    write("dataset_inputs", "broken", b"dpi\x00abc\x00[1,2")


def main():
    seals = list(presets())
    dataset_inputs_seeds()

    # Template texts: the presets, as TemplateToBase64 writes them, and two
    # that are not templates.
    for name, seal in seals:
        shape = SHAPES[seal["shape"]]
        block = parameter_block(seal, 1 if seal.get("emblem") == "star" else 0, colour_ref(seal), seal["dpi"])
        write("template_base64", name, base64.b64encode(struct.pack("<i", shape) + block))
    text = base64.b64encode(struct.pack("<i", 1) + b"\0" * 1776)
    write("template_base64", "short", text[:-4])
    write("template_base64", "padding-inside", text[:100] + b"=" + text[101:])

    # MakeSeal: the presets at screen resolutions, and one of every shape
    # with no texts.
    for name, seal in seals:
        shape = SHAPES[seal["shape"]]
        data = struct.pack("<i", shape)
        data += struct.pack("<20d", *[float(seal.get(k, 0)) for k in MEASUREMENTS])
        data += struct.pack("<3IB", 1 if seal.get("emblem") == "star" else 0, colour_ref(seal), 96, 0)
        for key in ("fontFace", "text1", "text2", "text3"):
            data += seal.get(key, "").encode("gbk") + b"\0"
        write("make_seal", name, data)
    for shape in range(0, 9):
        data = struct.pack("<i", shape) + struct.pack("<20d", 30, 20, 1, *([0] * 17))
        data += struct.pack("<3IB", 0, 0xFF, 72, 1)
        write("make_seal", "empty-shape-%d" % shape, data)

    # Handwriting: a canvas and a few strokes, a dot, a seal in between.
    def prepare(w, h, colour):
        return struct.pack("<BiiI", 0, w, h, colour)

    def line(x1, y1, x2, y2, pen):
        return struct.pack("<Biiiii", 2, x1, y1, x2, y2, pen)

    write("handwriting", "signature",
          prepare(300, 120, 0) + line(20, 100, 60, 40, 3) + line(60, 40, 100, 110, 3) + line(130, 60, 130, 60, 5))
    write("handwriting", "seal-between",
          prepare(100, 50, 0xFF0000) + line(0, 0, 99, 49, 1) + b"\x01" + line(10, 10, 20, 20, 4) +
          prepare(40, 40, 0) + line(-10, 20, 50, 20, 8))
    write("handwriting", "before-any-canvas", line(5, 5, 50, 50, 2) + b"\x81")

    # Host bitmaps: every bit count the library reads.
    grey = [(i * 17, i * 17, i * 17) for i in range(16)]
    write("host_bitmap", "1bit", bmp(13, 7, 1, [bytes([0xA5, 0x5A])] * 7, [(0, 0, 0), (255, 255, 255)]))
    write("host_bitmap", "4bit", bmp(9, 9, 4, [bytes(range(0, 80, 16))] * 9, grey))
    write("host_bitmap", "8bit-top-down",
          bmp(8, 8, 8, [bytes(range(y * 8, y * 8 + 8)) for y in range(8)], [(i, i, i) for i in range(256)],
              top_down=True))
    write("host_bitmap", "24bit", bmp(5, 4, 24, [b"\xff\xff\xff\0\0\0\x80\x80\x80\0\0\xff\xff\0\0"] * 4))
    write("host_bitmap", "32bit", bmp(4, 4, 32, [b"\0\0\0\0\xff\xff\xff\0" * 2] * 4))
    write("host_bitmap", "32bit-bitfields",
          bmp(4, 3, 32, [b"\x00\xf8\x00\x00\xe0\x07\x00\x00\x1f\x00\x00\x00\xff\xff\x00\x00"] * 3,
              compression=3, masks=struct.pack("<3I", 0xF800, 0x07E0, 0x001F)))

    # Image export.
    write("image_export", "5x3", struct.pack("<iiII", 5, 3, 300, 0xFF) + bytes(range(24)))
    write("image_export", "empty", struct.pack("<iiII", 0, 0, 96, 0))
    write("image_export", "64x2", struct.pack("<iiII", 64, 2, 600, 0x123456) + bytes([255, 0] * 64))
    write("image_export", "negative", struct.pack("<iiII", -4, 4, 96, 0) + b"\0" * 16)

    # The command's seal descriptions: the presets, and parts of them.
    for name, seal in seals:
        write("seal_json", name, json.dumps(seal, ensure_ascii=False, indent=2))
    write("seal_json", "shape-code", '{"shape": 3, "width": 30, "height": 20, "dpi": 96, "colour": "#102030"}')
    write("seal_json", "minimal", '{"width": 10, "height": 10, "dpi": 72, "emblem": "none"}')

    # Stroke lists: a bare list and the object form.
    write("stroke_list", "list", "[[[20, 100], [60, 40], [100, 110]], [[130, 60]]]")
    write("stroke_list", "object",
          json.dumps({"width": 200, "height": 80, "colour": "black", "dpi": 300, "penWidth": 3,
                      "strokes": [[[20, 60], [60, 20], [100, 70]], {"width": 5, "points": [[130, 40]]}]}))

    # Documents to stamp: four option bytes (see document_stamp_fuzzer.cpp),
    # then a PDF, a PNG or a JPEG file.
    top_left, top_right, bottom_left, bottom_right = 0x00, 0x04, 0x08, 0x0C
    pages_all, pages_2, across = 0x01, 0x02, 0x03
    dpi_96, half = 0x10, 0x20
    one = pdf_file(pdf_pages([b""]))
    two = pdf_file(pdf_pages([b"", b""]))
    write("document_stamp", "pdf-one-page", stamp_options(bottom_right, 30, 30) + one)
    write("document_stamp", "pdf-two-pages", stamp_options(pages_all | top_left, 30, 30, 16) + two)
    write("document_stamp", "pdf-rotated-cropped",
          stamp_options(top_right | half, 30, 30) + pdf_file(pdf_pages([b" /Rotate 90 /CropBox [10 20 290 250]"])))
    write("document_stamp", "pdf-user-unit-inherited",
          stamp_options(pages_all | bottom_right, 40, 30) +
          pdf_file([b"<< /Type /Catalog /Pages 2 0 R >>",
                    b"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] /Rotate 270 >>",
                    b"<< /Type /Page /Parent 2 0 R /UserUnit 2 /Contents [4 0 R 4 0 R] >>",
                    pdf_stream(b"0 0 1 rg 10 10 50 50 re f")]))
    # An update of its own already on it: page 2 given new content.
    write("document_stamp", "pdf-incremental",
          stamp_options(pages_2 | bottom_right, 30, 30) +
          pdf_update(two, {9: pdf_stream(b"1 0 0 rg 20 20 80 80 re f"),
                           6: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 9 0 R >>"}, 10))
    # Objects in object streams, listed by a cross-reference stream.
    write("document_stamp", "pdf-xref-stream",
          stamp_options(across | bottom_right, 0, 30) + qpdf(two, "--object-streams=generate", "--compress-streams=n"))
    # Every offset of the table 7 bytes off: QPDF rebuilds it, the command
    # writes the document anew.
    write("document_stamp", "pdf-damaged-xref",
          stamp_options(bottom_right, 30, 30) + one.replace(b"%\xe2\xe3\xcf\xd3\n", b"%\xe2\xe3\xcf\xd3\n%%%%%%\n", 1))
    # Bytes before the header, which the offsets do not count (the update
    # once counted them).
    write("document_stamp", "pdf-bytes-before-header", stamp_options(bottom_right, 30, 30) + b"From a gateway\n" + one)
    # Encrypted: with an empty user password (QPDF opens it) and with one.
    for name, user in (("pdf-encrypted", ""), ("pdf-encrypted-password", "user")):
        write("document_stamp", name, stamp_options(bottom_right, 30, 30) +
              qpdf(one, "--static-aes-iv", "--encrypt", user, "owner", "128", "--use-aes=y", "--"))
    # No pages: --pages all once chose none and wrote an empty update.
    write("document_stamp", "pdf-no-pages",
          stamp_options(pages_all | bottom_right, 30, 30) +
          pdf_file([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"]))

    # Hostile structures, each a fault once found. A page tree nearly as deep
    # as the walk takes (each node one kid; no table, so that 240 levels fit
    # the target's 8 KB), which one structural mutation takes beyond it.
    deep = b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    for level in range(240):
        deep += b"%d 0 obj<</Kids[%d 0 R]>>endobj\n" % (2 + level, 3 + level)
    deep += b"242 0 obj<</Type/Page/MediaBox[0 0 300 300]>>endobj\ntrailer<</Root 1 0 R>>\n"
    write("document_stamp", "pdf-tree-240-deep", stamp_options(bottom_right, 30, 30) + deep)
    huge = b"1" + b"0" * 308
    write("document_stamp", "pdf-mediabox-1e308", stamp_options(bottom_right, 30, 30) +
          pdf_file(pdf_pages([b" /MediaBox [0 0 " + huge + b".5 300]"])))
    write("document_stamp", "pdf-mediabox-infinity", stamp_options(bottom_right, 30, 30) +
          pdf_file(pdf_pages([b" /MediaBox [0 0 1" + b"0" * 400 + b".0 300]"])))
    stale = bytearray(two)
    table = two.rindex(b"\nxref\n") + 1
    entry = table + len(b"xref\n0 8\n") + 20 * 4
    stale[entry:entry + 10] = b"%010d" % (int(two[entry:entry + 10]) + 5)
    write("document_stamp", "pdf-stale-page-entry", stamp_options(pages_2 | bottom_right, 30, 30) + bytes(stale))
    # Content that leaves a save open after a top-level matrix.
    write("document_stamp", "pdf-content-save-left-open", stamp_options(bottom_right, 30, 30) +
          pdf_file([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>",
                    pdf_stream(b"1 0 0 1 100 100 cm q 0.5 g 10 10 20 20 re f")]))
    # PDF 1.3, whose version multiply needs raised.
    write("document_stamp", "pdf-version-1.3", stamp_options(bottom_right, 30, 30) + one.replace(b"%PDF-1.4", b"%PDF-1.3", 1))
    # A form field where the seal goes, its appearance a white box.
    write("document_stamp", "pdf-under-a-form-field", stamp_options(bottom_right, 30, 30) +
          pdf_file([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
                    b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (buyer) /Rect [180 40 260 120] /AP << /N 5 0 R >> >>",
                    pdf_stream(b"1 g 0 0 80 80 re f", b" /Type /XObject /Subtype /Form /BBox [0 0 80 80]")]))
    # A page too large for a rendering's pixel numbers, the seal far out on it.
    write("document_stamp", "pdf-page-beyond-rendering", stamp_options(top_right, 30, 30) +
          pdf_file(pdf_pages([b" /MediaBox [0 0 2000000000 2000000000]"])))

    # 64 x 48 images: at 20 dpi 81 x 61 mm, at 96 dpi 17 x 13 mm.
    def picture(pixel):
        return [[pixel(x, y) for x in range(64)] for y in range(48)]

    write("document_stamp", "png-phys",
          stamp_options(bottom_right, 20, 20) + png_file(64, 48, 2, picture(lambda x, y: (x * 4, 200, 128)), dpi=20))
    write("document_stamp", "png-no-phys-dpi-96",
          stamp_options(bottom_right | dpi_96, 8, 6) + png_file(64, 48, 4, picture(lambda x, y: (x * 4, 255 - y // 16 * 60))))
    palette = png_chunk(b"PLTE", bytes(range(48))) + png_chunk(b"tRNS", b"\x80\xff")
    write("document_stamp", "png-palette-interlaced",
          stamp_options(top_left | half, 20, 20, -32) +
          png_file(64, 48, 3, picture(lambda x, y: ((x // 8 + y // 8) % 16,)), dpi=20, interlace=True, extra=palette))
    pixels = [(x * 4, y * 5, 128) for y in range(48) for x in range(64)]
    write("document_stamp", "jpeg-jfif", stamp_options(bottom_right, 20, 20) +
          jpeg_file(("RGB", (64, 48), pixels), quality=50, dpi=(20, 20)))
    # Greyscale, progressive, its density in dots per centimetre (8: 20 dpi).
    grey = jpeg_file(("L", (64, 48), [x * 4 for y in range(48) for x in range(64)]), quality=50, dpi=(20, 20),
                     progressive=True)
    jfif = grey.index(b"JFIF\0")
    grey = grey[:jfif + 7] + struct.pack(">BHH", 2, 8, 8) + grey[jfif + 12:]
    write("document_stamp", "jpeg-progressive-grey-per-cm", stamp_options(top_right, 20, 20, 8) + grey)

    write("document_stamp", "jpeg-cmyk",
          stamp_options(bottom_right, 20, 20) +
          jpeg_file(("CMYK", (64, 48), [(x * 4, y * 5, 0, 0) for y in range(48) for x in range(64)]), quality=50,
                    dpi=(20, 20)))

    document_image_seeds()

    # Headers that promise far more than their files hold, refused before
    # anything is allocated or decoded (they once cost gigabytes and
    # seconds, or were stamped with the rest made up).
    def promising(jpeg, width, height, keep, tail=b""):
        frame = max(jpeg.find(b"\xff\xc0"), jpeg.find(b"\xff\xc2"))
        jpeg = jpeg[:frame + 5] + struct.pack(">HH", height, width) + jpeg[frame + 9:]
        scan = jpeg.index(b"\xff\xda")
        return jpeg[:scan + 2 + struct.unpack(">H", jpeg[scan + 2:scan + 4])[0] + keep] + tail

    colour = jpeg_file(("RGB", (16, 16), [(200, 100, 50)] * 256), quality=50, dpi=(100, 100))
    progressive = jpeg_file(("RGB", (16, 16), [(200, 100, 50)] * 256), quality=50, dpi=(100, 100), progressive=True)
    write("document_stamp", "jpeg-progressive-65000-cut-short",
          stamp_options(bottom_right, 20, 20) + promising(progressive, 65000, 65000, 20))
    write("document_stamp", "jpeg-6000-cut-short", stamp_options(bottom_right, 20, 20) + promising(colour, 6000, 4000, 20))
    write("document_stamp", "jpeg-6000-ended-early",
          stamp_options(bottom_right, 20, 20) + promising(colour, 6000, 4000, 20, b"\xff\xd9"))
    for side in (60000, 16000):
        png = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)) +
               png_chunk(b"pHYs", struct.pack(">IIB", 3937, 3937, 1)) + png_chunk(b"IDAT", zlib.compress(b"\0" * 100)) +
               png_chunk(b"IEND", b""))
        write("document_stamp", "png-%d-no-data" % side, stamp_options(bottom_right, 20, 20) + png)

    # Store files: three records (a name to overwrite, one to append), one
    # cut short after its name field, none at all, and a restore.
    _, company = seals[0]
    block = parameter_block(company, 1, 0xFF, 300)
    three = record("a", 1, block, 10) + record("b", 2, block, 20) + record("c", 3, block, 30)

    def store_input(flags, shape, index, name, restored, journal, store):
        return (struct.pack("<Bii", flags, shape, index) + name + b"\0" +
                struct.pack("<H", len(restored)) + restored + struct.pack("<H", len(journal)) + journal + store)

    write("store", "overwrite", store_input(0, 5, 1, b"b", record("r", 1, block), b"", three))
    write("store", "append", store_input(0, 6, 2, b"new", b"", b"", three))
    write("store", "cut-short", store_input(0, 7, 0, b"c", b"\1\2\3", b"", three[: 2 * RECORD_SIZE + 300]))
    write("store", "no-store", store_input(1, 1, 0, b"first", b"", b"", b""))
    write("store", "long-name", store_input(0, 1, -1, b"x" * 256, b"", b"", three[:RECORD_SIZE]))
    # Journals a crash left: an overwrite of record 1 and an append (flag
    # bit 1: the harness adds the checksum), and one cut short.
    torn = three[:RECORD_SIZE] + record("b", 9, block, 99)[:3000] + three[RECORD_SIZE + 3000:]
    write("store", "journal-overwrite",
          store_input(2, 4, 1, b"b", b"", struct.pack("<qq", RECORD_SIZE, 3 * RECORD_SIZE) +
                      three[RECORD_SIZE:2 * RECORD_SIZE], torn))
    write("store", "journal-append",
          store_input(2, 4, 3, b"d", b"", struct.pack("<qq", 3 * RECORD_SIZE, 3 * RECORD_SIZE),
                      three + record("d", 4, block)[:4000]))
    write("store", "journal-cut-short", store_input(0, 4, 0, b"a", b"", b"KVJRNL01" + b"\0" * 30, three))

    api_seal_seeds(seals)
    conformance_seeds()


def conformance_seeds():
    """Rule files (the built-in ones, and a few with mistakes) and seal
    images: an oval ring with blocks for characters along its upper arc and
    lines across the middle, a round one with a disc in the middle, and a
    ring broken open. (Beside them lie the invoice and company presets as
    the library draws them, at 150 and 120 dpi: invoice-150dpi and
    company-120dpi, written from kelvarion.render's ink.)"""
    rules = os.path.join(HERE, "..", "..", "src", "conformance", "rules")
    for name in sorted(os.listdir(rules)):
        with open(os.path.join(rules, name), "rb") as rule:
            write("rule_text", name[:-len(".rule")], rule.read())
    write("rule_text", "bad-limit", b"rule = r\n[outline]\nwidth = 40 +\n")
    write("rule_text", "no-place", b"rule = r\n[name]\nheight = 4 .. 5\n")
    write("rule_text", "line-place", b"rule = r\n[n]\nplace = line 2\nscript = latin\nmeasure = inner\n")

    def image(width, height, dpi, ink):
        rows = bytearray()
        for y in range(height):
            for x in range(width):
                rows.append(ink(x + 0.5, y + 0.5))
        return struct.pack("<3H", width, height, dpi) + bytes(rows)

    def oval(width, height, border, x, y):
        a, b = width / 2, height / 2
        r = ((x - a) / a) ** 2 + ((y - b) / b) ** 2
        inner = ((x - a) / (a - border)) ** 2 + ((y - b) / (b - border)) ** 2
        return r <= 1 and inner >= 1

    import math

    def invoice(x, y):  # 40 x 30 mm at 150 dpi: 236 x 177
        if oval(236, 177, 6, x, y):
            return 255
        angle = math.atan2(x - 118, -(y - 88.5))
        depth = 1 - math.hypot((x - 118) / 112, (y - 88.5) / 82.5)
        if abs(angle) < 2.0 and 0.04 < depth < 0.27 and (angle * 10) % 2 < 1.2:
            return 255
        if abs(y - 88) < 10 and abs(x - 118) < 76 and x % 8 < 6:
            return 192
        if 112 < y < 136 and abs(x - 118) < 50 and x % 20 < 16:
            return 255
        return 0

    write("check_image", "invoice-like", image(236, 177, 150, invoice))
    write("check_image", "round-disc", image(120, 120, 100, lambda x, y: 255 if oval(120, 120, 5, x, y)
                                              or math.hypot(x - 60, y - 60) < 20 else 0))
    write("check_image", "broken-ring", image(120, 120, 100, lambda x, y: 255 if oval(120, 120, 5, x, y)
                                               and not (x > 60 and y > 60) else 0))


def api_seal_seeds(seals):
    """The UTF-8 interface: each preset as ink, RGBA, SVG and PDF (PNG or
    BMP after the images), one with an emblem of its own pixels, one with
    an odd description size."""
    star = 0xFFFFFFFF
    for name, seal in seals:
        body = struct.pack("<i", SHAPES[seal["shape"]])
        body += struct.pack("<20d", *[float(seal.get(k, 0)) for k in MEASUREMENTS])
        colour = {"red": 0xD01010, "blue": 0x1010D0}.get(seal.get("colour", "red"), 0)
        emblem = star if seal.get("emblem") == "star" else 0
        texts = b"".join(seal.get(k, "").encode("utf-8") + b"\0" for k in ("fontFace", "text1", "text2", "text3"))
        for flags, kind in ((0, "ink-png"), (2 | 8, "rgba-bmp"), (4, "svg"), (6, "pdf")):
            write("api_seal", "%s-%s" % (name, kind), bytes([flags]) + body + struct.pack("<3I", emblem, colour, 96) + texts)
        if emblem:
            pixels = bytes([200, 0, 0, 255] * 16 * 16)
            write("api_seal", name + "-own-emblem",
                  bytes([16]) + body + struct.pack("<3I", 1, colour, 96) + texts + bytes([16, 16]) + pixels)
    write("api_seal", "short-description", bytes([1]) + struct.pack("<H", 24) + struct.pack("<i", 1) +
          struct.pack("<20d", 30, 30, *([1] * 18)) + struct.pack("<3I", 0, 0, 96))


if __name__ == "__main__":
    main()
