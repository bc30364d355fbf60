"""Templates: named seals in a store file."""

from __future__ import annotations

import ctypes
import dataclasses
import os
from typing import Iterator, List, Optional, Union

from . import _checks, _native
from ._context import Context, thread_context
from ._image import Image
from ._seal import STAR, Seal

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

_PREVIEW_SIDE = 64


@dataclasses.dataclass(frozen=True)
class Template:
    """A stored seal: its name, description, place in the store and preview
    (a 64 x 64 ink image in the seal's colour)."""

    name: str
    seal: Seal
    index: int
    preview: Image


def _template(native: _native.TemplateStruct) -> Template:
    description = native.seal.contents
    seal = Seal._from_struct(description)
    preview = Image.frombuffer(bytes(native.preview), _PREVIEW_SIDE, _PREVIEW_SIDE, "ink",
                               description.colour & 0xFFFFFF, description.dpi)
    return Template(native.name.decode("utf-8", "replace"), seal, native.index, preview)


class Store:
    """Named seals in a store file of the library's format (shared with the
    fifteen C exports); ``None`` is the library's own store. A file that is
    not a store is refused (StoreError) and never written. Names are
    compared exactly. A seal whose emblem is a picture is stored without it
    (the store keeps emblem numbers only); the star is kept."""

    def __init__(self, path: Optional[PathLike] = None, context: Optional[Context] = None) -> None:
        self._path = _checks.optional_path("path", path)
        if context is not None and not isinstance(context, Context):
            raise TypeError("context: expected a Context, not %s" % type(context).__name__)
        self._context = context

    @property
    def path(self) -> Optional[str]:
        return None if self._path is None else os.fsdecode(self._path)

    def __repr__(self) -> str:
        return "Store(%r)" % (self.path,)

    def _ctx(self) -> Context:
        return self._context or thread_context()

    def save(self, name: str, seal: Seal) -> None:
        """Stores the seal under the name, with the preview of its rendering;
        a stored name is overwritten in place."""
        encoded = _checks.utf8("name", name)
        if not isinstance(seal, Seal):
            raise TypeError("seal: expected a Seal, not %s" % type(seal).__name__)
        stored = seal if seal.emblem in (None, STAR) else seal.replace(emblem=None)
        native, kept = stored._struct_for(_native.STAR if stored.emblem is STAR else 0)
        self._ctx()._call(lambda lib, handle: int(lib.work.kelvarion_template_save(handle, self._path, encoded,
                                                                                ctypes.byref(native))))

    def find(self, name: str) -> Optional[int]:
        """The named template's index, or None."""
        encoded = _checks.utf8("name", name)
        index = ctypes.c_int32()

        def body(lib: _native.Library, handle: int) -> int:
            status = int(lib.work.kelvarion_template_find(handle, self._path, encoded, ctypes.byref(index)))
            if status == _native.NOT_FOUND:
                index.value = -1
                return 0
            return status

        self._ctx()._call(body)
        return None if index.value < 0 else index.value

    def __contains__(self, name: object) -> bool:
        return isinstance(name, str) and self.find(name) is not None

    def load(self, name: str) -> Template:
        """The named template; TemplateNotFoundError when there is none."""
        encoded = _checks.utf8("name", name)
        result = ctypes.POINTER(_native.TemplateStruct)()
        context = self._ctx()
        context._call(lambda lib, handle: int(lib.work.kelvarion_template_load(handle, self._path, encoded,
                                                                            ctypes.byref(result))))
        try:
            return _template(result.contents)
        finally:
            context._library.quick.kelvarion_template_free(result)

    def list(self) -> List[Template]:
        """Every template with its preview, in the order of the store (none
        when there is no store yet)."""
        result = ctypes.POINTER(_native.TemplateListStruct)()
        context = self._ctx()
        context._call(lambda lib, handle: int(lib.work.kelvarion_template_list_all(handle, self._path,
                                                                                ctypes.byref(result))))
        try:
            listed = result.contents
            return [_template(listed.templates[i]) for i in range(listed.count)]
        finally:
            context._library.quick.kelvarion_template_list_free(result)

    def __iter__(self) -> Iterator[Template]:
        return iter(self.list())

    def __len__(self) -> int:
        return len(self.list())

    def delete(self, name: str) -> None:
        """Removes the named template; those after it move up one index."""
        encoded = _checks.utf8("name", name)
        self._ctx()._call(lambda lib, handle: int(lib.work.kelvarion_template_delete(handle, self._path, encoded)))

    def rename(self, name: str, new_name: str) -> None:
        """Gives the named template another name, in place."""
        old, new = _checks.utf8("name", name), _checks.utf8("new_name", new_name)
        self._ctx()._call(lambda lib, handle: int(lib.work.kelvarion_template_rename(handle, self._path, old, new)))

    def backup(self, path: PathLike) -> None:
        """Copies the whole store to the file at ``path`` (replacing a
        regular file there); TemplateNotFoundError when there is no store
        yet. The store is read under its lock: the copy holds whole
        templates only."""
        target = _checks.path("path", path)
        self._ctx()._call(lambda lib, handle: int(lib.work.kelvarion_template_backup(handle, self._path, target)))

    def restore(self, path: PathLike) -> None:
        """Replaces the whole store with the store file at ``path`` (a
        backup); a file that is not a store is refused and the store left as
        it was."""
        source = _checks.path("path", path)
        self._ctx()._call(lambda lib, handle: int(lib.work.kelvarion_template_restore(handle, self._path, source)))
