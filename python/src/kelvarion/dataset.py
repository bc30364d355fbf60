"""Seal data sets for recognition research, from libkelvarion-dataset.

Each sample is an aged, photographed-looking seal and its exact labels: the
text lines with their transcriptions and polygons (arc texts as curved
polygons, as ICDAR 2023 ReST labels seals), each character's rotated box,
the seal's outline and the parameters that made it. Sample *n* of a seed is
the same on every machine and thread.

    >>> from kelvarion.dataset import DataSet
    >>> for image, labels in DataSet(seed=7, blur=0.5).samples(100):
    ...     print(image.width, labels["texts"][0]["transcription"])

Making a sample releases the GIL; ``samples(threads=8)`` makes them on eight
threads, each with a data set of its own, and yields them in order.
"""

from __future__ import annotations

import ctypes
import json
import os
import threading
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Dict, Iterator, List, Optional, Tuple

from . import _native

__all__ = ["DataSet", "DataSetImage", "effects", "kinds"]


class _SampleStruct(ctypes.Structure):
    """kelvarion_dataset_sample."""

    _fields_ = [
        ("index", ctypes.c_uint64),
        ("name", ctypes.c_char_p),
        ("width", ctypes.c_uint32),
        ("height", ctypes.c_uint32),
        ("stride", ctypes.c_size_t),
        ("rgb", ctypes.POINTER(ctypes.c_uint8)),
        ("labels", ctypes.c_char_p),
        ("rest", ctypes.c_char_p),
    ]


class _EffectStruct(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("standard", ctypes.c_double), ("summary", ctypes.c_char_p)]


class _KindStruct(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("summary", ctypes.c_char_p)]


_P = ctypes.POINTER
_SIGNATURES = {
    "kelvarion_dataset_create": (ctypes.c_int, [_P(ctypes.c_void_p)]),
    "kelvarion_dataset_free": (None, [ctypes.c_void_p]),
    "kelvarion_dataset_message": (ctypes.c_char_p, [ctypes.c_void_p]),
    "kelvarion_dataset_set": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]),
    "kelvarion_dataset_sample_make": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint64, _P(_P(_SampleStruct))]),
    "kelvarion_dataset_sample_free": (None, [_P(_SampleStruct)]),
    "kelvarion_dataset_save": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint64, ctypes.c_char_p, ctypes.c_void_p]),
    "kelvarion_dataset_effect_count": (ctypes.c_size_t, []),
    "kelvarion_dataset_effect_at": (_P(_EffectStruct), [ctypes.c_size_t]),
    "kelvarion_dataset_kind_count": (ctypes.c_size_t, []),
    "kelvarion_dataset_kind_at": (_P(_KindStruct), [ctypes.c_size_t]),
}

_library: Optional[ctypes.CDLL] = None
_lock = threading.Lock()


def _candidates() -> List[str]:
    named = os.environ.get("KELVARION_DATASET_LIBRARY")
    if named:
        return [named]
    # The wheel's copy beside the package, then beside the seal library the
    # package was pointed at, then wherever the loader finds it.
    name = "libkelvarion-dataset.so.0"
    places = [os.path.join(os.path.dirname(os.path.abspath(__file__)), name)]
    seal = os.environ.get("KELVARION_LIBRARY")
    if seal:
        places.append(os.path.join(os.path.dirname(seal), name))
    return [p for p in places if os.path.exists(p)] + [name, "libkelvarion-dataset.so"]


def _load() -> ctypes.CDLL:
    global _library
    with _lock:
        if _library is None:
            _native.library()  # the seal library first: the data set library is built on it
            errors = []
            for name in _candidates():
                try:
                    loaded = ctypes.CDLL(name)
                    break
                except OSError as error:
                    errors.append(str(error))
            else:
                raise OSError(
                    "the Kelvarion data set library is not installed where the loader looks "
                    "(set KELVARION_DATASET_LIBRARY to its path): " + "; ".join(errors)
                )
            for name, (result, arguments) in _SIGNATURES.items():
                function = getattr(loaded, name)
                function.restype = result
                function.argtypes = arguments
            _library = loaded
    return _library


def effects() -> Dict[str, float]:
    """Every effect of the realism stage and its standard strength."""
    lib = _load()
    out = {}
    for i in range(lib.kelvarion_dataset_effect_count()):
        effect = lib.kelvarion_dataset_effect_at(i).contents
        out[effect.name.decode()] = effect.standard
    return out


