"""Hostile calls: wrong types, values out of range, sizes past the limits,
texts that cannot be encoded, closed contexts and files that are not
stores. Each raises its typed exception with a message naming what is
wrong; none crashes the interpreter or changes a file."""

import decimal
import io
import os
import tempfile

import pytest

import kelvarion
from conftest import CODE, NAME
from kelvarion import Emblem, Image, Seal, Signature

COMPANY = Seal.company(NAME, CODE)
PIXEL = b"\x00\x00\x00\xff"
PNG_PAGE = kelvarion.render_file(Seal(shape="rectangle-one-line", text1="页", width=60, height=60, border_width=1,
                                      text1_char_width=10, text1_char_height=10))


def verify_file_of(content):
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "document.pdf")
        with open(path, "wb") as file:
            file.write(content)
        return kelvarion.signing.verify(path)


class Reader:
    """A file-like object whose read() gives text."""

    def __init__(self, text):
        self.text = text

    def read(self):
        return self.text


def seal(**fields):
    return lambda: COMPANY.replace(**fields)


def render(**fields):
    return lambda: kelvarion.render(COMPANY.replace(**fields))


def frombuffer(data=b"\0" * 16, width=4, height=4, **rest):
    return lambda: Image.frombuffer(data, width, height, **rest)


# (what, call, exception, message)
CALLS = [
    # Integers and enums, checked before ctypes would truncate or take them.
    ("dpi as text", seal(dpi="300"), TypeError, "dpi: expected an integer, not str"),
    ("dpi as float", seal(dpi=300.0), TypeError, "dpi: expected an integer, not float"),
    ("dpi as bool", seal(dpi=True), TypeError, "dpi: expected an integer, not bool"),
    ("dpi as None", seal(dpi=None), TypeError, "dpi: expected an integer"),
    ("dpi negative", seal(dpi=-1), ValueError, r"dpi: -1 is out of range \(0 to 4294967295\)"),
    ("dpi past 32 bits", seal(dpi=2 ** 32 + 300), ValueError, "dpi: 4294967596 is out of range"),
    ("dpi past 64 bits", seal(dpi=2 ** 64), ValueError, "dpi: 18446744073709551616 is out of range"),
    ("dpi zero", render(dpi=0), kelvarion.BadArgumentError, "dpi: 0; at least 1 dot per inch"),
    ("shape as bool", seal(shape=True), TypeError, "shape: expected an integer, not bool"),
    ("shape as float", seal(shape=1.0), TypeError, "shape: expected an integer, not float"),
    ("shape as None", seal(shape=None), TypeError, "shape: expected an integer, not NoneType"),
    ("shape unknown", seal(shape="hexagon"), ValueError, "shape: 'hexagon' is not one of 'round'"),
    ("shape past 32 bits", seal(shape=2 ** 31), ValueError, "shape: 2147483648 is out of range"),
    ("shape code 0", render(shape=0), kelvarion.BadArgumentError, "shape: 0 is not a shape"),
    ("shape code 8", render(shape=8), kelvarion.BadArgumentError, "shape: 8 is not a shape"),
    ("colour as float", seal(colour=1.9), TypeError, "colour: expected 0xRRGGBB"),
    ("colour as bool", seal(colour=True), TypeError, "colour: expected 0xRRGGBB"),
    ("colour as None", seal(colour=None), TypeError, "colour: expected 0xRRGGBB"),
    ("colour negative", seal(colour=-1), ValueError, "colour: -1 is out of range"),
    ("colour past 24 bits", seal(colour=0x1000000), ValueError, "colour: 16777216 is out of range"),
    ("colour of five digits", seal(colour="#12345"), ValueError, "colour: '#12345' is not #RRGGBB"),
    ("colour by name", seal(colour="red"), ValueError, "colour: 'red' is not #RRGGBB"),
    ("colour not hex", seal(colour="#12345g"), ValueError, "is not #RRGGBB"),
    ("colour of two parts", seal(colour=(1, 2)), ValueError, r"colour: \(1, 2\) is not \(red, green, blue\)"),
    ("colour part past 255", seal(colour=(256, 0, 0)), ValueError, "colour: 256 is out of range"),
    ("colour part as float", seal(colour=(1.0, 2, 3)), TypeError, "colour: expected an integer, not float"),
    # Measurements.
    ("width as text", seal(width="42"), TypeError, "width: expected a number, not str"),
    ("width as None", seal(width=None), TypeError, "width: expected a number, not NoneType"),
    ("width as bool", seal(width=True), TypeError, "width: expected a number, not bool"),
    ("width as complex", seal(width=1j), TypeError, "width: expected a number, not complex"),
    ("width as Decimal", seal(width=decimal.Decimal(1)), TypeError, "width: expected a number, not Decimal"),
    ("width past a double", seal(width=10 ** 400), ValueError, "width: .* is too large for a double"),
    ("width negative", render(width=-1), kelvarion.BadArgumentError, "width: -1 mm; a size is not negative"),
    ("width zero", render(width=0), kelvarion.BadArgumentError, "width: 0 mm is less than one pixel"),
    ("width huge", render(width=1e12), kelvarion.BadArgumentError, "width: 1e\\+12 mm is too large at 300 dpi"),
    ("border nan", render(border_width=float("nan")), kelvarion.BadArgumentError, "border_width: nan"),
    ("offset infinite", render(text1_offset=float("-inf")), kelvarion.BadArgumentError, "text1_offset: -inf"),
    ("arc past a turn", render(text1_arc_angle=361), kelvarion.BadArgumentError,
     "text1_arc_angle: 361 degrees is beyond a full turn"),
    ("image past 1 GiB", render(width=3000, height=3000, dpi=1200), kelvarion.SizeLimitError, "1 GiB"),
    # Texts and their encodings.
    ("text as bytes", seal(text1=b"abc"), TypeError, "text1: expected a str, not bytes"),
    ("text as None", seal(text2=None), TypeError, "text2: expected a str, not NoneType"),
    ("text as int", seal(text3=7), TypeError, "text3: expected a str, not int"),
    ("face as None", seal(face=None), TypeError, "face: expected a str, not NoneType"),
    ("text with a lone surrogate", render(text1="公\ud800司"), ValueError, "text1: the character U\\+D800 at 1"),
    ("text with a zero", render(text2="a\0b"), ValueError, "text2: holds the character U\\+0000 at 1"),
    ("text too long", render(text1="字" * 300), kelvarion.SizeLimitError, "text1: 300 UTF-16 units long"),
    ("text far too long", render(text3="x" * 100000), kelvarion.SizeLimitError, "text3: 100000 UTF-16 units"),
    ("face too long", render(face="F" * 40), kelvarion.SizeLimitError, "face: 40 UTF-16 units long"),
    ("character no font has", render(text3="\U0010fffd"), kelvarion.FontNotFoundError, "U\\+10FFFD"),
    ("weight as float", seal(text1_weight=700.0), TypeError, "text1_weight: expected an integer, not float"),
    ("weight past 32 bits", seal(text2_weight=2 ** 40), ValueError, "text2_weight: 1099511627776 is out of range"),
    ("weight negative", render(text3_weight=-1), kelvarion.BadArgumentError, "text3_weight: -1 is not a weight"),
    ("face for a text as bytes", seal(text1_face=b"x"), TypeError, "text1_face: expected a str, not bytes"),
    ("sequence as None", seal(sequence=None), TypeError, "sequence: expected a str, not NoneType"),
    ("sequence too long", render(sequence="1" * 300), kelvarion.SizeLimitError, "sequence: 300"),
    ("inner border negative", render(inner_border_width=-2), kelvarion.BadArgumentError, "inner_border_width"),
    # Descriptions as a whole.
    ("positional fields", lambda: Seal("round"), TypeError, "positional"),
    ("an unknown field", lambda: Seal(colour_name="red"), TypeError, "colour_name"),
    ("a camelCase field", seal(borderWidth=1), TypeError, "border_width for borderWidth"),
    ("emblem as text", seal(emblem="star"), TypeError, "emblem: expected an Emblem, STAR or None, not str"),
    ("emblem as number", seal(emblem=1), TypeError, "emblem: expected an Emblem"),
    ("preset unknown", lambda: Seal.preset("hexagon"), kelvarion.BadArgumentError, 'no preset named "hexagon"'),
    ("preset field unknown", lambda: Seal.preset("company", motto="x"), kelvarion.BadArgumentError,
     'the preset "company" has no field "motto"'),
    ("preset field as int", lambda: Seal.preset("company", name=1), TypeError, "name: expected a str, not int"),
    ("preset samples as text", lambda: Seal.preset("company", samples="yes"), TypeError, "samples: expected a bool"),
    ("preset as None", lambda: Seal.preset(None), TypeError, "preset: expected a str"),
    ("name as int", lambda: Seal.company(123, CODE), TypeError, "name: expected a str, not int"),
    ("code as None", lambda: Seal.company(NAME, None), TypeError, "code: expected a str, not NoneType"),
    ("name with a zero", lambda: Seal.company("a\0b", CODE), ValueError, "name: holds the character U\\+0000"),
    # Rendering calls.
    ("seal as None", lambda: kelvarion.render(None), TypeError, "seal: expected a Seal, not NoneType"),
    ("seal as dict", lambda: kelvarion.render_file({"dpi": 300}), TypeError, "seal: expected a Seal, not dict"),
    ("format png to render", lambda: kelvarion.render(COMPANY, "png"), ValueError, "format: 'png' is not one of"),
    ("format as int", lambda: kelvarion.render(COMPANY, 1), TypeError, "format: expected one of"),
    ("file format gif", lambda: kelvarion.render_file(COMPANY, "gif"), ValueError, "format: 'gif' is not one of"),
    ("document format eps", lambda: kelvarion.render_document(COMPANY, "eps"), ValueError, "'eps' is not one of"),
    # Emblems.
    ("emblem of no width", lambda: Emblem(0, 1, b""), ValueError, r"width: 0 is out of range \(1 to"),
    ("emblem negative", lambda: Emblem(1, -1, b""), ValueError, "height: -1 is out of range"),
    ("emblem width float", lambda: Emblem(1.5, 1, PIXEL), TypeError, "width: expected an integer, not float"),
    ("emblem pixels as text", lambda: Emblem(1, 1, "abcd"), TypeError, "rgba: expected bytes"),
    ("emblem pixels as None", lambda: Emblem(1, 1, None), TypeError, "rgba: expected bytes"),
    ("emblem pixels short", lambda: Emblem(2, 2, PIXEL * 3), ValueError, "rgba: 12 bytes; 2 x 2 pixels need 16"),
    ("emblem past 31 bits", lambda: Emblem(2 ** 31, 1, b""), ValueError, "width: 2147483648 is out of range"),
    ("emblem past 1 GiB", lambda: Emblem(20000, 20000, b""), ValueError, "at most 1 GiB"),
    # Images of one's own.
    ("the image constructor", lambda: Image(20000, 20000, 20000, "ink", 0xFF0000, 300, b"x"), TypeError,
     "Image.frombuffer"),
    ("image pixels short", frombuffer(b"x", 1000, 1000), ValueError, "data: 1 bytes; 1000 rows of 1000 bytes"),
    ("image rgba short", frombuffer(b"\0" * 16, 4, 4, format="rgba"), ValueError, "data: 16 bytes; 4 rows of 16"),
    ("image stride short", frombuffer(stride=3), ValueError, "stride: 3 is out of range"),
    ("image huge", frombuffer(b"x", 20000, 20000, format="rgba"), ValueError, "at most 1 GiB"),
    ("image of no height", frombuffer(height=0), ValueError, "height: 0 is out of range"),
    ("image format cmyk", frombuffer(format="cmyk"), ValueError, "format: 'cmyk' is not one of"),
    ("image pixels as list", frombuffer([0] * 16), TypeError, "data: expected bytes"),
    ("image dpi negative", frombuffer(dpi=-5), ValueError, "dpi: -5 is out of range"),
    ("image colour bad", frombuffer(colour="#zzzzzz"), ValueError, "is not #RRGGBB"),
    ("encode as jpeg", lambda: kelvarion.render(COMPANY).encode("jpeg"), ValueError, "'jpeg' is not one of"),
    ("save to a number", lambda: kelvarion.render(COMPANY).save(12, "png"), TypeError, "fp: expected a path"),
    ("save without a format", lambda: kelvarion.render(COMPANY).save("seal"), ValueError, "file format"),
    ("save with a zero in the path", lambda: kelvarion.render(COMPANY).save("se\0al.png"), ValueError,
     "a path holding a zero byte"),
    ("save to a directory", lambda: kelvarion.render(COMPANY).save(os.getcwd() + "/", "png"), kelvarion.StoreError,
     "it is a directory"),
    # Signatures and stamps.
    ("signature of no width", lambda: Signature(0, 10, []), ValueError, "width: 0 is out of range"),
    ("signature segments as text", lambda: Signature(10, 10, "abc"), TypeError, "segments: expected a sequence"),
    ("signature segment of four", lambda: Signature(10, 10, [(1, 2, 3, 4)]), ValueError,
     r"segments\[0\]: \(1, 2, 3, 4\) is not"),
    ("signature segment of floats", lambda: Signature(10, 10, [(1, 2, 3, 4, 1.5)]), TypeError,
     r"segments\[0\]: expected an integer, not float"),
    ("signature segment past 32 bits", lambda: Signature(10, 10, [(2 ** 31, 0, 0, 0, 1)]), ValueError,
     r"segments\[0\]: 2147483648 is out of range"),
    ("signature segment far out", lambda: kelvarion.render(Signature(10, 10, [(2 ** 31 - 1, 0, 0, 0, 1)])),
     kelvarion.BadArgumentError, r"segments\[0\]"),
    ("signature image huge", lambda: kelvarion.render(Signature(2000000, 1, [])), kelvarion.SizeLimitError, ""),
    ("stroke point of three", lambda: Signature.from_strokes(10, 10, [[(1, 2, 3)]]), ValueError,
     r"strokes\[0\]\[0\]: \(1, 2, 3\) is not \(x, y\)"),
    ("stroke as a number", lambda: Signature.from_strokes(10, 10, [5]), TypeError, r"strokes\[0\]: expected"),
    ("stroke pen negative", lambda: Signature.from_strokes(10, 10, [], pen=-1), ValueError, "pen: -1 is out"),
    ("fonts of a number", lambda: kelvarion.fonts([3]), TypeError, "faces: expected a str"),
    ("signature dpi zero", lambda: Signature(10, 10, [], dpi=0), ValueError, "dpi: 0 is out of range"),
    ("signature image past 1 GiB", lambda: kelvarion.stamp(PNG_PAGE, Signature(40000, 40000, [])),
     kelvarion.SizeLimitError, "1 GiB"),
    ("stamp a number", lambda: kelvarion.stamp(12, COMPANY), TypeError, "document: expected a path"),
    ("stamp with an image", lambda: kelvarion.stamp(PNG_PAGE, kelvarion.render(COMPANY)), TypeError,
     "mark: expected a Seal or a Signature, not Image"),
    ("stamp not a document", lambda: kelvarion.stamp(b"GIF89a", COMPANY), kelvarion.BadDocumentError,
     "not a PDF, PNG, JPEG, TIFF or BMP"),
    ("stamp an empty document", lambda: kelvarion.stamp(b"", COMPANY), kelvarion.BadDocumentError, "input"),
    ("stamp a PNG cut short", lambda: kelvarion.stamp(PNG_PAGE[:100], COMPANY), kelvarion.BadDocumentError,
     "PNG"),
    ("stamp corner unknown", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, corner="middle"), ValueError,
     "corner: 'middle' is not one of"),
    ("stamp pages as float", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, pages=1.0), TypeError, "pages: expected"),
    ("stamp pages zero", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, pages=[0]), ValueError,
     "pages: 0 is no page"),
    ("stamp quality past 100", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, quality=101), ValueError,
     "quality: 101 is out of range"),
    ("stamp quality as float", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, quality=90.0), TypeError,
     "quality: expected an integer"),
    ("stamp across as text", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, across="yes"), TypeError,
     "across: expected a bool"),
    ("stamp x as text", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, x="5"), TypeError, "x: expected a number"),
    ("stamp off the page", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, x=5000), kelvarion.BadArgumentError, "x: "),
    ("stamp a huge dpi", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, dpi=1e9), kelvarion.BadArgumentError, "dpi"),
    ("stamp output a number", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, 7), TypeError, "output: expected a path"),
    ("layout of a bad seal", lambda: kelvarion.layout(COMPANY.replace(dpi=0)), kelvarion.BadArgumentError,
     "dpi: 0"),
    ("layout of no seal", lambda: kelvarion.layout("seal"), TypeError, "seal: expected a Seal"),
    ("stamp a text file object", lambda: kelvarion.stamp(io.StringIO("%PDF-1.4"), COMPANY), TypeError,
     "document: a file object of text"),
    ("stamp a reader of text", lambda: kelvarion.stamp(Reader("%PDF-1.4"), COMPANY), TypeError,
     "document: its read\\(\\) gave str, not bytes"),
    ("stamp into a text file object", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, io.StringIO()), TypeError,
     "output: a file object of text"),
    ("stamp pages as bytes", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, pages=b"1"), TypeError,
     "pages: expected .* not bytes"),
    ("stamp no pages", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, pages=[]), ValueError, "pages: an empty list"),
    ("stamp with a context of text", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, context="ctx"), TypeError,
     "context: expected a Context or None, not str"),
    ("stamp allow_rewrite as int", lambda: kelvarion.stamp(PNG_PAGE, COMPANY, allow_rewrite=1), TypeError,
     "allow_rewrite: expected a bool"),
    ("save into a text file object", lambda: kelvarion.render(COMPANY).save(io.StringIO(), "png"), TypeError,
     "fp: a file object of text"),
    ("encode with a context of int", lambda: kelvarion.render(COMPANY).encode("png", 3), TypeError,
     "context: expected a Context"),
    ("layout with a context of text", lambda: kelvarion.layout(COMPANY, "ctx"), TypeError, "context: expected"),
    ("fonts with a context of text", lambda: kelvarion.fonts(context="ctx"), TypeError, "context: expected"),
    ("image pixels not contiguous", frombuffer(memoryview(b"\0" * 32)[::2]), ValueError,
     "data: the buffer is not contiguous"),
    ("image pixels as text", frombuffer("\0" * 16), TypeError, "data: expected bytes .* not str"),
    ("emblem pixels not contiguous", lambda: Emblem(1, 1, memoryview(PIXEL * 2)[::2]), ValueError,
     "rgba: the buffer is not contiguous"),
    # Texts of templates and Base64.
    ("template text short", lambda: Seal.from_text("QUJD"), kelvarion.BadArgumentError,
     "text: a template text is 2376 Base64 characters, not 4"),
    ("template text not Base64", lambda: Seal.from_text("*" * 2376), kelvarion.BadArgumentError, "text: "),
    ("template text as bytes", lambda: Seal.from_text(COMPANY.to_text().encode()), TypeError, "text: expected a str"),
    ("template text of a sequenced seal", lambda: COMPANY.replace(sequence="(1)").to_text(),
     kelvarion.BadArgumentError, "sequence: the template store keeps"),
    # Signatures' files.
    ("verify a number", lambda: kelvarion.signing.verify(3), TypeError, "path: expected a path"),
    ("verify a missing file", lambda: kelvarion.signing.verify("/nonexistent/x.pdf"), kelvarion.StoreError,
     "/nonexistent/x.pdf"),
    ("verify a PNG", lambda: verify_file_of(PNG_PAGE), kelvarion.BadDocumentError, ""),
    ("complete with text", lambda: kelvarion.signing.complete_signature("a.pdf", "b.pdf", "sig"), TypeError,
     "value: expected bytes"),
    ("complete is_cms as int", lambda: kelvarion.signing.complete_signature("a.pdf", "b.pdf", b"x", is_cms=1),
     TypeError, "is_cms: expected a bool"),
    # Stores: arguments.
    ("store path as int", lambda: kelvarion.Store(123), TypeError, "path: expected a path"),
    ("store path empty", lambda: kelvarion.Store(""), ValueError, "path: an empty path"),
    ("store path with a zero", lambda: kelvarion.Store("a\0b"), ValueError, "a path holding a zero byte"),
    ("store context as text", lambda: kelvarion.Store("s.dat", context="ctx"), TypeError, "context: expected"),
]


