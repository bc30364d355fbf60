"""Who signs a PDF and how: the key, its password and the signature's
details, handed to the library for the one stamp that signs."""

from __future__ import annotations

import ctypes
import os
from typing import TYPE_CHECKING, Any, List, Optional, Union

from . import _checks, _native

if TYPE_CHECKING:
    from typing import Literal

    Certification = Literal["no-changes", "forms", "annotations"]
else:
    Certification = str

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

CERTIFICATIONS = {"no-changes": 1, "forms": 2, "annotations": 3}
SIGN_ALLOW_EXPIRED = 0x1  # KELVARION_SIGN_ALLOW_EXPIRED
SIGN_PREPARE = 0x2  # KELVARION_SIGN_PREPARE
_EMPTY = ctypes.create_string_buffer(1)  # where an empty password lies


class Signer:
    """The key a PDF is signed with, and how.

    The key: a PKCS#12 file (``pkcs12``), or a PEM or DER private key
    (``key``) with its certificate and issuers in a PEM file
    (``certificates``), or a key on a PKCS#11 token (``pkcs11_uri``, its
    ``pkcs11_module``, the certificates in ``certificates``); ``chain``: a
    PEM file of more issuers.

    Its password or PIN: ``password`` (bytes, a bytearray or a str, held in
    memory only: the signer keeps it in a buffer of its own, which
    :meth:`close` or the end of a ``with`` block overwrites), or the file
    whose first line it is (``password_file``), or the environment variable
    that holds it (``password_env``). It is never shown (``repr`` hides it),
    never written anywhere, and a signer cannot be pickled.

    tsa_url: an RFC 3161 time-stamp server (http or https); tsa_timeout:
        seconds to wait for it, 1 to 600 (0: 15).
    certify: the first signature certifies the document: "no-changes",
        "forms" (filling in forms and signing) or "annotations".
    allow_expired: sign with a certificate outside its validity.
    field_name: the signature field's name (None: "Signature<N>").
    reason, location: what the signature says of itself.

    A key or certificate that must not sign (a wrong password, a key that
    does not match its certificate, an expired certificate ...) is a
    :class:`BadArgumentError` whose message begins "signer: ", and nothing
    is written.
    """

    __slots__ = ("_paths", "_texts", "_secret", "_closed", "_tsa_timeout", "_certify", "_flags")

    def __init__(self, *, pkcs12: Optional[PathLike] = None, key: Optional[PathLike] = None,
                 pkcs11_uri: Optional[str] = None, pkcs11_module: Optional[PathLike] = None,
                 certificates: Optional[PathLike] = None, chain: Optional[PathLike] = None,
                 password: Union[bytes, bytearray, str, None] = None, password_file: Optional[PathLike] = None,
                 password_env: Optional[str] = None, tsa_url: Optional[str] = None, tsa_timeout: int = 0,
                 certify: Optional[Certification] = None, allow_expired: bool = False,
                 field_name: Optional[str] = None, reason: Optional[str] = None,
                 location: Optional[str] = None) -> None:
        self._secret: Optional[bytearray] = None
        self._closed = False
        self._paths = {name: _checks.optional_path(name, value) for name, value in (
            ("pkcs12", pkcs12), ("key", key), ("pkcs11_module", pkcs11_module), ("certificates", certificates),
            ("chain", chain), ("password_file", password_file))}
        self._texts = {name: None if value is None else _checks.utf8(name, value) for name, value in (
            ("pkcs11_uri", pkcs11_uri), ("password_env", password_env), ("tsa_url", tsa_url),
            ("field_name", field_name), ("reason", reason), ("location", location))}
        for name, value in list(self._paths.items()) + list(self._texts.items()):
            if value == b"":
                raise ValueError("%s: empty (give None for none)" % name)
        if sum(value is not None for value in (pkcs12, key, pkcs11_uri)) != (0 if self._keyless() else 1):
            raise ValueError("signer: give one key: pkcs12, key or pkcs11_uri")
        if sum(value is not None for value in (password, password_file, password_env)) > 1:
            raise ValueError("password: give it one way: password, password_file or password_env")
        self._tsa_timeout = _checks.integer("tsa_timeout", tsa_timeout, 0, 600)
        self._certify = 0 if certify is None else CERTIFICATIONS[_checks.choice("certify", certify, CERTIFICATIONS)]
        if not isinstance(allow_expired, bool):
            raise TypeError("allow_expired: expected a bool, not %s" % type(allow_expired).__name__)
        self._flags = SIGN_ALLOW_EXPIRED if allow_expired else 0
        if password is not None:
            self._secret = _secret(password)

    def _keyless(self) -> bool:
        return False

    # ---- Life -----------------------------------------------------------------

    def close(self) -> None:
        """Overwrites the password held in memory; the signer can sign no
        more if it had one."""
        secret = getattr(self, "_secret", None)  # (None too when __init__ failed)
        if secret is not None:
            secret[:] = bytes(len(secret))
            self._secret = None
            self._closed = True

    def __enter__(self) -> "Signer":
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()

    def __repr__(self) -> str:
        shown = ["%s=%r" % (name, os.fsdecode(value)) for name, value in self._paths.items() if value is not None]
        shown += ["%s=%r" % (name, value.decode("utf-8")) for name, value in self._texts.items()
                  if value is not None and name != "password_env"]
        if self._secret is not None or self._closed:
            shown.append("password=<hidden>")
        if self._texts["password_env"] is not None:
            shown.append("password_env=%r" % self._texts["password_env"].decode("utf-8"))
        return "kelvarion.Signer(%s)" % ", ".join(shown)

    def __reduce__(self) -> Any:
        raise TypeError("a Signer holds a password and is not pickled")

    # ---- The C description ------------------------------------------------------

    def _native(self, library: _native.Library) -> "tuple[_native.SignerStruct, List[Any]]":
        """The kelvarion_signer, pointing at the signer's own buffers (the
        password's is lent, not copied); the list keeps what it points at."""
        native = _native.SignerStruct()
        library.quick.kelvarion_signer_init_size(ctypes.byref(native), ctypes.sizeof(native))
        kept: List[Any] = []
        for name, value in self._paths.items():
            if value is not None:
                setattr(native, "secret_file" if name == "password_file" else name, value)
        for name, value in self._texts.items():
            if value is not None:
                setattr(native, "secret_env" if name == "password_env" else name, value)
        if self._closed:
            raise ValueError("signer: closed (its password was overwritten)")
        if self._secret is not None:
            # Lent where it lies: one character's view of the buffer gives
            # its address (an array type for each length would stay in
            # ctypes' cache for good), and the size says where it ends.
            if self._secret:
                lent = ctypes.c_char.from_buffer(self._secret)
                kept.append(lent)
                native.secret = ctypes.addressof(lent)
            else:
                native.secret = ctypes.addressof(_EMPTY)
            native.secret_size = len(self._secret)
        native.tsa_timeout = self._tsa_timeout
        native.certify = self._certify
        native.flags = self._flags
        return native, kept


