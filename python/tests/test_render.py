"""Seals, rendering, images and their files."""

import io
import os
import struct
import zlib

import pytest

import kelvarion
from conftest import CODE, NAME, png_chunks
from kelvarion import Seal


def test_company_seal_renders_as_ink_and_rgba(company):
    assert company.width == 42 and company.emblem is kelvarion.STAR and company.text1 == NAME
    ink = kelvarion.render(company)
    assert (ink.width, ink.height, ink.stride, ink.format, ink.dpi, ink.colour) == (496, 496, 496, "ink", 300, 0xFF0000)
    assert set(ink.pixels) <= {0, 64, 128, 192, 255}
    assert ink.pixels[248 * 496 + 248] == 255  # the star's centre
    rgba = kelvarion.render(company, "rgba")
    assert rgba.stride == 4 * 496
    assert rgba.pixels[3::4] == ink.pixels and rgba.ink() == ink.ink() == ink.tobytes()
    assert set(rgba.pixels[0::4]) == {0xFF} and set(rgba.pixels[1::4]) == {0}


def test_pixels_are_a_read_only_view():
    image = kelvarion.render(Seal.company(NAME, CODE))
    with pytest.raises(TypeError):
        image.pixels[0] = 1
    with pytest.raises(AttributeError):
        image.width = 3
    view = image.pixels
    del image  # the view keeps the library's memory alive
    assert view[248 * 496 + 248] == 255


def test_keyword_arguments_are_the_fields():
    seal = Seal(shape="rectangle-one-line", text1="现金收讫", width=38, height=14, border_width=1,
                text1_char_width=7, text1_char_height=8, colour="#1020d0", dpi=200)
    image = kelvarion.render(seal)
    assert (image.width, image.height, image.colour) == (299, 110, 0x1020D0)
    assert sum(1 for v in image.pixels if v) > 1000
    # One spelling of each value: equal seals compare and hash equal.
    assert seal == seal.replace(colour=(0x10, 0x20, 0xD0), shape=4) and hash(seal) == hash(seal.replace())
    with pytest.raises(TypeError, match="border_width for borderWidth"):
        seal.replace(borderWidth=2)
    for name in ("border_width", "text3_arc_angle", "emblem", "dpi"):
        assert name in Seal.__doc__


def test_the_fields_added_to_the_description(company, tmp_path):
    numbered = company.replace(sequence="(1)", sequence_char_width=3, sequence_char_height=3, sequence_offset=12)
    assert kelvarion.render(numbered).pixels != kelvarion.render(company).pixels
    assert [text.text for text in kelvarion.layout(numbered).texts][-1] == 4
    light = company.replace(text1_weight=400, text3_face="黑体")
    assert kelvarion.render(light).pixels != kelvarion.render(company).pixels
    with pytest.raises(kelvarion.BadArgumentError, match="text1_weight: 5000 is not a weight"):
        kelvarion.render(company.replace(text1_weight=5000))
    with pytest.raises(kelvarion.BadArgumentError, match="sequence: the template store keeps"):
        kelvarion.Store(tmp_path / "seals.dat").save("numbered", numbered)
    assert not (tmp_path / "seals.dat").exists()


def test_presets_take_the_name_the_code_and_fields():
    contract = Seal.contract(NAME, CODE)
    assert (contract.text1, contract.text2, contract.text3) == (NAME, "合同专用章", CODE)
    invoice = Seal.invoice(NAME, "91110108MA01A2B3C4", colour="#0000ff")
    assert invoice.text2 == "91110108MA01A2B3C4" and invoice.emblem is None and invoice.face == "仿宋"
    assert invoice.colour == 0x0000FF
    assert invoice == Seal.preset("invoice", name=NAME, tax_number="91110108MA01A2B3C4", colour=0xFF)
    assert Seal.finance(NAME, CODE).text2 == "财务专用章"
    assert Seal.preset("company", name=NAME, code=CODE) == Seal.company(NAME, CODE)


