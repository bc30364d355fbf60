"""Contexts: everything a render needs, one per thread."""

from __future__ import annotations

import ctypes
import functools
import threading
import weakref
from typing import TYPE_CHECKING, Any, Callable, Dict, List, Optional, Tuple, TypeVar

from . import _checks, _native
from ._errors import raise_status
from ._image import FILE_FORMATS, IMAGE_FORMATS, Image, take_bytes
from ._seal import FIELD_NAMES_OF_C, STAR, Emblem, Seal

if TYPE_CHECKING:
    from typing import Literal

    from ._image import FileFormat, ImageFormat

    DocumentFormat = Literal["svg", "pdf"]
else:
    DocumentFormat = str

DOCUMENT_FORMATS = {"svg": _native.DOCUMENT_SVG, "pdf": _native.DOCUMENT_PDF}

T = TypeVar("T")


def _emblem_died(context: "weakref.ref[Context]", key: int, number: int, _: Any) -> None:
    alive = context()
    if alive is not None:
        alive._forget(key, number)


class Context:
    """Everything a render needs (drawing surfaces, the emblems it has
    drawn). The module's functions keep one per thread; a context of your
    own is used from one thread at a time (calls from several wait for each
    other). Close it, or use it in a ``with`` block, to free it at once;
    a closed context refuses every call with ValueError."""

    def __init__(self) -> None:
        library = _native.library()
        handle = ctypes.c_void_p()
        status = library.work.kelvarion_context_create(ctypes.byref(handle))
        if status != 0:
            raise_status(status, "no context: " + _native.STATUS_NAMES.get(status, "failure"))
        self._library = library
        self._handle: Optional[int] = handle.value
        self._lock = threading.Lock()
        # id(emblem): (a weak reference to it, its number here)
        self._emblems: Dict[int, Tuple["weakref.ref[Emblem]", int]] = {}
        # Emblems collected while the context was busy, removed by its next call.
        self._dead: List[Tuple[int, int]] = []
        self._finalizer = weakref.finalize(self, library.work.kelvarion_context_free, handle.value)

    # ---- Life -----------------------------------------------------------------

    def close(self) -> None:
        """Frees the context now; further calls raise ValueError. Closing a
        closed context does nothing."""
        with self._lock:
            self._handle = None
            self._emblems.clear()
            self._dead.clear()
            self._finalizer()

    @property
    def closed(self) -> bool:
        return self._handle is None

    def __enter__(self) -> "Context":
        self._live()
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __repr__(self) -> str:
        return "<kelvarion.Context%s>" % (" closed" if self._handle is None else "")

    def _live(self) -> int:
        handle = self._handle
        if handle is None:
            raise ValueError("the context is closed")
        return handle

    # ---- Calls ----------------------------------------------------------------

    def _fail(self, handle: int, status: int) -> None:
        said = self._library.quick.kelvarion_context_message(handle)
        message = said.decode("utf-8", "replace") if said else ""
        # The library names the C description's fields; Python's are snake_case.
        field, colon, rest = message.partition(":")
        if colon and field in FIELD_NAMES_OF_C:
            message = FIELD_NAMES_OF_C[field] + colon + rest
        raise_status(status, message)

    def _call(self, body: Callable[[_native.Library, int], int], seal: Optional[Seal] = None) -> None:
        """Runs one call of the library on the context, under its lock."""
        with self._lock:
            handle = self._live()
            if self._dead:
                self._remove_dead(handle)
            status = body(self._library, handle)
            if status != 0:
                self._fail(handle, status)

    def _bytes_call(self, body: Callable[[_native.Library, int, ctypes.c_void_p, ctypes.c_size_t], int]) -> bytes:
        data = ctypes.c_void_p()
        size = ctypes.c_size_t()
        self._call(lambda library, handle: body(library, handle, data, size))
        return take_bytes(self._library, data, size)

    def _seal_struct(self, seal: Any, handle: int) -> Tuple[_native.SealStruct, List[bytes]]:
        if not isinstance(seal, Seal):
            raise TypeError("seal: expected a Seal, not %s" % type(seal).__name__)
        return seal._struct_for(self._emblem_number(seal.emblem, handle))

    # ---- Emblems --------------------------------------------------------------

    def _emblem_number(self, emblem: Optional[Emblem], handle: int) -> int:
        if emblem is None:
            return 0
        if emblem is STAR:
            return _native.STAR
        known = self._emblems.get(id(emblem))
        if known is not None and known[0]() is emblem:
            return known[1]
        number = ctypes.c_uint32()
        status = self._library.work.kelvarion_emblem_add_rgba(handle, emblem.width, emblem.height, emblem.rgba,
                                                             emblem.width * 4, ctypes.byref(number))
        if status != 0:
            self._fail(handle, status)
        key = id(emblem)
        died = functools.partial(_emblem_died, weakref.ref(self), key, number.value)
        self._emblems[key] = (weakref.ref(emblem, died), number.value)
        emblem._registered_on(self)
        return number.value

    def _forget(self, key: int, number: int) -> None:
        # An emblem was collected, perhaps on another thread or while this
        # context is in a call: removed now when the context is free, else
        # by its next call.
        if self._lock.acquire(blocking=False):
            try:
                if self._handle is not None:
                    self._dead.append((key, number))
                    self._remove_dead(self._handle)
            finally:
                self._lock.release()
        else:
            self._dead.append((key, number))

    def _remove_dead(self, handle: int) -> None:
        while self._dead:
            key, number = self._dead.pop()
            known = self._emblems.get(key)
            if known is not None and known[1] == number:
                del self._emblems[key]
            self._library.quick.kelvarion_emblem_remove(handle, number)

    def _unregister(self, emblem: Emblem) -> None:
        with self._lock:
            known = self._emblems.get(id(emblem))
            if self._handle is None or known is None or known[0]() is not emblem:
                return
            del self._emblems[id(emblem)]
            self._library.quick.kelvarion_emblem_remove(self._handle, known[1])

    @property
    def emblem_count(self) -> int:
        """How many emblems the context holds a copy of."""
        with self._lock:
            return int(self._library.quick.kelvarion_emblem_count(self._live()))

    # ---- Rendering ------------------------------------------------------------

    def render(self, seal: Seal, format: ImageFormat = "ink") -> Image:
        """Draws the seal: ``format`` "ink" (levels 0..255) or "rgba"."""
        code = _native.FORMAT_RGBA if _checks.choice("format", format, IMAGE_FORMATS) == "rgba" else \
            _native.FORMAT_INK
        result = ctypes.c_void_p()

        def body(library: _native.Library, handle: int) -> int:
            native, kept = self._seal_struct(seal, handle)
            return int(library.work.kelvarion_render(handle, ctypes.byref(native), code, ctypes.byref(result)))

        self._call(body)
        return Image._adopt(result.value or 0)

    def render_file(self, seal: Seal, format: FileFormat = "png") -> bytes:
        """The seal as the bytes of a PNG or BMP file, drawn and encoded in
        one call of the library."""
        file_format = FILE_FORMATS[_checks.choice("format", format, FILE_FORMATS)]

        def body(library: _native.Library, handle: int, data: ctypes.c_void_p, size: ctypes.c_size_t) -> int:
            native, kept = self._seal_struct(seal, handle)
            return int(library.work.kelvarion_render_encode(handle, ctypes.byref(native), file_format,
                                                            ctypes.byref(data), ctypes.byref(size)))

        return self._bytes_call(body)

    def render_document(self, seal: Seal, format: DocumentFormat = "svg") -> bytes:
        """The seal as a vector document at its size in millimetres: "svg"
        (UTF-8 text) or "pdf"."""
        document_format = DOCUMENT_FORMATS[_checks.choice("format", format, DOCUMENT_FORMATS)]

        def body(library: _native.Library, handle: int, data: ctypes.c_void_p, size: ctypes.c_size_t) -> int:
            native, kept = self._seal_struct(seal, handle)
            return int(library.work.kelvarion_render_document(handle, ctypes.byref(native), document_format,
                                                              ctypes.byref(data), ctypes.byref(size)))

        return self._bytes_call(body)


_local = threading.local()


def thread_context() -> Context:
    """The calling thread's context, made on first use and freed with the
    thread."""
    context: Optional[Context] = getattr(_local, "context", None)
    if context is None or context.closed:
        context = Context()
        _local.context = context
    return context


def render(seal: Seal, format: ImageFormat = "ink") -> Image:
    """Draws the seal with the calling thread's context: ``format`` "ink"
    (levels 0..255) or "rgba"."""
    return thread_context().render(seal, format)


def render_file(seal: Seal, format: FileFormat = "png") -> bytes:
    """The seal as the bytes of a PNG or BMP file, drawn and encoded in one
    call of the library (the GIL released once)."""
    return thread_context().render_file(seal, format)


def render_document(seal: Seal, format: DocumentFormat = "svg") -> bytes:
    """The seal as an SVG or PDF document, with the calling thread's context."""
    return thread_context().render_document(seal, format)
