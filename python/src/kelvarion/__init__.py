"""Official seals (stamps) for documents, drawn by the Kelvarion library.

A :class:`Seal` describes a seal in millimetres with keyword arguments named
as the library's fields; :func:`render` draws it into an :class:`Image`,
which saves itself as PNG or BMP and converts to Pillow and NumPy when those
are installed. A :class:`Store` keeps named seals in the library's store file.

    >>> import kelvarion
    >>> seal = kelvarion.Seal.company("北京星河科技有限公司", "1101080123456")
    >>> kelvarion.render(seal).save("seal.png")

Rendering releases the GIL: threads render at the same time, each with a
:class:`Context` of its own (the module's functions use one per thread).
"""

from __future__ import annotations

import ctypes
import dataclasses
import os
import threading
import weakref
from typing import Any, Dict, Iterator, List, Optional, Tuple, Union

from . import _native
from ._native import STAR as _STAR_NUMBER

__all__ = [
    "Seal", "Emblem", "STAR", "Image", "Context", "Store", "Template", "render", "render_document",
    "KelvarionError", "BadArgumentError", "SizeLimitError", "FontNotFoundError",
    "OutOfMemoryError", "UnknownEmblemError", "TemplateNotFoundError", "StoreError", "DrawingError",
    "SHAPES",
]

# ---- Errors ---------------------------------------------------------------


class KelvarionError(Exception):
    """A failure the library reported: ``status`` (its code) and ``message``."""

    def __init__(self, status: int, message: str) -> None:
        super().__init__(message)
        self.status = status
        self.message = message


class BadArgumentError(KelvarionError, ValueError):
    """A field or argument is wrong; the message names it."""


class SizeLimitError(KelvarionError, ValueError):
    """An image over 1 GiB, or a text too long for its field."""


class FontNotFoundError(KelvarionError):
    """A character of a text that no installed font has."""


class OutOfMemoryError(KelvarionError, MemoryError):
    """The library ran out of memory."""


class UnknownEmblemError(KelvarionError, ValueError):
    """An emblem the context does not know."""


class TemplateNotFoundError(KelvarionError, LookupError):
    """No template of that name."""


class StoreError(KelvarionError, OSError):
    """A file or the store could not be read or written."""


class DrawingError(KelvarionError):
    """The drawing layer refused a bitmap, pen or font."""


_ERRORS = {
    1: BadArgumentError,
    2: SizeLimitError,
    3: FontNotFoundError,
    4: OutOfMemoryError,
    5: UnknownEmblemError,
    6: TemplateNotFoundError,
    7: StoreError,
    8: DrawingError,
}


def _raise(status: int, message: str) -> None:
    error = _ERRORS.get(status, KelvarionError)
    raise error(status, message or _native.STATUS_NAMES.get(status, "failure"))


# ---- Emblems ----------------------------------------------------------------


class Emblem:
    """A picture stamped, in black and white, into the middle of round seals:
    fully transparent and pure white pixels are paper, every other pixel ink.
    :data:`STAR` is the standard five-pointed star."""

    def __init__(self, width: int, height: int, rgba: bytes) -> None:
        """``rgba``: width x height pixels of 4 bytes (red, green, blue, alpha),
        the top row first."""
        if width <= 0 or height <= 0:
            raise ValueError("an emblem needs at least one pixel")
        if len(rgba) != width * height * 4:
            raise ValueError("rgba holds %d bytes; %d x %d pixels need %d" % (len(rgba), width, height, width * height * 4))
        self.width = width
        self.height = height
        self.rgba = bytes(rgba)

    @classmethod
    def from_pil(cls, picture: Any) -> "Emblem":
        """An emblem from a Pillow image of any mode."""
        converted = picture.convert("RGBA")
        return cls(converted.width, converted.height, converted.tobytes())

    @classmethod
    def from_file(cls, path: Union[str, os.PathLike]) -> "Emblem":
        """An emblem from a picture file Pillow can read."""
        from PIL import Image as PilImage  # Pillow reads the formats

        with PilImage.open(path) as picture:
            return cls.from_pil(picture)

    def __repr__(self) -> str:
        return "Emblem(%d x %d)" % (self.width, self.height) if self is not STAR else "STAR"


class _Star(Emblem):
    def __init__(self) -> None:  # no pixels of its own: every context knows it
        self.width = self.height = 400
        self.rgba = b""