def kinds() -> List[str]:
    """The kinds of seal a data set draws."""
    lib = _load()
    return [lib.kelvarion_dataset_kind_at(i).contents.name.decode() for i in range(lib.kelvarion_dataset_kind_count())]


class DataSetImage:
    """A sample's picture: RGB, the top row first."""

    def __init__(self, width: int, height: int, rgb: bytes) -> None:
        self.width = width
        self.height = height
        self.rgb = rgb

    def to_numpy(self) -> Any:
        import numpy

        return numpy.frombuffer(self.rgb, dtype=numpy.uint8).reshape(self.height, self.width, 3)

    def to_pil(self) -> Any:
        from PIL import Image as PilImage

        return PilImage.frombytes("RGB", (self.width, self.height), self.rgb)


class DataSet:
    """The samples of a seed and settings: ``DataSet(seed, dpi=300, kinds=None,
    plain=False, **strengths)``, a strength (0 to 1) by each effect's name
    (:func:`effects`)."""

    def __init__(self, seed: int = 0, *, dpi: int = 300, kinds: Optional[List[str]] = None, plain: bool = False,
                 **strengths: float) -> None:
        self._settings: List[Tuple[str, str]] = [("seed", str(seed)), ("dpi", str(dpi))]
        if plain:
            self._settings.append(("effects", "none"))
        if kinds:
            self._settings.append(("kinds", ",".join(kinds)))
        self._settings += [(name, repr(float(value))) for name, value in strengths.items()]
        self._local = threading.local()
        self._handle()  # the settings are checked now

    def _handle(self) -> ctypes.c_void_p:
        handle = getattr(self._local, "handle", None)
        if handle is None:
            lib = _load()
            handle = ctypes.c_void_p()
            status = lib.kelvarion_dataset_create(ctypes.byref(handle))
            if status != 0:
                raise MemoryError("cannot make a data set")
            for name, value in self._settings:
                if lib.kelvarion_dataset_set(handle, name.encode(), value.encode()) != 0:
                    message = lib.kelvarion_dataset_message(handle).decode()
                    lib.kelvarion_dataset_free(handle)
                    raise ValueError(message)
            self._local.handle = handle
            # Freed with the thread's data (threading.local) or the object.
            self._local.finalizer = _Freer(lib, handle)
        return handle

    def sample(self, index: int) -> Tuple[DataSetImage, Dict[str, Any]]:
        """Sample ``index``: its picture and its labels (the plain JSON, read)."""
        lib = _load()
        handle = self._handle()
        out = _P(_SampleStruct)()
        if lib.kelvarion_dataset_sample_make(handle, index, ctypes.byref(out)) != 0:
            raise RuntimeError(lib.kelvarion_dataset_message(handle).decode())
        try:
            s = out.contents
            rgb = ctypes.string_at(s.rgb, s.stride * s.height)
            labels = json.loads(s.labels.decode())
            return DataSetImage(s.width, s.height, rgb), labels
        finally:
            lib.kelvarion_dataset_sample_free(out)

    def samples(self, count: int, start: int = 0, threads: int = 1) -> Iterator[Tuple[DataSetImage, Dict[str, Any]]]:
        """Samples ``start`` to ``start + count - 1``, in order, made on ``threads`` threads."""
        if threads <= 1:
            for index in range(start, start + count):
                yield self.sample(index)
            return
        with ThreadPoolExecutor(max_workers=threads) as pool:
            window = []
            for index in range(start, start + count):
                window.append(pool.submit(self.sample, index))
                if len(window) >= 2 * threads:
                    yield window.pop(0).result()
            for future in window:
                yield future.result()

    def save(self, index: int, directory: str) -> None:
        """Writes sample ``index`` as images/NAME.png and labels/NAME.json under ``directory``."""
        lib = _load()
        handle = self._handle()
        if lib.kelvarion_dataset_save(handle, index, os.fsencode(directory), None) != 0:
            raise OSError(lib.kelvarion_dataset_message(handle).decode())


class _Freer:
    def __init__(self, lib: ctypes.CDLL, handle: ctypes.c_void_p) -> None:
        self._lib = lib
        self._handle = handle

    def __del__(self) -> None:
        self._lib.kelvarion_dataset_free(self._handle)
