"""Contexts: everything a render needs, one per thread."""

from __future__ import annotations

import ctypes
import functools
import threading
import warnings
import weakref
from typing import TYPE_CHECKING, Any, Callable, Dict, List, Optional, Tuple, TypeVar, Union

from . import _checks, _native
from ._check import Finding, findings_of
from ._errors import CheckError, FontWarning, LayoutWarning, raise_status
from ._fonts import faces_drawn_with
from ._image import FILE_FORMATS, IMAGE_FORMATS, Image, take_bytes
from ._seal import FIELD_NAMES_OF_C, STAR, Emblem, Seal
from ._signature import Signature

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

    # ---- The layout check -----------------------------------------------------

    def _checked(self, seal: Seal, handle: int) -> Tuple[Finding, ...]:
        """The seal's findings (under the lock): checked once for each seal,
        a value whose layout never changes."""
        cached: Optional[Tuple[Finding, ...]] = seal.__dict__.get("_findings")
        if cached is not None:
            return cached
        native, kept = self._seal_struct(seal, handle)
        made = ctypes.POINTER(_native.FindingsStruct)()
        status = self._library.work.kelvarion_seal_check(handle, ctypes.byref(native), ctypes.byref(made))
        if status != 0:
            self._fail(handle, status)
        return self._keep_findings(seal, handle, made)

    def _keep_findings(self, seal: Seal, handle: int,
                       made: "ctypes._Pointer[_native.FindingsStruct]") -> Tuple[Finding, ...]:
        try:
            layout = findings_of(made.contents)
        finally:
            self._library.quick.kelvarion_findings_free(made)
        found = layout + self._face_findings(seal, handle)
        object.__setattr__(seal, "_findings", found)
        return found

    def _face_findings(self, seal: Seal, handle: int) -> Tuple[Finding, ...]:
        """A face the seal draws a text with that is not installed, drawn
        with a family that stands in for it, as the command reports it."""
        drawn = []  # (field, text, face)
        for number, text, face in ((1, seal.text1, seal.text1_face), (2, seal.text2, seal.text2_face),
                                   (3, seal.text3, seal.text3_face), (4, seal.sequence, seal.sequence_face)):
            if text:
                field = "sequence_face" if number == 4 else "text%d_face" % number
                drawn.append((field, number, face) if face is not None else ("face", 0, seal.face))
        drawn = list(dict.fromkeys(drawn))
        if not drawn:
            return ()
        known = faces_drawn_with(self._library, handle, [face for _, _, face in drawn])
        found = []
        for field, number, face in drawn:
            font = known.get(face)
            if font is None or (font.family and not font.replaced):
                continue
            said = ("%s: %r is not installed; it is drawn with %r" % (field, face, font.family) if font.family
                    else "%s: no installed font draws %r" % (field, face))
            found.append(Finding("face-replaced", number, 0, 0, 0, 0, 0.0, False, (field,), said))
        return tuple(dict.fromkeys(found))

    def check(self, seal: Seal) -> List[Finding]:
        """What the layout check finds in the seal: characters that touch,
        texts over the border or outside the seal, an emblem or a border
        too large ... (nothing: an empty list)."""
        found: List[Tuple[Finding, ...]] = []

        def body(library: _native.Library, handle: int) -> int:
            found.append(self._checked(seal, handle))
            return 0

        self._call(body)
        return list(found[0])

    def fit(self, seal: Seal) -> Seal:
        """The round seal with the character width and arc of its arc texts
        chosen so that a name of 2 to 40 characters stays readable (the
        design size while it fits, the arc growing with the name up to 300
        degrees, then narrower and shorter characters)."""
        fitted: List[Seal] = []

        def body(library: _native.Library, handle: int) -> int:
            native, kept = self._seal_struct(seal, handle)
            copy = _native.SealStruct.from_buffer_copy(native)
            status = int(library.work.kelvarion_seal_fit(handle, ctypes.byref(copy)))
            if status == 0:
                fitted.append(Seal._from_struct(copy, seal.emblem))
            return status

        self._call(body)
        return fitted[0]

    def _report(self, findings: Tuple[Finding, ...], strict: bool, depth: int) -> None:
        if not findings:
            return
        if strict:
            raise CheckError(findings)
        for finding in findings:
            category = FontWarning if finding.kind == "face-replaced" else LayoutWarning
            warnings.warn(finding.message, category, stacklevel=depth + 1)

    # ---- Rendering ------------------------------------------------------------

    def _prepare(self, seal: Any, strict: Any, fit: Any) -> Seal:
        if not isinstance(seal, Seal):
            raise TypeError("seal: expected a Seal, not %s" % type(seal).__name__)
        for name, value in (("strict", strict), ("fit", fit)):
            if not isinstance(value, bool):
                raise TypeError("%s: expected a bool, not %s" % (name, type(value).__name__))
        return self.fit(seal) if fit else seal

    def render(self, seal: Union[Seal, Signature], format: ImageFormat = "ink", *, strict: bool = False,
               fit: bool = False) -> Image:
        """Draws the seal (or a :class:`Signature`): ``format`` "ink" (levels
        0..255) or "rgba".

        The layout check's findings are warnings of the category
        :class:`LayoutWarning`, or with ``strict=True`` a :class:`LayoutError`;
        ``fit=True`` fits a round seal's arc texts first (:meth:`fit`)."""
        return self._render(seal, format, strict, fit, 2)

    def _signature(self, mark: Any, fit: bool) -> Optional[Signature]:
        if not isinstance(mark, Signature):
            return None
        if fit:
            raise ValueError("fit: a signature has no texts to fit")
        return mark

    def _render(self, seal: Union[Seal, Signature], format: ImageFormat, strict: bool, fit: bool,
                depth: int) -> Image:
        code = _native.FORMAT_RGBA if _checks.choice("format", format, IMAGE_FORMATS) == "rgba" else \
            _native.FORMAT_INK
        signature = self._signature(seal, fit)
        if signature is not None:
            signed = ctypes.c_void_p()
            native_signature, segments = signature._native()
            self._call(lambda library, handle: int(library.work.kelvarion_render_signature(
                handle, ctypes.byref(native_signature), code, ctypes.byref(signed))))
            return Image._adopt(signed.value or 0)
        drawn = self._prepare(seal, strict, fit)
        result = ctypes.c_void_p()
        made = ctypes.POINTER(_native.FindingsStruct)()
        found: List[Tuple[Finding, ...]] = []

        def body(library: _native.Library, handle: int) -> int:
            native, kept = self._seal_struct(drawn, handle)
            # Drawn and (the first time) checked in one call: the GIL is
            # dropped and taken back once a seal.
            cached: Optional[Tuple[Finding, ...]] = drawn.__dict__.get("_findings")
            status = int(library.work.kelvarion_render_checked(
                handle, ctypes.byref(native), code, ctypes.byref(result),
                None if cached is not None else ctypes.byref(made)))
            if status == 0:
                try:
                    found.append(cached if cached is not None else self._keep_findings(drawn, handle, made))
                except BaseException:
                    library.quick.kelvarion_image_free(result)
                    raise
            return status

        self._call(body)
        image = Image._adopt(result.value or 0)
        self._report(found[0], strict, depth + 1)
        return image

    def render_file(self, seal: Union[Seal, Signature], format: FileFormat = "png", *, strict: bool = False,
                    fit: bool = False) -> bytes:
        """The seal as the bytes of a PNG or BMP file, drawn, encoded and its
        layout checked in one call of the library (strict and fit as for
        :meth:`render`)."""
        return self._render_file(seal, format, strict, fit, 2)

    def _render_file(self, seal: Union[Seal, Signature], format: FileFormat, strict: bool, fit: bool,
                     depth: int) -> bytes:
        file_format = FILE_FORMATS[_checks.choice("format", format, FILE_FORMATS)]
        if self._signature(seal, fit) is not None:
            return self._render(seal, "ink", strict, fit, depth + 1).encode(format, self)
        drawn = self._prepare(seal, strict, fit)
        made = ctypes.POINTER(_native.FindingsStruct)()
        found: List[Tuple[Finding, ...]] = []

        def body(library: _native.Library, handle: int, data: ctypes.c_void_p, size: ctypes.c_size_t) -> int:
            native, kept = self._seal_struct(drawn, handle)
            cached: Optional[Tuple[Finding, ...]] = drawn.__dict__.get("_findings")
            status = int(library.work.kelvarion_render_encode(
                handle, ctypes.byref(native), file_format, ctypes.byref(data), ctypes.byref(size),
                None if cached is not None else ctypes.byref(made)))
            if status == 0:
                found.append(cached if cached is not None else self._keep_findings(drawn, handle, made))
            return status

        data = self._bytes_call(body)
        self._report(found[0], strict, depth + 1)
        return data

    def render_document(self, seal: Union[Seal, Signature], format: DocumentFormat = "svg", *, strict: bool = False,
                        fit: bool = False) -> bytes:
        """The seal as a vector document at its size in millimetres: "svg"
        (UTF-8 text) or "pdf" (strict and fit as for :meth:`render`)."""
        return self._render_document(seal, format, strict, fit, 2)

    def _render_document(self, seal: Union[Seal, Signature], format: DocumentFormat, strict: bool, fit: bool,
                         depth: int) -> bytes:
        document_format = DOCUMENT_FORMATS[_checks.choice("format", format, DOCUMENT_FORMATS)]
        signature = self._signature(seal, fit)
        if signature is not None:
            native_signature, segments = signature._native()
            return self._bytes_call(lambda library, handle, data, size: int(
                library.work.kelvarion_render_signature_document(handle, ctypes.byref(native_signature),
                                                                 document_format, ctypes.byref(data),
                                                                 ctypes.byref(size))))
        drawn = self._prepare(seal, strict, fit)
        found: List[Tuple[Finding, ...]] = []

        def body(library: _native.Library, handle: int, data: ctypes.c_void_p, size: ctypes.c_size_t) -> int:
            native, kept = self._seal_struct(drawn, handle)
            status = int(library.work.kelvarion_render_document(handle, ctypes.byref(native), document_format,
                                                                ctypes.byref(data), ctypes.byref(size)))
            if status == 0:
                try:
                    found.append(self._checked(drawn, handle))
                except BaseException:
                    library.quick.kelvarion_bytes_free(data)
                    raise
            return status

        document = self._bytes_call(body)
        self._report(found[0], strict, depth + 1)
        return document