STAR: Emblem = _Star()

# ---- Seal descriptions --------------------------------------------------------

SHAPES: Dict[str, int] = {
    "round": 1,
    "triangle": 2,
    "diamond": 3,
    "rectangle-one-line": 4,
    "rectangle-two-lines": 5,
    "rectangle-two-columns": 6,
    "rectangle-three-lines": 7,
}


def _colour(value: Union[int, str, Tuple[int, int, int]]) -> int:
    if isinstance(value, str):
        text = value.lstrip("#")
        if len(text) != 6:
            raise ValueError("colour %r: expected #RRGGBB" % value)
        return int(text, 16)
    if isinstance(value, tuple):
        red, green, blue = value
        return (red << 16) | (green << 8) | blue
    return int(value)


@dataclasses.dataclass
class Seal:
    """A seal: the shape, the face, three texts, the twenty measurements
    (millimetres and degrees, as the C interface names them), an emblem, the
    colour (0xRRGGBB, "#RRGGBB" or an (r, g, b) tuple) and the dpi."""

    shape: Union[int, str] = "round"
    face: str = "宋体"
    text1: str = ""
    text2: str = ""
    text3: str = ""
    width: float = 0.0
    height: float = 0.0
    borderWidth: float = 0.0
    text1CharWidth: float = 0.0
    text1CharHeight: float = 0.0
    text1Offset: float = 0.0
    text1ArcAngle: float = 0.0
    innerBorderGap: float = 0.0
    emblemSize: float = 0.0
    barWidth: float = 0.0
    barPenWidth: float = 0.0
    barHeight: float = 0.0
    barOffset: float = 0.0
    text2CharWidth: float = 0.0
    text2CharHeight: float = 0.0
    text2Offset: float = 0.0
    text3CharWidth: float = 0.0
    text3CharHeight: float = 0.0
    text3Offset: float = 0.0
    text3ArcAngle: float = 0.0
    emblem: Optional[Emblem] = None
    colour: Union[int, str, Tuple[int, int, int]] = 0xFF0000
    dpi: int = 300

    def __post_init__(self) -> None:
        # One spelling of each value, so that equal seals compare equal.
        self.colour = _colour(self.colour)
        if not isinstance(self.shape, str):
            names = {number: name for name, number in SHAPES.items()}
            self.shape = names.get(int(self.shape), int(self.shape))

    @classmethod
    def _preset(cls, preset: str, name: str, code: str) -> "Seal":
        # The invoice seal's code is its tax number.
        fields = [b"name", name.encode(), b"tax-number" if preset == "invoice" else b"code", code.encode(), None]
        native = ctypes.POINTER(_native.SealStruct)()
        context = _thread_context()
        context._check(
            _native.library().kelvarion_seal_preset(
                context._handle, preset.encode(), (ctypes.c_char_p * len(fields))(*fields), 0, ctypes.byref(native)
            )
        )
        try:
            return cls._from_struct(native.contents, None)
        finally:
            _native.library().kelvarion_seal_free(native)

    @classmethod
    def company(cls, name: str, code: str) -> "Seal":
        """The company seal (公章): 42 mm, the star, the name on the upper arc,
        the code on the lower."""
        return cls._preset("company", name, code)

    @classmethod
    def contract(cls, name: str, code: str) -> "Seal":
        """The contract seal (合同专用章): 40 mm, the star and the title."""
        return cls._preset("contract", name, code)

    @classmethod
    def finance(cls, name: str, code: str) -> "Seal":
        """The finance seal (财务专用章): 38 mm, the star and the title."""
        return cls._preset("finance", name, code)

    @classmethod
    def invoice(cls, name: str, code: str) -> "Seal":
        """The invoice seal (发票专用章): a 40 x 30 mm oval with the tax number
        across the middle."""
        return cls._preset("invoice", name, code)

    def replace(self, **changes: Any) -> "Seal":
        """A copy with some fields changed."""
        return dataclasses.replace(self, **changes)

    @classmethod
    def _from_struct(cls, native: _native.SealStruct, emblem: Optional[Emblem]) -> "Seal":
        def text(value: Optional[bytes]) -> str:
            return value.decode() if value else ""

        fields: Dict[str, Any] = {name: getattr(native, name) for name in _native.MEASUREMENTS}
        if native.emblem == _STAR_NUMBER:
            emblem = STAR
        names = {number: name for name, number in SHAPES.items()}
        return cls(
            shape=names.get(native.shape, native.shape),
            face=text(native.face),
            text1=text(native.text1),
            text2=text(native.text2),
            text3=text(native.text3),
            emblem=emblem,
            colour=native.colour,
            dpi=native.dpi,
            **fields,
        )

    def _to_struct(self, context: "Context") -> Tuple[_native.SealStruct, List[bytes]]:
        native = _native.SealStruct()
        _native.library().kelvarion_seal_init_size(ctypes.byref(native), ctypes.sizeof(native))
        shape = SHAPES.get(self.shape, None) if isinstance(self.shape, str) else int(self.shape)
        if shape is None:
            raise BadArgumentError(1, "shape: %r is not a shape (%s)" % (self.shape, ", ".join(SHAPES)))
        native.shape = shape
        kept = []  # the encoded texts must live as long as the struct is used
        for name in ("face", "text1", "text2", "text3"):
            encoded = getattr(self, name).encode("utf-8", "surrogatepass")
            if b"\0" in encoded:
                raise BadArgumentError(1, "%s: holds the character U+0000" % name)
            kept.append(encoded)
            setattr(native, name, encoded)
        for name in _native.MEASUREMENTS:
            setattr(native, name, float(getattr(self, name)))
        native.emblem = context._emblem_number(self.emblem)
        native.colour = _colour(self.colour) & 0xFFFFFFFF
        native.dpi = int(self.dpi)
        return native, kept