@pytest.mark.filterwarnings("ignore::kelvarion.FontWarning")  # 仿宋 is not installed everywhere
def test_every_preset_by_name():
    listed = {preset.name: preset for preset in kelvarion.presets()}
    assert {"company", "contract", "finance", "invoice", "foreign-invested", "one-line", "personal-name"} <= set(listed)
    assert [field.name for field in listed["foreign-invested"].fields] == ["name", "english_name"]
    for preset in listed.values():
        assert preset.description
        seal = Seal.preset(preset.name, samples=True)
        image = kelvarion.render(seal)
        assert sum(1 for v in image.pixels if v) > 500, preset.name
        # The samples are those texts the seal draws.
        for field in preset.fields:
            if field.sample:
                drawn = seal.text1 + seal.text2 + seal.text3
                assert field.sample.replace(" ", "") in drawn.replace(" ", "") or field.name == "name", preset.name
    english = Seal.preset("foreign-invested", name="星河国际贸易有限公司", english_name="XINGHE TRADING CO. LTD.")
    assert english.text3 == "XINGHE TRADING CO. LTD."
    with pytest.raises(kelvarion.BadArgumentError, match='has no field "code"'):
        Seal.preset("one-line", code="1")
    with pytest.raises(kelvarion.BadArgumentError, match='no preset named "hexagon"'):
        Seal.preset("hexagon")