_local = threading.local()


def thread_context() -> Context:
    """The calling thread's context, made on first use and freed with the
    thread."""
    context: Optional[Context] = getattr(_local, "context", None)
    if context is None or context.closed:
        context = Context()
        _local.context = context
    return context


def given(context: Any) -> Context:
    """The context a call was given, or the calling thread's for None."""
    if context is None:
        return thread_context()
    if not isinstance(context, Context):
        raise TypeError("context: expected a Context or None, not %s" % type(context).__name__)
    return context


def render(seal: Union[Seal, Signature], format: ImageFormat = "ink", *, strict: bool = False, fit: bool = False) -> Image:
    """Draws the seal with the calling thread's context: ``format`` "ink"
    (levels 0..255) or "rgba". The layout check's findings are warnings of
    the category :class:`LayoutWarning`, or with ``strict=True`` a
    :class:`LayoutError`; ``fit=True`` fits a round seal's arc texts first."""
    return thread_context()._render(seal, format, strict, fit, 2)


def render_file(seal: Union[Seal, Signature], format: FileFormat = "png", *, strict: bool = False, fit: bool = False) -> bytes:
    """The seal as the bytes of a PNG or BMP file, drawn, encoded and its
    layout checked in one call of the library (the GIL released once);
    strict and fit as for :func:`render`."""
    return thread_context()._render_file(seal, format, strict, fit, 2)


def render_document(seal: Union[Seal, Signature], format: DocumentFormat = "svg", *, strict: bool = False,
                    fit: bool = False) -> bytes:
    """The seal as an SVG or PDF document, with the calling thread's context;
    strict and fit as for :func:`render`."""
    return thread_context()._render_document(seal, format, strict, fit, 2)


def check(seal: Seal) -> List[Finding]:
    """What the layout check finds in the seal (:meth:`Context.check`)."""
    return thread_context().check(seal)


def fit(seal: Seal) -> Seal:
    """The round seal with its arc texts fitted (:meth:`Context.fit`)."""
    return thread_context().fit(seal)