# ---- Images -------------------------------------------------------------------


class Image:
    """A rendered seal, top row first: ink levels (``format == "ink"``, one
    byte a pixel, 0 none ... 255 full) or RGBA (the seal colour with the ink
    as straight alpha)."""

    def __init__(self, width: int, height: int, stride: int, format: str, colour: int, dpi: int,
                 pixels: bytes) -> None:
        self.width = width
        self.height = height
        self.stride = stride
        self.format = format
        self.colour = colour
        self.dpi = dpi
        self.pixels = pixels

    def __repr__(self) -> str:
        return "Image(%d x %d, %s, #%06X, %d dpi)" % (self.width, self.height, self.format, self.colour, self.dpi)

    def _encode(self, file_format: int, context: Optional["Context"] = None) -> bytes:
        context = context or _thread_context()
        buffer = ctypes.create_string_buffer(self.pixels, len(self.pixels))
        native = _native.ImageStruct(
            self.width, self.height, self.stride,
            _native.FORMAT_RGBA if self.format == "rgba" else _native.FORMAT_INK,
            self.colour, self.dpi, ctypes.cast(buffer, ctypes.POINTER(ctypes.c_uint8)),
        )
        data = ctypes.POINTER(ctypes.c_uint8)()
        size = ctypes.c_size_t()
        lib = _native.library()
        context._check(lib.kelvarion_image_encode(context._handle, ctypes.byref(native), file_format,
                                                  ctypes.byref(data), ctypes.byref(size)))
        try:
            return ctypes.string_at(data, size.value)
        finally:
            lib.kelvarion_bytes_free(data)

    def to_png(self) -> bytes:
        """The bytes of a PNG file: the seal colour with the ink as alpha."""
        return self._encode(_native.FILE_PNG)

    def to_bmp(self) -> bytes:
        """The bytes of an 8-bit BMP file whose palette runs from white to the
        seal colour, as the library's SaveImageToBMP writes it."""
        return self._encode(_native.FILE_BMP)

    def save(self, path: Union[str, os.PathLike], format: Optional[str] = None) -> None:
        """Writes the image as a PNG or BMP file, by ``format`` ("png" or
        "bmp") or else by the path's extension."""
        kind = (format or os.path.splitext(os.fspath(path))[1].lstrip(".")).lower()
        if kind not in ("png", "bmp"):
            raise ValueError("cannot tell the file format of %r: use .png or .bmp, or format=" % os.fspath(path))
        data = self.to_png() if kind == "png" else self.to_bmp()
        with open(path, "wb") as file:
            file.write(data)

    def ink(self) -> bytes:
        """The ink levels, width bytes a row, whichever the format."""
        if self.format == "ink" and self.stride == self.width:
            return self.pixels
        if self.format == "ink":
            return b"".join(self.pixels[y * self.stride:y * self.stride + self.width] for y in range(self.height))
        return bytes(self.pixels[3::4])

    def to_pil(self) -> Any:
        """A Pillow image: mode "RGBA" (the seal colour, alpha = ink) for
        either format. Needs Pillow."""
        from PIL import Image as PilImage

        if self.format == "rgba":
            return PilImage.frombuffer("RGBA", (self.width, self.height), self.pixels, "raw", "RGBA", self.stride, 1)
        alpha = PilImage.frombuffer("L", (self.width, self.height), self.pixels, "raw", "L", self.stride, 1)
        red, green, blue = (self.colour >> 16) & 0xFF, (self.colour >> 8) & 0xFF, self.colour & 0xFF
        picture = PilImage.new("RGBA", (self.width, self.height), (red, green, blue, 0))
        picture.putalpha(alpha)
        return picture

    def to_numpy(self) -> Any:
        """A NumPy array, height x width (ink, uint8) or height x width x 4
        (RGBA). Needs NumPy."""
        import numpy

        flat = numpy.frombuffer(self.pixels, dtype=numpy.uint8)
        if self.format == "rgba":
            return flat.reshape(self.height, self.stride)[:, : self.width * 4].reshape(self.height, self.width, 4)
        return flat.reshape(self.height, self.stride)[:, : self.width]


