"""Images: the library's pixel memory handed to Python as it is."""

from __future__ import annotations

import ctypes
import os
import warnings
from typing import TYPE_CHECKING, Any, BinaryIO, List, Optional, Union

from . import _checks, _native
from ._errors import KelvarionWarning

if TYPE_CHECKING:
    from typing import Literal

    import numpy
    import numpy.typing
    from PIL import Image as PilImage

    from ._context import Context

    ImageFormat = Literal["ink", "rgba"]
    FileFormat = Literal["png", "bmp"]
else:
    ImageFormat = str
    FileFormat = str

IMAGE_FORMATS = ("ink", "rgba")
FILE_FORMATS = {"png": _native.FILE_PNG, "bmp": _native.FILE_BMP}
_IMAGE_LIMIT = 1 << 30  # the library's largest image, in bytes


class _Block:
    """Owns one image block of the library and frees it when the last view
    of its pixels is gone: a plain reference, so nothing waits for the cycle
    collector."""

    __slots__ = ("address",)

    def __init__(self, address: int) -> None:
        self.address = address

    def __del__(self) -> None:
        library = _native._library
        if library is not None and self.address:
            library.quick.kelvarion_image_free(self.address)
            self.address = 0


# One array type for every image: ctypes keeps each array type it makes for
# good, and a type per image size would grow without end. A view of the
# first `size` bytes is cut from it; nothing past them can be reached.
_Memory = ctypes.c_uint8 * (1 << 40)


def _pixels_at(address: int, size: int, owner: _Block) -> "memoryview":
    array = _Memory.from_address(address)
    # The array does not own its memory: the owner goes with it, and with
    # every view cut from it.
    array._kelvarion_owner = owner  # type: ignore[attr-defined]
    return memoryview(array)[:size].cast("B").toreadonly()


def _file_format(kind: Any) -> int:
    return FILE_FORMATS[_checks.choice("format", kind, FILE_FORMATS)]


def take_bytes(library: _native.Library, data: ctypes.c_void_p, size: ctypes.c_size_t) -> bytes:
    """The bytes the library handed out, as a bytes object, and its buffer
    freed."""
    try:
        return ctypes.string_at(data.value or 0, size.value) if size.value else b""
    finally:
        library.quick.kelvarion_bytes_free(data)


