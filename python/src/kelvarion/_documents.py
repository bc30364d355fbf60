"""Stamping documents with a seal or a signature, and where a seal puts its
texts."""

from __future__ import annotations

import ctypes
import dataclasses
import os
import warnings
from typing import TYPE_CHECKING, Any, BinaryIO, List, Optional, Sequence, Tuple, Union

from . import _checks, _native
from ._context import Context, given
from ._errors import KelvarionWarning
from ._seal import Seal
from ._signature import Signature
from ._signer import Signer

if TYPE_CHECKING:
    from typing import Literal

    Corner = Literal["bottom-right", "bottom-left", "top-right", "top-left"]
    TextPath = Literal["arc", "line", "column"]
    Outline = Literal["ellipse", "polygon"]
else:
    Corner = TextPath = Outline = str

CORNERS = {"bottom-right": 0, "bottom-left": 1, "top-right": 2, "top-left": 3}
_PATHS = {1: "arc", 2: "line", 3: "column"}
_INT32 = (-0x80000000, 0x7FFFFFFF)

PathLike = Union[str, "os.PathLike[str]", "os.PathLike[bytes]"]
Document = Union[PathLike, bytes, bytearray, memoryview, BinaryIO]

# ---- Stamping -------------------------------------------------------------------


def _page(value: Any) -> int:
    """A page number: 1 the first, -1 the last."""
    page = _checks.integer("pages", value, _INT32[0] + 1, _INT32[1])
    if page == 0:
        raise ValueError("pages: 0 is no page (1 is the first, -1 the last)")
    return page


def _pages(value: Any) -> Optional[bytes]:
    if value is None:
        return None
    if isinstance(value, str):
        return _checks.utf8("pages", value)
    if isinstance(value, bool):
        raise TypeError("pages: expected '1,3-5', 'all', a page number or page numbers, not bool")
    if isinstance(value, int):
        return str(_page(value)).encode()
    if isinstance(value, (bytes, bytearray, memoryview)):
        raise TypeError("pages: expected '1,3-5', 'all', a page number or page numbers, not %s"
                        % type(value).__name__)
    if isinstance(value, Sequence):
        if not value:
            raise ValueError("pages: an empty list of pages")
        return ",".join(str(_page(page)) for page in value).encode()
    raise TypeError("pages: expected '1,3-5', 'all', a page number or page numbers, not %s" % type(value).__name__)