# ---- Contexts -------------------------------------------------------------------


class Context:
    """Everything a render needs (drawing surfaces, registered emblems). Use
    one from one thread at a time; the module's functions keep one per
    thread."""

    def __init__(self) -> None:
        lib = _native.library()
        handle = ctypes.c_void_p()
        status = lib.kelvarion_context_create(ctypes.byref(handle))
        if status != 0:
            _raise(status, "no context: " + _native.STATUS_NAMES.get(status, "failure"))
        self._handle = handle
        self._emblems: Dict[int, Tuple[Emblem, int]] = {}
        self._finalizer = weakref.finalize(self, lib.kelvarion_context_free, handle)

    def close(self) -> None:
        """Frees the context now (it is freed when collected otherwise)."""
        self._finalizer()

    def _check(self, status: int) -> None:
        if status != 0:
            message = _native.library().kelvarion_context_message(self._handle)
            _raise(status, message.decode("utf-8", "replace") if message else "")

    def _emblem_number(self, emblem: Optional[Emblem]) -> int:
        if emblem is None:
            return 0
        if emblem is STAR:
            return _STAR_NUMBER
        known = self._emblems.get(id(emblem))
        if known is not None and known[0] is emblem:
            return known[1]
        number = ctypes.c_uint32()
        self._check(_native.library().kelvarion_emblem_add_rgba(
            self._handle, emblem.width, emblem.height, emblem.rgba, emblem.width * 4, ctypes.byref(number)))
        self._emblems[id(emblem)] = (emblem, number.value)
        return number.value

    def render(self, seal: Seal, format: str = "ink") -> Image:
        """Draws the seal; ``format`` "ink" or "rgba"."""
        if format not in ("ink", "rgba"):
            raise ValueError("format %r: expected 'ink' or 'rgba'" % format)
        native, kept = seal._to_struct(self)
        result = ctypes.POINTER(_native.ImageStruct)()
        lib = _native.library()
        self._check(lib.kelvarion_render(self._handle, ctypes.byref(native),
                                         _native.FORMAT_RGBA if format == "rgba" else _native.FORMAT_INK,
                                         ctypes.byref(result)))
        try:
            image = result.contents
            pixels = ctypes.string_at(image.pixels, image.stride * image.height)
            return Image(image.width, image.height, image.stride, format, image.colour, image.dpi, pixels)
        finally:
            lib.kelvarion_image_free(result)


    def render_document(self, seal: Seal, format: str = "svg") -> bytes:
        """The seal as a vector document, ``format`` "svg" (UTF-8 text) or
        "pdf", at its size in millimetres."""
        formats = {"svg": 1, "pdf": 2}
        if format not in formats:
            raise ValueError("format %r: expected 'svg' or 'pdf'" % format)
        native, kept = seal._to_struct(self)
        data = ctypes.POINTER(ctypes.c_uint8)()
        size = ctypes.c_size_t()
        lib = _native.library()
        self._check(lib.kelvarion_render_document(self._handle, ctypes.byref(native), formats[format],
                                                  ctypes.byref(data), ctypes.byref(size)))
        try:
            return ctypes.string_at(data, size.value)
        finally:
            lib.kelvarion_bytes_free(data)