class Image:
    """A rendered seal, top row first: ink levels (``format == "ink"``, one
    byte a pixel, 0 none ... 255 full) or RGBA (the seal colour with the ink
    as straight alpha).

    ``pixels`` is a read-only view of the library's own memory (no copy is
    made), freed when the image and every view of it are gone. Images come
    from :func:`render`; :meth:`frombuffer` makes one of pixels of your own.
    """

    __slots__ = ("_width", "_height", "_stride", "_format", "_colour", "_dpi", "_pixels", "_address", "__weakref__")
    _width: int
    _height: int
    _stride: int
    _format: ImageFormat
    _colour: int
    _dpi: int
    _pixels: memoryview
    _address: int

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        raise TypeError("Image objects come from kelvarion.render() or Image.frombuffer()")

    @classmethod
    def _make(cls, width: int, height: int, stride: int, format: ImageFormat, colour: int, dpi: int, address: int,
              pixels: "memoryview") -> "Image":
        image = object.__new__(cls)
        image._width, image._height, image._stride = width, height, stride
        image._format, image._colour, image._dpi = format, colour, dpi
        image._address, image._pixels = address, pixels
        return image

    @classmethod
    def _adopt(cls, address: int) -> "Image":
        """An image block of the library, owned from now on."""
        owner = _Block(address)
        native = _native.ImageStruct.from_address(address)
        width, height, stride = int(native.width), int(native.height), int(native.stride)
        at = int(native.pixels)
        pixels = _pixels_at(at, stride * height, owner)
        return cls._make(width, height, stride, "rgba" if native.format == _native.FORMAT_RGBA else "ink",
                         int(native.colour), int(native.dpi), at, pixels)

    @classmethod
    def frombuffer(cls, data: "_checks.Buffer", width: int, height: int,
                   format: ImageFormat = "ink", colour: _checks.ColourLike = 0xFF0000, dpi: int = 300,
                   stride: Optional[int] = None) -> "Image":
        """An image of pixels of your own (copied): ``height`` rows of
        ``stride`` bytes (by default ``width`` for ink, ``4 * width`` for
        RGBA), the top row first."""
        kind: ImageFormat = "rgba" if _checks.choice("format", format, IMAGE_FORMATS) == "rgba" else "ink"
        w = _checks.integer("width", width, 1, 0x7FFFFFFF)
        h = _checks.integer("height", height, 1, 0x7FFFFFFF)
        row = w * (4 if kind == "rgba" else 1)
        step = row if stride is None else _checks.integer("stride", stride, row, 1 << 62)
        needed = step * (h - 1) + row
        if needed > _IMAGE_LIMIT:
            raise ValueError("image: %d x %d pixels; at most 1 GiB of them" % (w, h))
        view = _checks.pixels("data", data)
        if view.nbytes < needed:
            raise ValueError("data: %d bytes; %d rows of %d bytes, %d apart, need %d"
                             % (view.nbytes, h, row, step, needed))
        copy = bytearray(view[:needed])
        # Exported to the view, the copy can neither grow nor move.
        pixels = memoryview(copy).toreadonly()
        address = ctypes.addressof(ctypes.c_char.from_buffer(copy))
        return cls._make(w, h, step, kind, _checks.colour(colour), _checks.integer("dpi", dpi, 0, _native.UINT32_MAX),
                         address, pixels)

    # ---- What it is -----------------------------------------------------------

    @property
    def width(self) -> int:
        """Pixels."""
        return self._width

    @property
    def height(self) -> int:
        """Pixels."""
        return self._height

    @property
    def size(self) -> "tuple[int, int]":
        """(width, height), as Pillow has it."""
        return (self._width, self._height)

    @property
    def stride(self) -> int:
        """Bytes from one row to the next."""
        return self._stride

    @property
    def format(self) -> ImageFormat:
        """"ink" or "rgba"."""
        return self._format

    @property
    def colour(self) -> int:
        """The seal colour, 0xRRGGBB."""
        return self._colour

    @property
    def dpi(self) -> int:
        return self._dpi

    @property
    def pixels(self) -> "memoryview":
        """A read-only view of the pixels (bytes, ``stride`` to a row)."""
        return self._pixels

    def tobytes(self) -> bytes:
        """A copy of the pixels."""
        return self._pixels.tobytes()

    def __repr__(self) -> str:
        return "<kelvarion.Image %d x %d %s #%06X %d dpi>" % (self._width, self._height, self._format, self._colour,
                                                              self._dpi)

    # ---- Files ----------------------------------------------------------------

    def _struct(self) -> _native.ImageStruct:
        return _native.ImageStruct(self._width, self._height, self._stride,
                                   _native.FORMAT_RGBA if self._format == "rgba" else _native.FORMAT_INK,
                                   self._colour, self._dpi, self._address)

    def encode(self, format: FileFormat = "png", context: Optional["Context"] = None) -> bytes:
        """The bytes of a PNG file (the seal colour, the ink as alpha) or of
        an 8-bit BMP file whose palette runs from white to the seal colour."""
        from ._context import given

        file_format = _file_format(format)
        native = self._struct()
        return given(context)._bytes_call(lambda lib, handle, data, size: int(
            lib.work.kelvarion_image_encode(handle, ctypes.byref(native), file_format, ctypes.byref(data),
                                            ctypes.byref(size))))

    def to_png(self) -> bytes:
        """The bytes of a PNG file: the seal colour with the ink as alpha."""
        return self.encode("png")

    def to_bmp(self) -> bytes:
        """The bytes of an 8-bit BMP file whose palette runs from white to the
        seal colour, as the library's SaveImageToBMP writes it."""
        return self.encode("bmp")

    def to_base64(self) -> str:
        """The BMP file of :meth:`to_bmp` as one line of Base64 text, as the
        library's GetImageBase64 gives it."""
        from ._context import thread_context

        native = self._struct()
        return thread_context()._bytes_call(lambda lib, handle, data, size: int(
            lib.work.kelvarion_image_encode(handle, ctypes.byref(native), _native.FILE_BMP_BASE64,
                                            ctypes.byref(data), ctypes.byref(size)))).decode("ascii")

    def _repr_png_(self) -> bytes:
        return self.to_png()

    def save(self, fp: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", BinaryIO],
             format: Optional[FileFormat] = None) -> None:
        """Writes the image as a PNG or BMP file: to a path (replacing what
        is there) or a binary file object, by ``format`` ("png" or "bmp"), or
        else by the file's extension."""
        from ._context import thread_context

        writable = hasattr(_checks.binary_file("fp", fp), "write")
        if format is None:
            name = getattr(fp, "name", None) if writable else fp
            extension = os.path.splitext(os.fsdecode(name))[1].lstrip(".").lower() \
                if isinstance(name, (str, bytes, os.PathLike)) else ""
            if extension not in FILE_FORMATS:
                raise ValueError("cannot tell the file format of %r: use .png or .bmp, or format=" % (fp,))
            format = extension  # type: ignore[assignment]
        file_format = _file_format(format)
        if writable:
            fp.write(self.encode(format))  # type: ignore[union-attr, arg-type]
            return
        path = _checks.path("fp", fp)
        native = self._struct()
        said: List[str] = []

        def body(lib: _native.Library, handle: int) -> int:
            status = int(lib.work.kelvarion_image_save(handle, ctypes.byref(native), path, file_format))
            if status == 0:
                # A file of several names is replaced under this one alone.
                notice = lib.quick.kelvarion_context_notice(handle)
                said.extend(line for line in (notice or b"").decode("utf-8", "replace").splitlines() if line)
            return status

        thread_context()._call(body)
        for line in said:
            warnings.warn(line, KelvarionWarning, stacklevel=2)

    # ---- Other libraries ----------------------------------------------------

    def ink(self) -> bytes:
        """The ink levels, ``width`` bytes a row, whichever the format."""
        step = 4 if self._format == "rgba" else 1
        if self._stride == self._width * step:
            return self._pixels[step - 1::step].tobytes()
        return b"".join(self._pixels[y * self._stride + step - 1:y * self._stride + self._width * step:step].tobytes()
                        for y in range(self._height))

    def to_pil(self) -> "PilImage.Image":
        """A Pillow image of mode "RGBA" (the seal colour, alpha = ink), for
        either format. Needs Pillow."""
        from PIL import Image as PilImage

        if self._format == "rgba":
            return PilImage.frombuffer("RGBA", self.size, self._pixels, "raw", "RGBA", self._stride, 1)
        alpha = PilImage.frombuffer("L", self.size, self._pixels, "raw", "L", self._stride, 1)
        red, green, blue = (self._colour >> 16) & 0xFF, (self._colour >> 8) & 0xFF, self._colour & 0xFF
        picture = PilImage.new("RGBA", self.size, (red, green, blue, 0))
        picture.putalpha(alpha)
        return picture

    def to_numpy(self, copy: bool = False) -> "numpy.typing.NDArray[numpy.uint8]":
        """A NumPy array, height x width (ink) or height x width x 4 (RGBA),
        of dtype uint8: a read-only view of the pixels, or with ``copy=True``
        an array of your own. Needs NumPy."""
        import numpy

        flat = numpy.frombuffer(self._pixels, dtype=numpy.uint8)
        rows = flat[: self._stride * self._height].reshape(self._height, self._stride)
        if self._format == "rgba":
            array = rows[:, : self._width * 4].reshape(self._height, self._width, 4)
        else:
            array = rows[:, : self._width]
        return array.copy() if copy else array