@pytest.mark.parametrize("what, call, exception, message", CALLS, ids=[c[0] for c in CALLS])
def test_a_hostile_call_raises_its_exception(what, call, exception, message):
    with pytest.raises(exception, match=message):
        call()


def store_calls(store):
    return [
        ("save", lambda: store.save("公章", COMPANY)),
        ("find", lambda: store.find("公章")),
        ("load", lambda: store.load("公章")),
        ("list", store.list),
        ("delete", lambda: store.delete("公章")),
        ("rename", lambda: store.rename("公章", "合同章")),
    ]


# Files at a store's path, made from a good record, with what every store
# call says about them.
FILES = [
    ("a PDF", lambda record: b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n" + b"1 0 obj\n<<>>\nendobj\n" * 40,
     "its 815 bytes are not a whole number of 6132-byte templates"),
    ("text of a record's size", lambda record: b"seal\n" * 1226 + b"xy", "its first 6132 bytes are not a template"),
    ("a store cut short", lambda record: (record * 2)[:6200], "its 6200 bytes are not a whole number"),
    ("a record after garbage", lambda record: b"\x01" * 6132 + record, "its first 6132 bytes are not a template"),
    ("a record's texts unended", lambda record: record[:260] + b"\x41\x00" * 888 + record[2036:],
     "its first 6132 bytes are not a template"),
]