_local = threading.local()


def _thread_context() -> Context:
    context = getattr(_local, "context", None)
    if context is None:
        context = Context()
        _local.context = context
    return context


def render(seal: Seal, format: str = "ink") -> Image:
    """Draws the seal with the calling thread's context; ``format`` "ink"
    (levels 0..255) or "rgba"."""
    return _thread_context().render(seal, format)


def render_document(seal: Seal, format: str = "svg") -> bytes:
    """The seal as an SVG or PDF document, with the calling thread's context."""
    return _thread_context().render_document(seal, format)


# ---- Templates ------------------------------------------------------------------


@dataclasses.dataclass
class Template:
    """A stored seal: its name, description, place in the store and preview
    (a 64 x 64 ink image in the seal's colour)."""

    name: str
    seal: Seal
    index: int
    preview: Image


def _template(native: _native.TemplateStruct) -> Template:
    seal = Seal._from_struct(native.seal.contents, None)
    colour = native.seal.contents.colour
    preview = Image(64, 64, 64, "ink", colour, native.seal.contents.dpi, bytes(native.preview))
    return Template(native.name.decode("utf-8", "replace"), seal, native.index, preview)


class Store:
    """Named seals in a store file of the library's format (shared with the
    fifteen C exports); ``None`` is the library's own store. Names are
    compared exactly. A seal whose emblem is a picture is stored without it
    (the store keeps emblem numbers only); the star is kept."""

    def __init__(self, path: Optional[Union[str, os.PathLike]] = None,
                 context: Optional[Context] = None) -> None:
        self.path = None if path is None else os.fspath(path)
        self._context = context

    def _ctx(self) -> Context:
        return self._context or _thread_context()

    def _store(self) -> Optional[bytes]:
        return None if self.path is None else os.fsencode(self.path)

    def save(self, name: str, seal: Seal) -> None:
        """Stores the seal under the name, with the preview of its rendering;
        a stored name is overwritten in place."""
        context = self._ctx()
        stored = seal if seal.emblem in (None, STAR) else seal.replace(emblem=None)
        native, kept = stored._to_struct(context)
        context._check(_native.library().kelvarion_template_save(
            context._handle, self._store(), name.encode(), ctypes.byref(native)))

    def find(self, name: str) -> Optional[int]:
        """The named template's index, or None."""
        context = self._ctx()
        index = ctypes.c_int32()
        status = _native.library().kelvarion_template_find(context._handle, self._store(), name.encode(),
                                                           ctypes.byref(index))
        if status == 6:
            return None
        context._check(status)
        return index.value

    def __contains__(self, name: str) -> bool:
        return self.find(name) is not None

    def load(self, name: str) -> Template:
        """The named template; TemplateNotFoundError when there is none."""
        context = self._ctx()
        lib = _native.library()
        result = ctypes.POINTER(_native.TemplateStruct)()
        context._check(lib.kelvarion_template_load(context._handle, self._store(), name.encode(),
                                                   ctypes.byref(result)))
        try:
            return _template(result.contents)
        finally:
            lib.kelvarion_template_free(result)

    def list(self) -> List[Template]:
        """Every template with its preview, in the order of the store."""
        context = self._ctx()
        lib = _native.library()
        result = ctypes.POINTER(_native.TemplateListStruct)()
        context._check(lib.kelvarion_template_list_all(context._handle, self._store(), ctypes.byref(result)))
        try:
            listed = result.contents
            return [_template(listed.templates[i]) for i in range(listed.count)]
        finally:
            lib.kelvarion_template_list_free(result)

    def __iter__(self) -> Iterator[Template]:
        return iter(self.list())

    def delete(self, name: str) -> None:
        """Removes the named template; those after it move up one index."""
        context = self._ctx()
        context._check(_native.library().kelvarion_template_delete(context._handle, self._store(),
                                                                   name.encode()))

    def rename(self, name: str, new_name: str) -> None:
        """Gives the named template another name, in place."""
        context = self._ctx()
        context._check(_native.library().kelvarion_template_rename(context._handle, self._store(),
                                                                   name.encode(), new_name.encode()))
