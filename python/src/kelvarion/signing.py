"""PDF signatures: verifying a document's, and finishing a two-step one.

Signing itself is stamping with a signer (``kelvarion stamp --certificate``,
or ``kelvarion_stamp_file`` with a ``kelvarion_signer``); this module reads
what signatures say.

    >>> from kelvarion import signing
    >>> report = signing.verify("signed.pdf", trust="ca.pem")
    >>> report["allValid"], [s["signer"] for s in report["signatures"]]

:func:`verify` returns the library's JSON report as a dict: ``allValid``
and, for each signature, ``signer``, ``signingTime``, ``timestamp``,
``byteRange``, ``wholeDocument``, ``laterChanges``, ``chain`` and
``problem`` (None when it holds). :func:`complete_signature` puts an
outside signer's signature value or CMS into a PDF that
``kelvarion stamp ... --prepare`` prepared.
"""

from __future__ import annotations

import ctypes
import json
import os
from typing import Any, Dict, Optional, Union

from . import _native
from ._errors import raise_status

__all__ = ["verify", "verify_text", "complete_signature"]

PathLike = Union[str, "os.PathLike[str]"]


class _SignerStruct(ctypes.Structure):
    """kelvarion_signer, as the library declares it."""

    _fields_ = [
        ("size", ctypes.c_uint32),
        ("pkcs12", ctypes.c_char_p), ("key", ctypes.c_char_p), ("pkcs11_uri", ctypes.c_char_p),
        ("pkcs11_module", ctypes.c_char_p), ("certificates", ctypes.c_char_p), ("chain", ctypes.c_char_p),
        ("secret", ctypes.c_char_p), ("secret_size", ctypes.c_size_t), ("secret_file", ctypes.c_char_p),
        ("secret_env", ctypes.c_char_p), ("tsa_url", ctypes.c_char_p), ("tsa_timeout", ctypes.c_int32),
        ("certify", ctypes.c_int32), ("flags", ctypes.c_uint32), ("field_name", ctypes.c_char_p),
        ("reason", ctypes.c_char_p), ("location", ctypes.c_char_p), ("reserve", ctypes.c_size_t),
        ("digest_path", ctypes.c_char_p),
    ]


def _encoded(path: Optional[PathLike]) -> Optional[bytes]:
    return None if path is None else os.fsencode(path)


class _Call:
    """A context of its own for one call, and the library's functions."""

    def __init__(self) -> None:
        self.library = _native.library().work
        self.library.kelvarion_verify_file.restype = ctypes.c_int
        self.library.kelvarion_verify_file.argtypes = [
            ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32,
            ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8)), ctypes.POINTER(ctypes.c_size_t),
            ctypes.POINTER(ctypes.c_int32)]
        self.library.kelvarion_signature_complete.restype = ctypes.c_int
        self.library.kelvarion_signature_complete.argtypes = [
            ctypes.c_void_p, ctypes.POINTER(_SignerStruct), ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t,
            ctypes.c_int32, ctypes.c_char_p]
        self.library.kelvarion_signer_init_size.restype = ctypes.c_int
        self.library.kelvarion_signer_init_size.argtypes = [ctypes.POINTER(_SignerStruct), ctypes.c_size_t]
        self.library.kelvarion_context_message.restype = ctypes.c_char_p
        self.library.kelvarion_context_message.argtypes = [ctypes.c_void_p]
        handle = ctypes.c_void_p()
        status = self.library.kelvarion_context_create(ctypes.byref(handle))
        if status != 0:
            raise_status(int(status), "cannot create a context")
        self.context = handle.value

    def __enter__(self) -> "_Call":
        return self

    def __exit__(self, *details: Any) -> None:
        self.library.kelvarion_context_free(ctypes.c_void_p(self.context))

    def check(self, status: int) -> None:
        if status != 0:
            message = self.library.kelvarion_context_message(self.context)
            raise_status(status, message.decode("utf-8", "replace") if message else "")


def _report(path: PathLike, trust: Optional[PathLike], as_json: bool) -> "tuple[str, bool]":
    with _Call() as call:
        data = ctypes.POINTER(ctypes.c_uint8)()
        size = ctypes.c_size_t()
        valid = ctypes.c_int32()
        call.check(call.library.kelvarion_verify_file(
            call.context, _encoded(path), _encoded(trust), 1 if as_json else 0, ctypes.byref(data),
            ctypes.byref(size), ctypes.byref(valid)))
        try:
            text = ctypes.string_at(data, size.value).decode("utf-8", "replace")
        finally:
            call.library.kelvarion_bytes_free(data)
        return text, valid.value == 1


def verify(path: PathLike, trust: Optional[PathLike] = None) -> Dict[str, Any]:
    """Every signature of the PDF at ``path`` checked, the chains against
    the PEM certificates of ``trust`` (None: not checked); the report as a
    dict. Raises a KelvarionError for a file that is not a readable PDF."""
    text, _ = _report(path, trust, True)
    report: Dict[str, Any] = json.loads(text)
    return report


def verify_text(path: PathLike, trust: Optional[PathLike] = None) -> "tuple[str, bool]":
    """The same report as ``kelvarion verify`` prints it, and whether every
    signature holds."""
    return _report(path, trust, False)


def complete_signature(prepared: PathLike, output: PathLike, value: bytes, *, is_cms: bool = False,
                       certificates: Optional[PathLike] = None, tsa_url: Optional[str] = None) -> None:
    """Step two of two-step signing: ``value`` is the outside signer's
    signature of the prepared signed attributes (with the signer's PEM
    ``certificates``), or with ``is_cms`` its CMS over the document digest.
    The signed PDF goes to ``output``; nothing is written on failure."""
    signer = _SignerStruct()
    with _Call() as call:
        call.check(call.library.kelvarion_signer_init_size(ctypes.byref(signer), ctypes.sizeof(signer)))
        kept = [_encoded(certificates), None if tsa_url is None else tsa_url.encode("utf-8")]
        signer.certificates = kept[0]
        signer.tsa_url = kept[1]
        call.check(call.library.kelvarion_signature_complete(
            call.context, ctypes.byref(signer), _encoded(prepared), value, len(value), 1 if is_cms else 0,
            _encoded(output)))
