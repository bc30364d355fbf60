"""Stamping PDF, PNG and JPEG documents, and where a seal puts its texts."""

import io
import os
import shutil
import subprocess
import sys
import textwrap

import pytest

import kelvarion
from conftest import CODE, NAME
from kelvarion import Seal, Signature

PAGE = Seal(shape="rectangle-one-line", text1="页", width=100, height=100, border_width=1, text1_char_width=10,
            text1_char_height=10, colour=0x000000)
RED = Seal.company(NAME, CODE)  # #FF0000


@pytest.fixture(scope="module")
def pdf():
    return kelvarion.render_document(PAGE, "pdf")


@pytest.fixture(scope="module")
def png():
    return kelvarion.render_file(PAGE)


def ink_at(document, x, y):
    from PIL import Image as PilImage

    with PilImage.open(io.BytesIO(document)) as picture:
        return picture.convert("RGBA").getpixel((x, y))


def test_a_pdf_is_stamped_as_an_incremental_update(pdf, tmp_path):
    stamped = kelvarion.stamp(pdf, RED, x=50, y=60)
    assert stamped.startswith(pdf) and len(stamped) > len(pdf) + 1000
    if shutil.which("qpdf"):
        path = tmp_path / "stamped.pdf"
        path.write_bytes(stamped)
        check = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
        assert check.returncode == 0, check.stdout + check.stderr
    # From and to paths and file objects, and over the input itself (which
    # is replaced whole): the same update (whose /ID differs: it is made
    # from the time and the input's name).
    source = tmp_path / "in.pdf"
    source.write_bytes(pdf)
    assert kelvarion.stamp(source, RED, tmp_path / "out.pdf", x=50, y=60) is None
    written = io.BytesIO()
    with open(source, "rb") as file:
        kelvarion.stamp(file, RED, written, x=50, y=60)
    kelvarion.stamp(str(source), RED, str(source), x=50, y=60)
    for again in ((tmp_path / "out.pdf").read_bytes(), written.getvalue(), source.read_bytes()):
        assert again.startswith(pdf) and again[len(pdf):len(pdf) + 2000] == stamped[len(pdf):len(pdf) + 2000]


def test_an_image_gets_the_seal_at_its_place_and_size(png):
    stamped = kelvarion.stamp(png, RED, x=30, y=30)  # 70 mm from the top left of a 100 mm page
    assert stamped[:8] == b"\x89PNG\r\n\x1a\n"
    at = int(70 / 25.4 * 300)
    assert ink_at(stamped, at, at)[:3] == (255, 0, 0)  # the star's centre
    assert ink_at(png, at, at)[3] == 0
    # A JPEG, through Pillow, and a signature from the top left.
    from PIL import Image as PilImage

    buffer = io.BytesIO()
    PilImage.new("RGB", (1181, 1181), "white").save(buffer, "JPEG", dpi=(300, 300))
    signature = Signature(400, 150, [(10, 75, 390, 75, 9)], colour="#000080")
    signed = kelvarion.stamp(buffer.getvalue(), signature, corner="top-left", x=20, y=10)
    red, green, blue = ink_at(signed, int(20 / 25.4 * 300), int(10 / 25.4 * 300))[:3]
    assert blue > 80 and red < 60 and green < 60
    # Encoded anew at a quality asked for: coarser, smaller.
    assert len(kelvarion.stamp(buffer.getvalue(), signature, quality=20)) < len(signed)


def test_a_failed_stamp_writes_nothing(pdf, tmp_path):
    source = tmp_path / "in.pdf"
    source.write_bytes(pdf)
    output = tmp_path / "out.pdf"
    failures = [
        (b"hello", {}, kelvarion.BadDocumentError, "input: the document is not a PDF, PNG, JPEG, TIFF or BMP file"),
        (source, {"pages": 5}, kelvarion.BadArgumentError, "pages: page 5 is out of range"),
        (source, {"pages": "1-2", "across": True}, kelvarion.BadArgumentError, "pages"),
        (source, {"x": float("nan")}, kelvarion.BadArgumentError, "x: "),
        (source, {"opacity": 2}, kelvarion.BadArgumentError, "opacity"),
        (source, {"rotation": 400}, kelvarion.BadArgumentError, "rotation"),
        (tmp_path / "missing.pdf", {}, kelvarion.StoreError, "missing.pdf"),
    ]
    for document, options, exception, message in failures:
        with pytest.raises(exception, match=message):
            kelvarion.stamp(document, RED, output, **options)
        assert not output.exists()
    assert source.read_bytes() == pdf


def test_stamping_without_its_module_says_so(tmp_path):
    # The package and the library alone, without the module beside it.
    package = tmp_path / "kelvarion"
    package.mkdir()
    source = os.path.dirname(kelvarion.__file__)
    for name in os.listdir(source):
        if name.endswith(".py"):
            shutil.copy(os.path.join(source, name), package)
    shutil.copy(os.path.realpath(kelvarion._native.library().path), package / "libkelvarion.so.0")
    program = textwrap.dedent("""
        import kelvarion
        page = kelvarion.render_file(kelvarion.Seal.company("北京", "1"))
        try:
            kelvarion.stamp(page, kelvarion.Seal.company("北京", "1"))
        except kelvarion.UnavailableError as error:
            print("unavailable:", error)
    """)
    environment = dict(os.environ, PYTHONPATH=str(tmp_path))
    environment.pop("KELVARION_LIBRARY", None)
    run = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, env=environment,
                         cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("unavailable:") and "kelvarion-document.so" in run.stdout


def test_the_layout_is_where_the_characters_are_drawn():
    seal = Seal.company(NAME, CODE)
    layout = kelvarion.layout(seal)
    assert (layout.width, layout.height, layout.outline) == (496, 496, "ellipse")
    assert layout.centre == (248, 248) and layout.radii == (248, 248) and layout.border > 0
    x, y, side = layout.emblem
    assert abs(x + side / 2 - 248) < 1 and abs(y + side / 2 - 248) < 1
    by_text = {text.text: text for text in layout.texts}
    assert "".join(c.character for c in by_text[1].characters) == NAME and by_text[1].path == "arc"
    assert by_text[1].characters[5].y < 100  # the middle of the upper arc
    assert "".join(c.character for c in by_text[3].characters) == CODE
    image = kelvarion.render(seal)
    for character in by_text[1].characters:
        assert 0 <= character.x < 496 and 0 <= character.y < 496
        # Ink where the character is drawn.
        around = [image.pixels[(int(character.y) + dy) * 496 + int(character.x) + dx]
                  for dy in range(-8, 9) for dx in range(-8, 9)]
        assert max(around) == 255, character
    rectangle = kelvarion.layout(PAGE)
    assert rectangle.outline == "polygon" and len(rectangle.corners) == 4 and rectangle.emblem is None
