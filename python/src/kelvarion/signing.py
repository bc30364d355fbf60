"""PDF signatures: signing with a :class:`Signer`, verifying a document's,
and finishing a two-step one.

A PDF is signed by stamping it with a signer: the seal (or signature) is
the appearance of the signature, and the update that adds it is signed.

    >>> import kelvarion
    >>> from kelvarion import signing
    >>> with signing.Signer(pkcs12="company.p12", password=password) as signer:
    ...     kelvarion.stamp("contract.pdf", seal, "signed.pdf", x=50, y=60, signer=signer)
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
import tempfile
from typing import TYPE_CHECKING, Any, Dict, Optional, Union

if TYPE_CHECKING:
    from ._documents import Document
    from ._seal import Seal
    from ._signature import Signature

from . import _native
from ._errors import raise_status
from ._signer import PreparingSigner, Signer

__all__ = ["Signer", "prepare", "verify", "verify_text", "complete_signature"]

PathLike = Union[str, "os.PathLike[str]"]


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
            ctypes.c_void_p, ctypes.POINTER(_native.SignerStruct), ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t,
            ctypes.c_int32, ctypes.c_char_p]
        self.library.kelvarion_signer_init_size.restype = ctypes.c_int
        self.library.kelvarion_signer_init_size.argtypes = [ctypes.POINTER(_native.SignerStruct), ctypes.c_size_t]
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
    signer = _native.SignerStruct()
    with _Call() as call:
        call.check(call.library.kelvarion_signer_init_size(ctypes.byref(signer), ctypes.sizeof(signer)))
        kept = [_encoded(certificates), None if tsa_url is None else tsa_url.encode("utf-8")]
        signer.certificates = kept[0]
        signer.tsa_url = kept[1]
        call.check(call.library.kelvarion_signature_complete(
            call.context, ctypes.byref(signer), _encoded(prepared), value, len(value), 1 if is_cms else 0,
            _encoded(output)))


def prepare(document: "Document", mark: "Union[Seal, Signature]", output: Union[PathLike, Any], *,
            certificates: PathLike, reserve: int = 0, tsa_url: Optional[str] = None,
            field_name: Optional[str] = None, reason: Optional[str] = None, location: Optional[str] = None,
            **placement: Any) -> Dict[str, Any]:
    """Step one of two-step signing, for a key the library never holds (a
    signing service, an HSM): the document stamped with the mark as
    :func:`kelvarion.stamp` does (``placement``: pages, corner, x, y ...)
    and written to ``output`` with the signature's room left empty, for the
    signer whose certificate and issuers are the PEM file ``certificates``.

    Returns what to sign: ``documentDigest`` (SHA-256 of the byte ranges,
    hex, for a signer that returns a CMS), ``signedAttributes`` (DER, hex)
    and ``signedAttributesDigest`` (for one that returns a signature
    value). :func:`complete_signature` puts the answer in place.
    ``reserve``: bytes at least kept for a CMS from outside."""
    from ._documents import stamp

    if output is None:
        raise TypeError("output: expected a path or a binary file object, not None")
    with tempfile.TemporaryDirectory(prefix="kelvarion-prepare-") as directory:
        digest = os.path.join(directory, "digest.json")
        signer = PreparingSigner(certificates=certificates, digest_path=os.fsencode(digest), reserve=reserve,
                                 tsa_url=tsa_url, field_name=field_name, reason=reason, location=location)
        stamp(document, mark, output, signer=signer, **placement)
        with open(digest, encoding="utf-8") as file:
            prepared: Dict[str, Any] = json.load(file)
    return prepared