@pytest.mark.parametrize("what, make, message", FILES, ids=[f[0] for f in FILES])
def test_a_file_that_is_not_a_store_is_never_written(tmp_path, what, make, message):
    path = tmp_path / "store.dat"
    kelvarion.Store(path).save("公章", COMPANY)
    content = make(path.read_bytes())
    path.write_bytes(content)
    for name, call in store_calls(kelvarion.Store(path)):
        with pytest.raises(kelvarion.StoreError, match='"%s" is not a template store: %s' % (path, message)):
            call()
        assert path.read_bytes() == content, name


def test_stores_where_there_can_be_none(tmp_path):
    (tmp_path / "file").write_bytes(b"")
    os.mkfifo(tmp_path / "fifo")
    (tmp_path / "directory.dat").mkdir()
    for path in (tmp_path / "directory.dat", tmp_path / "fifo", tmp_path / "file" / "seals.dat", "/dev/zero"):
        for name, call in store_calls(kelvarion.Store(path)):
            with pytest.raises(kelvarion.StoreError, match=str(path)):
                call()
    assert (tmp_path / "file").read_bytes() == b""


def test_template_names(tmp_path):
    store = kelvarion.Store(tmp_path / "seals.dat")
    store.save("公章", COMPANY)
    before = (tmp_path / "seals.dat").read_bytes()
    bad = [
        (lambda: store.save(None, COMPANY), TypeError, "name: expected a str"),
        (lambda: store.save("x", "seal"), TypeError, "seal: expected a Seal, not str"),
        (lambda: store.save("", COMPANY), kelvarion.BadArgumentError, "name: empty"),
        (lambda: store.save("名" * 200, COMPANY), kelvarion.SizeLimitError, "name: 400 bytes long in GBK"),
        (lambda: store.save("😀", COMPANY), kelvarion.BadArgumentError, "has no GBK form"),
        (lambda: store.save("a\ud800", COMPANY), ValueError, "name: the character U\\+D800"),
        (lambda: store.save("a\0b", COMPANY), ValueError, "name: holds the character U\\+0000"),
        (lambda: store.load(""), kelvarion.BadArgumentError, "name: empty"),
        (lambda: store.load(None), TypeError, "name: expected a str"),
        (lambda: store.find(1), TypeError, "name: expected a str, not int"),
        (lambda: store.rename("公章", None), TypeError, "new_name: expected a str"),
        (lambda: store.rename("公章", "公章" + "x" * 300), kelvarion.SizeLimitError, "name: 304 bytes"),
        (lambda: store.rename("missing", "x"), kelvarion.TemplateNotFoundError, 'no template named "missing"'),
        (lambda: store.delete("missing"), kelvarion.TemplateNotFoundError, 'no template named "missing"'),
        (lambda: store.load("公章\ud800"), ValueError, "U\\+D800"),
    ]
    for call, exception, message in bad:
        with pytest.raises(exception, match=message):
            call()
    store.save("合同章", COMPANY)
    with pytest.raises(kelvarion.BadArgumentError, match='to: a template named "合同章" is already in'):
        store.rename("公章", "合同章")
    assert (tmp_path / "seals.dat").read_bytes()[:6132] == before