def test_png_and_bmp_files(tmp_path, company):
    image = kelvarion.render(company)
    png = image.to_png()
    chunks = png_chunks(png)
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (width, height, colour_type) == (496, 496, 3)  # palette
    assert chunks[b"PLTE"][:3] == b"\xff\x00\x00"
    assert chunks[b"tRNS"][0] == 0 and chunks[b"tRNS"][-1] == 255
    assert len(zlib.decompress(chunks[b"IDAT"])) == height * (1 + (width * depth + 7) // 8)
    assert image._repr_png_() == png == kelvarion.render_file(company)
    assert kelvarion.render(company, "rgba").to_png() == png
    bmp = image.to_bmp()
    assert bmp == kelvarion.render_file(company, "bmp")
    assert bmp[:2] == b"BM" and struct.unpack("<iiHH", bmp[18:30]) == (496, 496, 1, 8)

    # To paths (str, bytes, PathLike) and file objects, by extension or format=.
    image.save(tmp_path / "seal.png")
    image.save(str(tmp_path / "seal.bmp"))
    image.save(bytes(tmp_path / "plain"), format="png")
    assert (tmp_path / "seal.png").read_bytes() == png == (tmp_path / "plain").read_bytes()
    assert (tmp_path / "seal.bmp").read_bytes() == bmp
    buffer = io.BytesIO()
    image.save(buffer, "bmp")
    assert buffer.getvalue() == bmp
    with open(tmp_path / "named.png", "wb") as file:
        image.save(file)
    assert (tmp_path / "named.png").read_bytes() == png
    with pytest.raises(ValueError, match="file format"):
        image.save(tmp_path / "seal.gif")
    with pytest.raises(ValueError, match="file format"):
        image.save(io.BytesIO())
    with pytest.raises(kelvarion.StoreError, match="missing"):
        image.save(tmp_path / "missing" / "seal.png")
    # A file of two names gets the new image under the name saved to, and
    # says so; the other name keeps the old one.
    os.link(tmp_path / "seal.png", tmp_path / "other-name.png")
    with pytest.warns(kelvarion.KelvarionWarning, match="seal.png"):
        image.save(tmp_path / "seal.png", "bmp")
    assert (tmp_path / "seal.png").read_bytes() == bmp and (tmp_path / "other-name.png").read_bytes() == png


def test_image_from_pixels_of_ones_own(company):
    ink = kelvarion.render(company)
    again = kelvarion.Image.frombuffer(ink.tobytes(), 496, 496, colour=0xFF0000)
    assert again.to_png() == ink.to_png()
    # Rows further apart than a row: the stride says so.
    padded = b"".join(ink.pixels[y * 496:(y + 1) * 496].tobytes() + b"\x07" * 4 for y in range(496))
    assert kelvarion.Image.frombuffer(padded, 496, 496, stride=500).to_png() == ink.to_png()
    with pytest.raises(TypeError, match="Image.frombuffer"):
        kelvarion.Image(20000, 20000, 20000, "ink", 0xFF0000, 300, b"x")
    with pytest.raises(ValueError, match="data: 1 bytes"):
        kelvarion.Image.frombuffer(b"x", 1000, 1000)
    with pytest.raises(ValueError, match="at most 1 GiB"):
        kelvarion.Image.frombuffer(b"x", 20000, 20000, "rgba")


def test_failures_raise_with_the_librarys_message(company):
    with pytest.raises(kelvarion.BadArgumentError, match="dpi: 0"):
        kelvarion.render(company.replace(dpi=0))
    with pytest.raises(kelvarion.BadArgumentError, match="border_width: nan"):
        kelvarion.render(company.replace(border_width=float("nan")))
    with pytest.raises(kelvarion.SizeLimitError, match="1 GiB"):
        kelvarion.render(company.replace(width=3000, height=3000, dpi=1200))
    with pytest.raises(kelvarion.SizeLimitError, match="text1: 300 UTF-16 units"):
        kelvarion.render(company.replace(text1="字" * 300))
    with pytest.raises(kelvarion.FontNotFoundError, match="U\\+10FFFD"):
        kelvarion.render(company.replace(text3="\U0010fffd"))
    with pytest.raises(kelvarion.BadArgumentError, match="shape: 9 is not a shape"):
        kelvarion.render(company.replace(shape=9))
    with pytest.raises(kelvarion.KelvarionError) as raised:
        kelvarion.render_file(company.replace(text2_offset=float("inf")))
    assert raised.value.status == 1 and raised.value.message.startswith("text2_offset: inf")


def test_a_character_beyond_gbk_draws(company):
    seal = company.replace(face="黑体", text1="𠮷")
    with_it = kelvarion.render(seal)
    without = kelvarion.render(seal.replace(text1=""))
    assert sum(1 for v in with_it.pixels if v) > sum(1 for v in without.pixels if v) + 500


def test_documents_are_svg_and_pdf(company):
    svg = kelvarion.render_document(company, "svg")
    assert b"<svg" in svg[:200] and b"mm" in svg[:400]
    assert kelvarion.render_document(company, "pdf").startswith(b"%PDF-")
    with pytest.raises(ValueError, match="'eps' is not one of"):
        kelvarion.render_document(company, "eps")


def test_to_pil(company):
    PIL = pytest.importorskip("PIL.Image")
    picture = kelvarion.render(company).to_pil()
    assert picture.mode == "RGBA" and picture.size == (496, 496)
    assert picture.getpixel((248, 248)) == (255, 0, 0, 255) and picture.getpixel((0, 0)) == (255, 0, 0, 0)
    assert kelvarion.render(company, "rgba").to_pil().tobytes() == picture.tobytes()
    emblem = kelvarion.Emblem.from_pil(PIL.new("RGB", (8, 8), "black"))
    assert emblem.width == 8 and emblem.rgba[:4] == b"\x00\x00\x00\xff"


def test_to_numpy(company):
    numpy = pytest.importorskip("numpy")
    ink = kelvarion.render(company)
    view = ink.to_numpy()
    assert view.shape == (496, 496) and view.dtype == numpy.uint8 and view[248, 248] == 255
    assert not view.flags.writeable
    own = ink.to_numpy(copy=True)
    own[248, 248] = 0  # an array of one's own, the image unchanged
    assert own.flags.writeable and ink.pixels[248 * 496 + 248] == 255
    rgba = kelvarion.render(company, "rgba").to_numpy()
    assert rgba.shape == (496, 496, 4) and (rgba[..., 3] == view).all()


def test_version_and_names():
    assert kelvarion.__version__.count(".") == 2
    for name in kelvarion.__all__:
        assert hasattr(kelvarion, name), name
    assert "Seal" in kelvarion.__all__ and "render_file" in kelvarion.__all__