def stamp(document: Document, mark: Union[Seal, Signature], output: Union[PathLike, BinaryIO, None] = None, *,
          pages: Union[str, int, Sequence[int], None] = None, across: bool = False, corner: Corner = "bottom-right",
          x: float = 0.0, y: float = 0.0, rotation: float = 0.0, opacity: float = 1.0, dpi: float = 0.0,
          quality: int = 0, signer: Optional[Signer] = None, allow_rewrite: bool = False,
          over_annotations: bool = False,
          context: Optional[Context] = None) -> Optional[bytes]:
    """Puts a seal or a signature on a PDF, PNG, JPEG, TIFF or BMP document at its
    true size, as ink that lets what lies under it show through.

    ``document`` is a path, the document's bytes, or a binary file object.
    The stamped document goes to ``output`` (a path, which may be the
    input's own, or a binary file object) or, without one, is returned as
    bytes. A PDF is stamped as an incremental update: its bytes come first,
    unchanged.

    pages: PDF or TIFF pages, "1,3-5", "last", "2-last", "odd", "even",
        "all", a page number (-1 the last) or a list of them (page 1 by
        default); with ``across`` such a list of 2 to 20 pages.
    across: a cross-page seal, cut into slices at the right edges of the
        pages, so that the pages laid side by side show the whole seal.
    corner: the corner the position is measured from, as the page is seen.
    x, y: the mark's centre in mm from that corner's side and top or bottom
        edge, inwards (x is unused across pages).
    rotation: degrees counter-clockwise, -360 to 360.
    opacity: 0 to 1.
    dpi: the resolution of an image that records none (1 to 2400; 0: its own).
    quality: a JPEG encoded anew at this quality, 1 to 100 (0: with the
        input's own quantisation tables and sampling).
    signer: a :class:`Signer`: the PDF is signed too, the mark the
        appearance of its signature on the one page chosen (a cross-page
        seal's slices go on their pages in the same signed update).
    allow_rewrite: a signed PDF that must be repaired can take no update;
        stamping it writes it anew and breaks its signatures, which is
        refused (BadDocumentError) unless this is True.
    over_annotations: a PDF's mark that would lie under an annotation (a
        form field, a signature's widget, a note), which readers draw over
        the page, goes above it as an annotation of its own; without this
        such a stamp is a BadArgumentError naming the annotation.

    Notices of a stamp that succeeded (a damaged PDF written anew) are
    warnings of the category :class:`KelvarionWarning`.
    """
    corner_code = CORNERS[_checks.choice("corner", corner, CORNERS)]
    for name, value in (("across", across), ("allow_rewrite", allow_rewrite), ("over_annotations", over_annotations)):
        if not isinstance(value, bool):
            raise TypeError("%s: expected a bool, not %s" % (name, type(value).__name__))
    if signer is not None and not isinstance(signer, Signer):
        raise TypeError("signer: expected a Signer, not %s" % type(signer).__name__)
    numbers = [_checks.real(name, value) for name, value in
               (("x", x), ("y", y), ("rotation", rotation), ("opacity", opacity), ("dpi", dpi))]
    page_list = _pages(pages)
    quality_value = _checks.integer("quality", quality, 0, 100)
    reader: Any = _checks.binary_file("document", document)
    if hasattr(reader, "read"):
        document = reader.read()
        if not isinstance(document, (bytes, bytearray, memoryview)):
            raise TypeError("document: its read() gave %s, not bytes" % type(document).__name__)
    data: Optional[bytes] = None
    path: Optional[bytes] = None
    if isinstance(document, (bytes, bytearray, memoryview)):
        data = bytes(document)
    else:
        path = _checks.path("document", document)
    writer: Optional[BinaryIO] = None
    output_path: Optional[bytes] = None
    if output is not None and hasattr(_checks.binary_file("output", output), "write"):
        writer = output  # type: ignore[assignment]
    elif output is not None:
        output_path = _checks.path("output", output)
    if not isinstance(mark, (Seal, Signature)):
        raise TypeError("mark: expected a Seal or a Signature, not %s" % type(mark).__name__)

    request = _native.StampStruct()
    used = given(context)
    result = ctypes.c_void_p()
    size = ctypes.c_size_t()
    notices = ctypes.c_uint32()
    said: List[str] = []

    def body(lib: _native.Library, handle: int) -> int:
        lib.quick.kelvarion_stamp_init_size(ctypes.byref(request), ctypes.sizeof(request))
        kept: Any
        if isinstance(mark, Seal):
            native_seal, kept = used._seal_struct(mark, handle)
            request.seal = ctypes.pointer(native_seal)
        else:
            native_signature, kept = mark._native()
            request.signature = ctypes.pointer(native_signature)
        request.pages = page_list
        request.across = 1 if across else 0
        request.corner = corner_code
        request.x, request.y, request.rotation, request.opacity, request.dpi = numbers
        request.quality = quality_value
        request.flags = (_native.STAMP_ALLOW_REWRITE if allow_rewrite else 0) | (
            _native.STAMP_OVER_ANNOTATIONS if over_annotations else 0)
        if signer is not None:
            native_signer, lent = signer._native(lib)
            kept = (kept, native_signer, lent)
            request.signer = ctypes.pointer(native_signer)
        out = (None, None) if output_path is not None else (ctypes.byref(result), ctypes.byref(size))
        if data is not None:
            status = lib.work.kelvarion_stamp_bytes(handle, ctypes.byref(request), data, len(data), output_path,
                                                    out[0], out[1], ctypes.byref(notices))
        else:
            status = lib.work.kelvarion_stamp_file(handle, ctypes.byref(request), path, output_path, out[0], out[1],
                                                   ctypes.byref(notices))
        if status == 0 and notices.value:
            notice = lib.quick.kelvarion_context_notice(handle)
            said.extend(line for line in (notice or b"").decode("utf-8", "replace").splitlines() if line)
        return int(status)

    used._call(body)
    for line in said:
        warnings.warn(line, KelvarionWarning, stacklevel=2)
    if output_path is not None:
        return None
    from ._image import take_bytes

    stamped = take_bytes(used._library, result, size)
    if writer is not None:
        writer.write(stamped)
        return None
    return stamped


