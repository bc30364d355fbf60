"""The Python package over the UTF-8 interface."""

import concurrent.futures
import os
import struct
import subprocess
import sys
import threading
import zlib

import pytest

import kelvarion
from kelvarion import Seal

NAME = "北京星河科技有限公司"
CODE = "1101080123456"


def png_chunks(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    chunks, offset = {}, 8
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        chunks.setdefault(kind, b"")
        chunks[kind] += data[offset + 8:offset + 8 + length]
        offset += 12 + length
    return chunks


def test_company_seal_renders_as_ink_and_rgba():
    seal = Seal.company(NAME, CODE)
    assert seal.width == 42 and seal.emblem is kelvarion.STAR and seal.text1 == NAME
    ink = kelvarion.render(seal)
    assert (ink.width, ink.height, ink.stride, ink.format, ink.dpi) == (496, 496, 496, "ink", 300)
    assert ink.colour == 0xFF0000
    assert set(ink.pixels) <= {0, 64, 128, 192, 255}
    assert ink.pixels[248 * 496 + 248] == 255  # the star's centre
    rgba = kelvarion.render(seal, "rgba")
    assert rgba.stride == 4 * 496
    assert rgba.pixels[3::4] == ink.pixels
    assert set(rgba.pixels[0::4]) == {0xFF} and set(rgba.pixels[1::4]) == {0}


def test_keyword_arguments_are_the_fields():
    seal = Seal(shape="rectangle-one-line", text1="现金收讫", width=38, height=14, borderWidth=1,
                text1CharWidth=7, text1CharHeight=8, colour="#1020d0", dpi=200)
    image = kelvarion.render(seal)
    assert (image.width, image.height) == (299, 110)
    assert image.colour == 0x1020D0
    assert sum(1 for v in image.pixels if v) > 1000


def test_presets_take_the_name_and_the_code():
    contract = Seal.contract(NAME, CODE)
    assert (contract.text1, contract.text2, contract.text3) == (NAME, "合同专用章", CODE)
    invoice = Seal.invoice(NAME, "91110108MA01A2B3C4")
    assert invoice.text2 == "91110108MA01A2B3C4" and invoice.emblem is None and invoice.face == "仿宋"
    assert Seal.finance(NAME, CODE).text2 == "财务专用章"


def test_png_and_bmp_files(tmp_path):
    image = kelvarion.render(Seal.company(NAME, CODE))
    png = image.to_png()
    chunks = png_chunks(png)
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (width, height, colour_type) == (496, 496, 3)  # palette
    assert chunks[b"PLTE"][:3] == b"\xff\x00\x00"
    assert chunks[b"tRNS"][0] == 0 and chunks[b"tRNS"][-1] == 255
    assert len(zlib.decompress(chunks[b"IDAT"])) == height * (1 + (width * depth + 7) // 8)
    image.save(tmp_path / "seal.png")
    image.save(tmp_path / "seal.bmp")
    assert (tmp_path / "seal.png").read_bytes() == png
    bmp = (tmp_path / "seal.bmp").read_bytes()
    assert bmp[:2] == b"BM" and struct.unpack("<iiHH", bmp[18:30]) == (496, 496, 1, 8)
    with pytest.raises(ValueError):
        image.save(tmp_path / "seal.gif")


def test_failures_raise_with_the_librarys_message():
    seal = Seal.company(NAME, CODE)
    with pytest.raises(kelvarion.BadArgumentError, match="dpi: 0"):
        kelvarion.render(seal.replace(dpi=0))
    with pytest.raises(kelvarion.BadArgumentError, match="borderWidth: nan"):
        kelvarion.render(seal.replace(borderWidth=float("nan")))
    with pytest.raises(kelvarion.SizeLimitError, match="1 GiB"):
        kelvarion.render(seal.replace(width=3000, height=3000, dpi=1200))
    with pytest.raises(kelvarion.SizeLimitError, match="text1: 300 UTF-16 units"):
        kelvarion.render(seal.replace(text1="字" * 300))
    with pytest.raises(kelvarion.FontNotFoundError, match="U\\+10FFFD"):
        kelvarion.render(seal.replace(text3="\U0010fffd"))
    with pytest.raises(kelvarion.BadArgumentError, match="shape"):
        kelvarion.render(seal.replace(shape="hexagon"))
    try:
        kelvarion.render(seal.replace(text2Offset=float("inf")))
    except kelvarion.KelvarionError as error:
        assert error.status == 1 and "text2Offset" in error.message
    else:
        pytest.fail("an infinite offset rendered")


def test_a_character_beyond_gbk_draws():
    seal = Seal.company(NAME, CODE).replace(face="黑体", text1="𠮷")
    with_it = kelvarion.render(seal)
    without = kelvarion.render(seal.replace(text1=""))
    assert sum(1 for v in with_it.pixels if v) > sum(1 for v in without.pixels if v) + 500


def test_picture_emblems_are_registered_on_each_context():
    side = 40
    rgba = bytearray(side * side * 4)  # transparent paper
    for y in range(10, 30):
        for x in range(10, 30):
            rgba[(y * side + x) * 4:(y * side + x) * 4 + 4] = b"\x00\x00\x00\xff"
    square = kelvarion.Emblem(side, side, bytes(rgba))
    seal = Seal.company(NAME, CODE).replace(emblem=square)
    image = kelvarion.render(seal)
    centre = image.pixels[248 * 496 + 248]
    corner = image.pixels[(248 - 70) * 496 + 248 - 70]  # inside the square, on paper
    assert centre == 255 and corner == 0
    other = kelvarion.Context()
    assert other.render(seal).pixels == image.pixels
    other.close()
    with pytest.raises(ValueError):
        kelvarion.Emblem(2, 2, b"short")


def test_threads_render_at_once_as_alone():
    names = ["北京星河科技有限公司", "上海云帆贸易有限公司", "广州南海食品有限公司", "深圳鹏程电子有限公司",
             "杭州西湖茶叶有限公司", "成都蜀锦丝绸有限公司", "武汉长江航运有限公司", "南京金陵建筑有限公司"]
    seals = [Seal.company(name, CODE) for name in names]
    alone = [kelvarion.render(seal).pixels for seal in seals]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        results = list(pool.map(lambda i: kelvarion.render(seals[i % 8]).pixels, range(64)))
    assert all(result == alone[i % 8] for i, result in enumerate(results))


def test_rendering_lets_other_python_threads_run():
    # While one thread renders, another counts: with the GIL held for the
    # whole foreign call the counter would stall.
    seal = Seal.company(NAME, CODE).replace(dpi=1200)
    counted = []
    done = threading.Event()

    def count():
        n = 0
        while not done.is_set():
            n += 1
        counted.append(n)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        kelvarion.render(seal)
    finally:
        done.set()
        counter.join()
    assert counted[0] > 1000


def test_store_saves_finds_loads_lists_and_deletes(tmp_path):
    store = kelvarion.Store(tmp_path / "seals.dat")
    assert store.list() == [] and "公章" not in store
    company = Seal.company("𠮷野家餐饮有限公司", CODE).replace(face="黑体", colour="#d01010")
    store.save("公章", company)
    store.save("发票章", Seal.invoice(NAME, "91110108MA01A2B3C4"))
    assert store.find("发票章") == 1 and "公章" in store
    loaded = store.load("公章")
    assert loaded.name == "公章" and loaded.index == 0
    assert loaded.seal == company
    assert loaded.preview.width == 64 and loaded.preview.pixels[32 * 64 + 32] > 100
    assert [t.name for t in store] == ["公章", "发票章"]
    store.delete("公章")
    assert [t.name for t in store.list()] == ["发票章"] and store.find("发票章") == 0
    with pytest.raises(kelvarion.TemplateNotFoundError, match="公章"):
        store.load("公章")
    with pytest.raises(kelvarion.BadArgumentError, match="name"):
        store.save("", company)
    store.rename("发票章", "发票专用章")
    assert [t.name for t in store] == ["发票专用章"]


def test_documents_are_svg_and_pdf():
    seal = Seal.company(NAME, CODE)
    svg = kelvarion.render_document(seal, "svg")
    assert b"<svg" in svg[:200] and b"mm" in svg[:400]
    assert kelvarion.render_document(seal, "pdf").startswith(b"%PDF-")
    with pytest.raises(ValueError):
        kelvarion.render_document(seal, "eps")


@pytest.mark.skipif(pytest.importorskip is None, reason="")
def test_to_pil():
    PIL = pytest.importorskip("PIL.Image")
    image = kelvarion.render(Seal.company(NAME, CODE))
    picture = image.to_pil()
    assert picture.mode == "RGBA" and picture.size == (496, 496)
    assert picture.getpixel((248, 248)) == (255, 0, 0, 255)
    assert picture.getpixel((0, 0)) == (255, 0, 0, 0)
    rgba = kelvarion.render(Seal.company(NAME, CODE), "rgba").to_pil()
    assert rgba.tobytes() == picture.tobytes()
    emblem = kelvarion.Emblem.from_pil(PIL.new("RGB", (8, 8), "black"))
    assert emblem.width == 8 and emblem.rgba[:4] == b"\x00\x00\x00\xff"


def test_to_numpy():
    numpy = pytest.importorskip("numpy")
    ink = kelvarion.render(Seal.company(NAME, CODE))
    array = ink.to_numpy()
    assert array.shape == (496, 496) and array.dtype == numpy.uint8 and array[248, 248] == 255
    rgba = kelvarion.render(Seal.company(NAME, CODE), "rgba").to_numpy()
    assert rgba.shape == (496, 496, 4) and (rgba[..., 3] == array).all()


def test_pip_installs_the_package_offline(tmp_path):
    # Against the library as it is installed: the package brings no binary.
    package = os.path.join(os.path.dirname(__file__), "..")
    target = tmp_path / "site"
    result = subprocess.run(
        [sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps",
         "--quiet", "--target", str(target), package],
        capture_output=True, text=True, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    check = ("import kelvarion, sys; assert kelvarion.__file__.startswith(sys.argv[1]), kelvarion.__file__; "
             "print(kelvarion.render(kelvarion.Seal.company('北京星河科技有限公司', '1')).width)")
    env = dict(os.environ, PYTHONPATH=str(target))
    run = subprocess.run([sys.executable, "-c", check, str(target)], capture_output=True, text=True, env=env,
                         cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "496"
