"""Fonts: which installed family draws each face a seal names, the
installed families, font files of one's own."""

from __future__ import annotations

import ctypes
import dataclasses
import threading
import os
from typing import TYPE_CHECKING, Dict, Iterable, List, Optional, Sequence, Union

from . import _checks, _native
from ._errors import raise_status

if TYPE_CHECKING:
    from ._context import Context

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


@dataclasses.dataclass(frozen=True)
class FontFace:
    """A face name and the installed family its texts are drawn with ("" when
    no installed font can draw them); ``replaced``: the family stands in
    for a face that is not installed."""

    face: str
    family: str
    replaced: bool


def _listed(library: _native.Library, made: "ctypes._Pointer[_native.FontListStruct]") -> List[FontFace]:
    try:
        listed = made.contents
        return [FontFace((entry.face or b"").decode("utf-8", "replace"),
                         (entry.family or b"").decode("utf-8", "replace"), bool(entry.replaced))
                for entry in listed.faces[:listed.count]]
    finally:
        library.quick.kelvarion_font_list_free(made)


def query_faces(library: _native.Library, handle: int, names: Optional[Sequence[bytes]]) -> List[FontFace]:
    """kelvarion_font_faces, on a context whose lock is held; raises through
    the context's failure."""
    listed = None if names is None else (ctypes.c_char_p * (len(names) + 1))(*names, None)
    made = ctypes.POINTER(_native.FontListStruct)()
    status = library.work.kelvarion_font_faces(handle, listed, ctypes.byref(made))
    if status != 0:
        said = library.quick.kelvarion_context_message(handle)
        raise_status(status, said.decode("utf-8", "replace") if said else "")
    return _listed(library, made)


# What each face name is drawn with, asked once in a process: only adding a
# font file changes it.
_known: Dict[str, FontFace] = {}
_known_lock = threading.Lock()


def faces_drawn_with(library: _native.Library, handle: int, names: Iterable[str]) -> Dict[str, FontFace]:
    wanted = list(dict.fromkeys(names))
    with _known_lock:
        missing = [name for name in wanted if name not in _known]
    if missing:
        found = query_faces(library, handle, [_checks.utf8("face", name) for name in missing])
        with _known_lock:
            for name, face in zip(missing, found):
                _known[name] = face
    with _known_lock:
        return {name: _known[name] for name in wanted if name in _known}


def fonts(faces: Optional[Iterable[str]] = None, context: Optional["Context"] = None) -> List[FontFace]:
    """Each face name of ``faces`` with the installed family it is drawn
    with; without ``faces``, every Windows face name (宋体, 黑体, 仿宋 ...)
    the library maps to installed families."""
    names = None if faces is None else [_checks.utf8("faces", face) for face in
                                        ([faces] if isinstance(faces, str) else list(faces))]
    from ._context import given

    used = given(context)
    found: List[List[FontFace]] = []

    def body(library: _native.Library, handle: int) -> int:
        found.append(query_faces(library, handle, names))
        return 0

    used._call(body)
    return found[0]


def font_families(context: Optional["Context"] = None) -> List[str]:
    """Every installed family (and those of the font files added), sorted."""
    from ._context import given

    used = given(context)
    made = ctypes.POINTER(_native.FontListStruct)()
    used._call(lambda library, handle: int(library.work.kelvarion_font_families(handle, ctypes.byref(made))))
    return [face.family or face.face for face in _listed(used._library, made)]


def add_font_file(path: PathLike, context: Optional["Context"] = None) -> None:
    """Makes the faces of a font file (TrueType, OpenType, a collection)
    usable by the family names it declares, in every context of the
    process."""
    encoded = _checks.path("path", path)
    from ._context import given

    used = given(context)
    used._call(lambda library, handle: int(library.work.kelvarion_font_add_file(handle, encoded)))
    with _known_lock:
        _known.clear()