# ---- Layout ---------------------------------------------------------------------


@dataclasses.dataclass(frozen=True)
class LayoutCharacter:
    """A character where the seal draws it, in image pixels from the top
    left corner: the centre of its cell, its turn (degrees clockwise from
    upright), the cell's size, and the point it is drawn from."""

    character: str
    index: int
    x: float
    y: float
    rotation: float
    width: float
    height: float
    anchor: Tuple[float, float]


@dataclasses.dataclass(frozen=True)
class LayoutText:
    """A text the seal draws (1, 2, 3, or 4 for a round seal's sequence
    number): along an arc, on a line or down a column, its weight, whether
    its characters stand on their anchors, its character size in pixels,
    and its characters."""

    text: int
    path: TextPath
    weight: int
    standing: bool
    char_width: float
    char_height: float
    characters: Tuple[LayoutCharacter, ...]


@dataclasses.dataclass(frozen=True)
class Layout:
    """Where a seal puts its texts, from the numbers it is drawn with: the
    image's size, the outer edge of its border (an ellipse's centre and
    radii, or a polygon's corners), how deep the border reaches inside it,
    the emblem's square (x, y, side) if there is one, and every text."""

    width: int
    height: int
    outline: Outline
    centre: Tuple[float, float]
    radii: Tuple[float, float]
    corners: Tuple[Tuple[float, float], ...]
    border: float
    emblem: Optional[Tuple[float, float, float]]
    texts: Tuple[LayoutText, ...]


def _layout(seal: Seal, native: _native.LayoutStruct) -> Layout:
    encoded = {1: seal.text1.encode(), 2: seal.text2.encode(), 3: seal.text3.encode()}
    texts = []
    for k in range(native.text_count):
        text = native.texts[k]
        characters = []
        for c in range(text.first_character, text.first_character + text.character_count):
            ch = native.characters[c]
            source = encoded.get(ch.text, b"")
            glyph = source[ch.byte_offset:ch.byte_offset + ch.byte_length].decode("utf-8", "replace")
            characters.append(LayoutCharacter(glyph, int(ch.index), ch.x, ch.y, ch.rotation, ch.width, ch.height,
                                              (ch.anchor_x, ch.anchor_y)))
        texts.append(LayoutText(int(text.text), _PATHS.get(text.path, "line"), int(text.weight),  # type: ignore
                                bool(text.standing), text.char_width, text.char_height, tuple(characters)))
    corners = tuple((native.corners[2 * i], native.corners[2 * i + 1]) for i in range(native.corner_count))
    emblem = (native.emblem_x, native.emblem_y, native.emblem_size) if native.emblem_size > 0 else None
    return Layout(int(native.width), int(native.height), "polygon" if native.outline == 2 else "ellipse",
                  (native.centre_x, native.centre_y), (native.radius_x, native.radius_y), corners, native.border,
                  emblem, tuple(texts))


def layout(seal: Seal, context: Optional[Context] = None) -> Layout:
    """Where the seal puts each character of its texts, its outline and its
    emblem, in image pixels (checked as a render checks the seal)."""
    used = given(context)
    made = ctypes.POINTER(_native.LayoutStruct)()

    def body(lib: _native.Library, handle: int) -> int:
        native, kept = used._seal_struct(seal, handle)
        return int(lib.work.kelvarion_seal_layout(handle, ctypes.byref(native), ctypes.byref(made)))

    used._call(body)
    try:
        return _layout(seal, made.contents)
    finally:
        used._library.quick.kelvarion_layout_free(made)
