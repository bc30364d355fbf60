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
from typing import TYPE_CHECKING, Any, BinaryIO, Dict, Optional, Union

if TYPE_CHECKING:
    from ._documents import Document
    from ._seal import Seal
    from ._signature import Signature

from . import _checks, _native
from ._image import take_bytes
from ._signer import PreparingSigner, Signer

__all__ = ["Signer", "prepare", "verify", "verify_text", "complete_signature"]

PathLike = Union[str, "os.PathLike[str]", "os.PathLike[bytes]"]


def _report(path: PathLike, trust: Optional[PathLike], as_json: bool) -> "tuple[str, bool]":
    from ._context import thread_context

    encoded, trusted = _checks.path("path", path), _checks.optional_path("trust", trust)
    data = ctypes.c_void_p()
    size = ctypes.c_size_t()
    valid = ctypes.c_int32()
    context = thread_context()
    context._call(lambda lib, handle: int(lib.work.kelvarion_verify_file(
        handle, encoded, trusted, 1 if as_json else 0, ctypes.byref(data), ctypes.byref(size),
        ctypes.byref(valid))))
    return take_bytes(context._library, data, size).decode("utf-8", "replace"), valid.value == 1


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


def complete_signature(prepared: PathLike, output: PathLike, value: "_checks.Buffer", *, is_cms: bool = False,
                       certificates: Optional[PathLike] = None, tsa_url: Optional[str] = None) -> None:
    """Step two of two-step signing: ``value`` is the outside signer's
    signature of the prepared signed attributes (with the signer's PEM
    ``certificates``), or with ``is_cms`` its CMS over the document digest.
    The signed PDF goes to ``output``; nothing is written on failure."""
    from ._context import thread_context

    source, target = _checks.path("prepared", prepared), _checks.path("output", output)
    certified = _checks.optional_path("certificates", certificates)
    server = None if tsa_url is None else _checks.utf8("tsa_url", tsa_url)
    signed = _checks.pixels("value", value).tobytes()
    if not isinstance(is_cms, bool):
        raise TypeError("is_cms: expected a bool, not %s" % type(is_cms).__name__)
    signer = _native.SignerStruct()

    def body(lib: _native.Library, handle: int) -> int:
        lib.quick.kelvarion_signer_init_size(ctypes.byref(signer), ctypes.sizeof(signer))
        signer.certificates = certified
        signer.tsa_url = server
        return int(lib.work.kelvarion_signature_complete(handle, ctypes.byref(signer), source, signed, len(signed),
                                                         1 if is_cms else 0, target))

    thread_context()._call(body)


def prepare(document: "Document", mark: "Union[Seal, Signature]", output: "Union[PathLike, BinaryIO]", *,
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
