"""The C interface of kelvarion_seal.h through ctypes.

Foreign calls through a ``ctypes.CDLL`` release the GIL for their duration,
so renders on several threads run at the same time.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import threading
from typing import Optional

STAR = 0xFFFFFFFF  # KELVARION_EMBLEM_STAR

STATUS_NAMES = {
    0: "ok",
    1: "bad argument",
    2: "size limit",
    3: "font not found",
    4: "out of memory",
    5: "unknown emblem",
    6: "not found",
    7: "input/output error",
    8: "drawing refused",
}

FORMAT_INK = 0
FORMAT_RGBA = 1
FILE_PNG = 0
FILE_BMP = 1

MEASUREMENTS = (
    "width", "height", "borderWidth", "text1CharWidth", "text1CharHeight", "text1Offset",
    "text1ArcAngle", "innerBorderGap", "emblemSize", "barWidth", "barPenWidth", "barHeight",
    "barOffset", "text2CharWidth", "text2CharHeight", "text2Offset", "text3CharWidth",
    "text3CharHeight", "text3Offset", "text3ArcAngle",
)


class SealStruct(ctypes.Structure):
    """kelvarion_seal."""

    _fields_ = (
        [("size", ctypes.c_uint32), ("shape", ctypes.c_int32)]
        + [(name, ctypes.c_char_p) for name in ("face", "text1", "text2", "text3")]
        + [(name, ctypes.c_double) for name in MEASUREMENTS]
        + [("emblem", ctypes.c_uint32), ("colour", ctypes.c_uint32), ("dpi", ctypes.c_uint32)]
    )


class ImageStruct(ctypes.Structure):
    """kelvarion_image."""

    _fields_ = [
        ("width", ctypes.c_uint32),
        ("height", ctypes.c_uint32),
        ("stride", ctypes.c_size_t),
        ("format", ctypes.c_int32),
        ("colour", ctypes.c_uint32),
        ("dpi", ctypes.c_uint32),
        ("pixels", ctypes.POINTER(ctypes.c_uint8)),
    ]


class TemplateStruct(ctypes.Structure):
    """kelvarion_template."""

    _fields_ = [
        ("name", ctypes.c_char_p),
        ("seal", ctypes.POINTER(SealStruct)),
        ("index", ctypes.c_int32),
        ("preview", ctypes.c_uint8 * (64 * 64)),
    ]


class TemplateListStruct(ctypes.Structure):
    """kelvarion_template_list."""

    _fields_ = [("count", ctypes.c_size_t), ("templates", ctypes.POINTER(TemplateStruct))]


_P = ctypes.POINTER
_context_p = ctypes.c_void_p

_SIGNATURES = {
    "kelvarion_status_name": (ctypes.c_char_p, [ctypes.c_int]),
    "kelvarion_context_create": (ctypes.c_int, [_P(_context_p)]),
    "kelvarion_context_free": (None, [_context_p]),
    "kelvarion_context_message": (ctypes.c_char_p, [_context_p]),
    "kelvarion_emblem_add_rgba": (
        ctypes.c_int,
        [_context_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_char_p, ctypes.c_size_t, _P(ctypes.c_uint32)],
    ),
    "kelvarion_emblem_count": (ctypes.c_uint32, [_context_p]),
    "kelvarion_seal_init_size": (ctypes.c_int, [_P(SealStruct), ctypes.c_size_t]),
    "kelvarion_seal_free": (None, [_P(SealStruct)]),
    "kelvarion_seal_preset": (
        ctypes.c_int,
        [_context_p, ctypes.c_char_p, _P(ctypes.c_char_p), ctypes.c_uint32, _P(_P(SealStruct))],
    ),
    "kelvarion_render": (ctypes.c_int, [_context_p, _P(SealStruct), ctypes.c_int, _P(_P(ImageStruct))]),
    "kelvarion_image_free": (None, [_P(ImageStruct)]),
    "kelvarion_image_encode": (
        ctypes.c_int,
        [_context_p, _P(ImageStruct), ctypes.c_int, _P(_P(ctypes.c_uint8)), _P(ctypes.c_size_t)],
    ),
    "kelvarion_bytes_free": (None, [_P(ctypes.c_uint8)]),
    "kelvarion_render_document": (
        ctypes.c_int,
        [_context_p, _P(SealStruct), ctypes.c_int, _P(_P(ctypes.c_uint8)), _P(ctypes.c_size_t)],
    ),
    "kelvarion_template_rename": (ctypes.c_int, [_context_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]),
    "kelvarion_template_save": (ctypes.c_int, [_context_p, ctypes.c_char_p, ctypes.c_char_p, _P(SealStruct)]),
    "kelvarion_template_find": (ctypes.c_int, [_context_p, ctypes.c_char_p, ctypes.c_char_p, _P(ctypes.c_int32)]),
    "kelvarion_template_load": (
        ctypes.c_int,
        [_context_p, ctypes.c_char_p, ctypes.c_char_p, _P(_P(TemplateStruct))],
    ),
    "kelvarion_template_list_all": (ctypes.c_int, [_context_p, ctypes.c_char_p, _P(_P(TemplateListStruct))]),
    "kelvarion_template_delete": (ctypes.c_int, [_context_p, ctypes.c_char_p, ctypes.c_char_p]),
    "kelvarion_template_free": (None, [_P(TemplateStruct)]),
    "kelvarion_template_list_free": (None, [_P(TemplateListStruct)]),
}

_library: Optional[ctypes.CDLL] = None
_library_lock = threading.Lock()


def _candidates() -> list:
    named = os.environ.get("KELVARION_LIBRARY")
    if named:
        return [named]
    found = ctypes.util.find_library("kelvarion")
    names = [found] if found else []
    return names + ["libkelvarion.so.0", "libkelvarion.so"]


def library() -> ctypes.CDLL:
    """The loaded library: $KELVARION_LIBRARY, else the one the loader finds."""
    global _library
    if _library is not None:
        return _library
    with _library_lock:
        if _library is None:
            errors = []
            for name in _candidates():
                try:
                    loaded = ctypes.CDLL(name)
                    break
                except OSError as error:
                    errors.append(str(error))
            else:
                raise OSError(
                    "the Kelvarion library is not installed where the loader looks "
                    "(set KELVARION_LIBRARY to its path): " + "; ".join(errors)
                )
            for name, (result, arguments) in _SIGNATURES.items():
                function = getattr(loaded, name)
                function.restype = result
                function.argtypes = arguments
            _library = loaded
    return _library