def _secret(password: Any) -> bytearray:
    if isinstance(password, str):
        try:
            return bytearray(password.encode("utf-8"))
        except UnicodeEncodeError:
            raise ValueError("password: cannot be written in UTF-8 (a lone surrogate)") from None
    if isinstance(password, (bytes, bytearray, memoryview)):
        return bytearray(password)
    raise TypeError("password: expected bytes, a bytearray or a str, not %s" % type(password).__name__)


class PreparingSigner(Signer):
    """Step one of two-step signing: the signer's certificates only, the
    signature's room left empty and the digest to sign written to
    ``digest_path``."""

    __slots__ = ("_digest_path", "_reserve")

    def __init__(self, *, certificates: PathLike, digest_path: bytes, reserve: int = 0,
                 tsa_url: Optional[str] = None, field_name: Optional[str] = None, reason: Optional[str] = None,
                 location: Optional[str] = None) -> None:
        super().__init__(certificates=certificates, tsa_url=tsa_url, field_name=field_name, reason=reason,
                         location=location)
        self._digest_path = digest_path
        self._reserve = _checks.integer("reserve", reserve, 0, 1 << 20)

    def _keyless(self) -> bool:
        return True

    def _native(self, library: _native.Library) -> "tuple[_native.SignerStruct, List[Any]]":
        native, kept = super()._native(library)
        native.flags |= SIGN_PREPARE
        native.digest_path = self._digest_path
        native.reserve = self._reserve
        return native, kept
