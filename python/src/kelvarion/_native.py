"""The C interface of kelvarion_seal.h through ctypes.

Two handles on the one library: calls through ``CDLL`` release the GIL for
their duration (a render, an encoding, a store call), so threads render at
the same time; the short calls that only free memory or read a field go
through ``PyDLL`` and keep it, since dropping and taking back the GIL costs
more than they do (and, next to a busy Python thread, up to the
interpreter's switch interval each time).
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import threading
from typing import Any, Dict, List, Optional, Tuple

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
    9: "bad document",
    10: "unavailable",
}

FORMAT_INK = 0
FORMAT_RGBA = 1
FILE_PNG = 0
FILE_BMP = 1
FILE_BMP_BASE64 = 2
DOCUMENT_SVG = 1
DOCUMENT_PDF = 2
NOT_FOUND = 6

# The description's measurements in the order of kelvarion_seal.
MEASUREMENTS = (
    "width", "height", "borderWidth", "text1CharWidth", "text1CharHeight", "text1Offset",
    "text1ArcAngle", "innerBorderGap", "emblemSize", "barWidth", "barPenWidth", "barHeight",
    "barOffset", "text2CharWidth", "text2CharHeight", "text2Offset", "text3CharWidth",
    "text3CharHeight", "text3Offset", "text3ArcAngle",
)

UINT32_MAX = 0xFFFFFFFF

# The measurements added after the first description, in its order.
ADDED_MEASUREMENTS = ("sequenceCharWidth", "sequenceCharHeight", "sequenceOffset", "innerBorderWidth")


class SealStruct(ctypes.Structure):
    """kelvarion_seal."""

    _fields_ = (
        [("size", ctypes.c_uint32), ("shape", ctypes.c_int32)]
        + [(name, ctypes.c_char_p) for name in ("face", "text1", "text2", "text3")]
        + [(name, ctypes.c_double) for name in MEASUREMENTS]
        + [("emblem", ctypes.c_uint32), ("colour", ctypes.c_uint32), ("dpi", ctypes.c_uint32)]
        # Added after the first description: all zero, a seal draws as
        # MakeSeal draws it.
        + [(name, ctypes.c_char_p) for name in ("text1Face", "text2Face", "text3Face")]
        + [(name, ctypes.c_int32) for name in ("text1Weight", "text2Weight", "text3Weight", "sequenceWeight")]
        + [("sequence", ctypes.c_char_p), ("sequenceFace", ctypes.c_char_p)]
        + [(name, ctypes.c_double) for name in ADDED_MEASUREMENTS]
    )


class ImageStruct(ctypes.Structure):
    """kelvarion_image. The pixels are an address (not a pointer object), so
    that filling one in keeps no Python object alive with it."""

    _fields_ = [
        ("width", ctypes.c_uint32),
        ("height", ctypes.c_uint32),
        ("stride", ctypes.c_size_t),
        ("format", ctypes.c_int32),
        ("colour", ctypes.c_uint32),
        ("dpi", ctypes.c_uint32),
        ("pixels", ctypes.c_void_p),
    ]


class MeasurementStruct(ctypes.Structure):
    """kelvarion_measurement."""

    _fields_ = [("name", ctypes.c_char_p), ("kind", ctypes.c_int32), ("offset", ctypes.c_size_t),
                ("help", ctypes.c_char_p)]


class PresetFieldStruct(ctypes.Structure):
    """kelvarion_preset_field."""

    _fields_ = [("name", ctypes.c_char_p), ("texts", ctypes.c_uint32), ("help", ctypes.c_char_p),
                ("sample", ctypes.c_char_p), ("optional", ctypes.c_int32)]


class PresetStruct(ctypes.Structure):
    """kelvarion_preset."""

    _fields_ = [("name", ctypes.c_char_p), ("description", ctypes.c_char_p), ("field_count", ctypes.c_size_t),
                ("fields", ctypes.POINTER(PresetFieldStruct))]


PRESET_SAMPLES = 1  # KELVARION_PRESET_SAMPLES


class LayoutCharacterStruct(ctypes.Structure):
    """kelvarion_layout_character."""

    _fields_ = [("text", ctypes.c_int32), ("index", ctypes.c_uint32), ("byte_offset", ctypes.c_uint32),
                ("byte_length", ctypes.c_uint32)] + [(name, ctypes.c_double) for name in (
                    "x", "y", "rotation", "width", "height", "anchor_x", "anchor_y")]


class LayoutTextStruct(ctypes.Structure):
    """kelvarion_layout_text."""

    _fields_ = [("text", ctypes.c_int32), ("path", ctypes.c_int32), ("weight", ctypes.c_int32),
                ("standing", ctypes.c_int32), ("char_width", ctypes.c_double), ("char_height", ctypes.c_double),
                ("first_character", ctypes.c_size_t), ("character_count", ctypes.c_size_t)]


class LayoutStruct(ctypes.Structure):
    """kelvarion_layout."""

    _fields_ = [("width", ctypes.c_uint32), ("height", ctypes.c_uint32), ("outline", ctypes.c_int32)] + [
        (name, ctypes.c_double) for name in ("centre_x", "centre_y", "radius_x", "radius_y")] + [
        ("corner_count", ctypes.c_size_t), ("corners", ctypes.c_double * 8), ("border", ctypes.c_double),
        ("emblem_x", ctypes.c_double), ("emblem_y", ctypes.c_double), ("emblem_size", ctypes.c_double),
        ("text_count", ctypes.c_size_t), ("texts", LayoutTextStruct * 4), ("character_count", ctypes.c_size_t),
        ("characters", ctypes.POINTER(LayoutCharacterStruct))]


class FindingStruct(ctypes.Structure):
    """kelvarion_finding."""

    _fields_ = [("kind", ctypes.c_int32), ("text", ctypes.c_int32), ("other_text", ctypes.c_int32),
                ("character", ctypes.c_uint32), ("other_character", ctypes.c_uint32), ("pairs", ctypes.c_uint32),
                ("millimetres", ctypes.c_double), ("fit_helps", ctypes.c_int32), ("fields", ctypes.c_char_p),
                ("message", ctypes.c_char_p)]


class FindingsStruct(ctypes.Structure):
    """kelvarion_findings."""

    _fields_ = [("count", ctypes.c_size_t), ("findings", ctypes.POINTER(FindingStruct))]


class FontFaceStruct(ctypes.Structure):
    """kelvarion_font_face."""

    _fields_ = [("face", ctypes.c_char_p), ("family", ctypes.c_char_p), ("replaced", ctypes.c_int32)]


class FontListStruct(ctypes.Structure):
    """kelvarion_font_list."""

    _fields_ = [("count", ctypes.c_size_t), ("faces", ctypes.POINTER(FontFaceStruct))]


class SegmentStruct(ctypes.Structure):
    """kelvarion_signature_segment."""

    _fields_ = [(name, ctypes.c_int32) for name in ("x1", "y1", "x2", "y2", "width")]


class SignatureStruct(ctypes.Structure):
    """kelvarion_signature."""

    # The segments are an address: an array type for each count of them would
    # stay in ctypes' cache for good.
    _fields_ = [(name, ctypes.c_uint32) for name in ("size", "width", "height", "colour", "dpi")] + [
        ("segments", ctypes.c_void_p), ("segment_count", ctypes.c_size_t)]


class SignerStruct(ctypes.Structure):
    """kelvarion_signer. The secret is an address: a pointer object would
    keep a copy of it alive with the description."""

    _fields_ = [
        ("size", ctypes.c_uint32),
        ("pkcs12", ctypes.c_char_p), ("key", ctypes.c_char_p), ("pkcs11_uri", ctypes.c_char_p),
        ("pkcs11_module", ctypes.c_char_p), ("certificates", ctypes.c_char_p), ("chain", ctypes.c_char_p),
        ("secret", ctypes.c_void_p), ("secret_size", ctypes.c_size_t), ("secret_file", ctypes.c_char_p),
        ("secret_env", ctypes.c_char_p), ("tsa_url", ctypes.c_char_p), ("tsa_timeout", ctypes.c_int32),
        ("certify", ctypes.c_int32), ("flags", ctypes.c_uint32), ("field_name", ctypes.c_char_p),
        ("reason", ctypes.c_char_p), ("location", ctypes.c_char_p), ("reserve", ctypes.c_size_t),
        ("digest_path", ctypes.c_char_p),
    ]


class StampStruct(ctypes.Structure):
    """kelvarion_stamp."""

    _fields_ = [("size", ctypes.c_uint32), ("seal", ctypes.POINTER(SealStruct)),
                ("signature", ctypes.POINTER(SignatureStruct)), ("pages", ctypes.c_char_p),
                ("across", ctypes.c_int32), ("corner", ctypes.c_int32)] + [
        (name, ctypes.c_double) for name in ("x", "y", "rotation", "opacity", "dpi")] + [
        ("signer", ctypes.POINTER(SignerStruct)), ("flags", ctypes.c_uint32), ("quality", ctypes.c_int32)]


STAMP_ALLOW_REWRITE = 0x1  # KELVARION_STAMP_ALLOW_REWRITE
STAMP_OVER_ANNOTATIONS = 0x4  # KELVARION_STAMP_OVER_ANNOTATIONS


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
_void_p = ctypes.c_void_p
_size_p = _P(ctypes.c_size_t)

# Calls that do real work: the GIL is released while they run.
_RELEASING: Dict[str, Tuple[Any, List[Any]]] = {
    "kelvarion_context_create": (ctypes.c_int, [_P(_void_p)]),
    "kelvarion_context_free": (None, [_void_p]),
    "kelvarion_emblem_add_rgba": (
        ctypes.c_int, [_void_p, ctypes.c_uint32, ctypes.c_uint32, _void_p, ctypes.c_size_t, _P(ctypes.c_uint32)]),
    "kelvarion_render_checked": (ctypes.c_int, [_void_p, _P(SealStruct), ctypes.c_int, _P(_void_p),
                                                _P(_P(FindingsStruct))]),
    "kelvarion_render_encode": (ctypes.c_int, [_void_p, _P(SealStruct), ctypes.c_int, _P(_void_p), _size_p,
                                               _P(_P(FindingsStruct))]),
    "kelvarion_seal_check": (ctypes.c_int, [_void_p, _P(SealStruct), _P(_P(FindingsStruct))]),
    "kelvarion_seal_fit": (ctypes.c_int, [_void_p, _P(SealStruct)]),
    "kelvarion_image_encode": (ctypes.c_int, [_void_p, _P(ImageStruct), ctypes.c_int, _P(_void_p), _size_p]),
    "kelvarion_image_save": (ctypes.c_int, [_void_p, _P(ImageStruct), ctypes.c_char_p, ctypes.c_int]),
    "kelvarion_render_document": (ctypes.c_int, [_void_p, _P(SealStruct), ctypes.c_int, _P(_void_p), _size_p]),
    "kelvarion_template_save": (ctypes.c_int, [_void_p, ctypes.c_char_p, ctypes.c_char_p, _P(SealStruct)]),
    "kelvarion_template_find": (ctypes.c_int, [_void_p, ctypes.c_char_p, ctypes.c_char_p, _P(ctypes.c_int32)]),
    "kelvarion_template_load": (ctypes.c_int, [_void_p, ctypes.c_char_p, ctypes.c_char_p, _P(_P(TemplateStruct))]),
    "kelvarion_template_list_all": (ctypes.c_int, [_void_p, ctypes.c_char_p, _P(_P(TemplateListStruct))]),
    "kelvarion_template_delete": (ctypes.c_int, [_void_p, ctypes.c_char_p, ctypes.c_char_p]),
    "kelvarion_template_rename": (ctypes.c_int, [_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]),
    "kelvarion_template_backup": (ctypes.c_int, [_void_p, ctypes.c_char_p, ctypes.c_char_p]),
    "kelvarion_template_restore": (ctypes.c_int, [_void_p, ctypes.c_char_p, ctypes.c_char_p]),
    "kelvarion_font_faces": (ctypes.c_int, [_void_p, _P(ctypes.c_char_p), _P(_P(FontListStruct))]),
    "kelvarion_font_families": (ctypes.c_int, [_void_p, _P(_P(FontListStruct))]),
    "kelvarion_font_add_file": (ctypes.c_int, [_void_p, ctypes.c_char_p]),
    "kelvarion_render_signature": (ctypes.c_int, [_void_p, _P(SignatureStruct), ctypes.c_int, _P(_void_p)]),
    "kelvarion_render_signature_document": (ctypes.c_int, [_void_p, _P(SignatureStruct), ctypes.c_int, _P(_void_p),
                                                           _size_p]),
    "kelvarion_seal_layout": (ctypes.c_int, [_void_p, _P(SealStruct), _P(_P(LayoutStruct))]),
    "kelvarion_stamp_file": (ctypes.c_int, [_void_p, _P(StampStruct), ctypes.c_char_p, ctypes.c_char_p, _P(_void_p),
                                            _size_p, _P(ctypes.c_uint32)]),
    "kelvarion_verify_file": (ctypes.c_int, [_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32, _P(_void_p),
                                             _size_p, _P(ctypes.c_int32)]),
    "kelvarion_signature_complete": (ctypes.c_int, [_void_p, _P(SignerStruct), ctypes.c_char_p, ctypes.c_char_p,
                                                    ctypes.c_size_t, ctypes.c_int32, ctypes.c_char_p]),
    "kelvarion_stamp_bytes": (ctypes.c_int, [_void_p, _P(StampStruct), _void_p, ctypes.c_size_t, ctypes.c_char_p,
                                             _P(_void_p), _size_p, _P(ctypes.c_uint32)]),
}

# Calls that take microseconds: the GIL is kept.
_HOLDING: Dict[str, Tuple[Any, List[Any]]] = {
    "kelvarion_status_name": (ctypes.c_char_p, [ctypes.c_int]),
    "kelvarion_context_message": (ctypes.c_char_p, [_void_p]),
    "kelvarion_context_notice": (ctypes.c_char_p, [_void_p]),
    "kelvarion_layout_free": (None, [_P(LayoutStruct)]),
    "kelvarion_findings_free": (None, [_P(FindingsStruct)]),
    "kelvarion_font_list_free": (None, [_P(FontListStruct)]),
    "kelvarion_stamp_init_size": (ctypes.c_int, [_P(StampStruct), ctypes.c_size_t]),
    "kelvarion_signer_init_size": (ctypes.c_int, [_P(SignerStruct), ctypes.c_size_t]),
    "kelvarion_emblem_remove": (ctypes.c_int, [_void_p, ctypes.c_uint32]),
    "kelvarion_emblem_count": (ctypes.c_uint32, [_void_p]),
    "kelvarion_version": (ctypes.c_char_p, []),
    "kelvarion_seal_init_size": (ctypes.c_int, [_P(SealStruct), ctypes.c_size_t]),
    "kelvarion_seal_free": (None, [_void_p]),
    "kelvarion_seal_preset": (ctypes.c_int, [_void_p, ctypes.c_char_p, _P(ctypes.c_char_p), ctypes.c_uint32,
                                             _P(_void_p)]),
    "kelvarion_measurement_count": (ctypes.c_size_t, []),
    "kelvarion_measurement_at": (_P(MeasurementStruct), [ctypes.c_size_t]),
    "kelvarion_preset_count": (ctypes.c_size_t, []),
    "kelvarion_preset_at": (_P(PresetStruct), [ctypes.c_size_t]),
    "kelvarion_image_free": (None, [_void_p]),
    "kelvarion_bytes_free": (None, [_void_p]),
    "kelvarion_template_to_text": (ctypes.c_int, [_void_p, _P(SealStruct), _P(_void_p), _size_p]),
    "kelvarion_template_from_text": (ctypes.c_int, [_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                                    _P(_P(TemplateStruct))]),
    "kelvarion_template_free": (None, [_P(TemplateStruct)]),
    "kelvarion_template_list_free": (None, [_P(TemplateListStruct)]),
}

LIBRARY_NAME = "libkelvarion.so.0"


class Library:
    """The loaded library: ``work`` releases the GIL, ``quick`` keeps it."""

    def __init__(self, path: str) -> None:
        self.path = path
        self.work = ctypes.CDLL(path)
        self.quick = ctypes.PyDLL(path)
        for table, handle in ((_RELEASING, self.work), (_HOLDING, self.quick)):
            for name, (result, arguments) in table.items():
                function = getattr(handle, name)
                function.restype = result
                function.argtypes = arguments


_library: Optional[Library] = None
_library_lock = threading.Lock()


def candidates() -> List[str]:
    """Where the library is looked for, in order: beside the package (the
    wheel's own copy), $KELVARION_LIBRARY, then wherever the loader finds
    the installed one."""
    names = []
    bundled = os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_NAME)
    if os.path.exists(bundled):
        names.append(bundled)
    named = os.environ.get("KELVARION_LIBRARY")
    if named:
        names.append(named)
    found = ctypes.util.find_library("kelvarion")
    if found:
        names.append(found)
    names += [LIBRARY_NAME, "libkelvarion.so"]
    return names


def library() -> Library:
    """The library, loaded on first use."""
    global _library
    loaded = _library
    if loaded is not None:
        return loaded
    with _library_lock:
        if _library is None:
            errors = []
            for name in candidates():
                try:
                    _library = Library(name)
                    break
                except (OSError, AttributeError) as error:
                    errors.append(str(error))
            else:
                raise OSError(
                    "the Kelvarion library was found neither beside the package nor where the loader "
                    "looks (set KELVARION_LIBRARY to its path): " + "; ".join(errors))
        return _library
