"""The exceptions the package raises for the library's failures."""

from __future__ import annotations

from typing import Any, Dict, NoReturn, Sequence, Type

from . import _native


class KelvarionError(Exception):
    """A failure the library reported: ``status`` (its code) and ``message``
    (its words, naming the field or file at fault)."""

    def __init__(self, status: int, message: str) -> None:
        super().__init__(message)
        self.status = status
        self.message = message


class BadArgumentError(KelvarionError, ValueError):
    """A field or argument is wrong; the message names it."""


class SizeLimitError(KelvarionError, ValueError):
    """An image over 1 GiB, or a text too long for its field."""


class FontNotFoundError(KelvarionError):
    """A character of a text that no installed font has."""


class OutOfMemoryError(KelvarionError, MemoryError):
    """The library ran out of memory."""


class UnknownEmblemError(KelvarionError, ValueError):
    """An emblem the context does not know."""


class TemplateNotFoundError(KelvarionError, LookupError):
    """No template of that name."""


class StoreError(KelvarionError, OSError):
    """A file or the store could not be read or written, or a file is not a
    template store."""


class DrawingError(KelvarionError):
    """The drawing layer refused a bitmap, pen or font."""


class BadDocumentError(KelvarionError, ValueError):
    """A document to stamp is not a PDF, PNG or JPEG that can be read."""


class UnavailableError(KelvarionError, RuntimeError):
    """The module that stamps documents is missing or of another version."""


class KelvarionWarning(UserWarning):
    """What the library wants its caller to know about a call that
    succeeded (a PDF written anew, a decoder's complaint)."""


class LayoutWarning(KelvarionWarning):
    """A finding of the layout check: the seal draws, but something of it
    cannot be read (characters that touch, a text over the border ...)."""


class FontWarning(KelvarionWarning):
    """A face a seal names is not installed: its texts are drawn with an
    installed family of the same style that stands in for it."""


class CheckError(KelvarionError, ValueError):
    """A render with strict=True of a seal the layout check finds fault with,
    or that names a face which is not installed; ``findings`` lists them
    all."""

    def __init__(self, findings: "Sequence[Any]") -> None:
        super().__init__(1, "; ".join(finding.message for finding in findings))
        self.findings = list(findings)


_BY_STATUS: Dict[int, Type[KelvarionError]] = {
    1: BadArgumentError,
    2: SizeLimitError,
    3: FontNotFoundError,
    4: OutOfMemoryError,
    5: UnknownEmblemError,
    6: TemplateNotFoundError,
    7: StoreError,
    8: DrawingError,
    9: BadDocumentError,
    10: UnavailableError,
}


def raise_status(status: int, message: str) -> NoReturn:
    error = _BY_STATUS.get(status, KelvarionError)
    raise error(status, message or _native.STATUS_NAMES.get(status, "failure"))
