"""Official seals (stamps) for documents, drawn by the Kelvarion library.

A :class:`Seal` describes a seal in millimetres; :func:`render` draws it
into an :class:`Image`, which saves itself as PNG or BMP and converts to
Pillow and NumPy when those are installed; :func:`render_file` gives the
bytes of a PNG or BMP file at once; :func:`stamp` puts a seal or a
:class:`Signature` on a PDF, PNG or JPEG document. A :class:`Store` keeps
named seals in the library's store file.

    >>> import kelvarion
    >>> seal = kelvarion.Seal.company("北京星河科技有限公司", "1101080123456")
    >>> kelvarion.render(seal).save("seal.png")

Rendering releases the GIL: threads render at the same time, each with a
:class:`Context` of its own (the module's functions use one per thread).
"""

from ._check import Finding
from ._context import Context, check, fit, render, render_document, render_file
from ._documents import Layout, LayoutCharacter, LayoutText, layout, stamp
from ._errors import (BadArgumentError, BadDocumentError, CheckError, DrawingError, FontNotFoundError, FontWarning,
                      KelvarionError, KelvarionWarning, LayoutWarning, OutOfMemoryError, SizeLimitError, StoreError,
                      TemplateNotFoundError, UnavailableError, UnknownEmblemError)
from ._fonts import FontFace, add_font_file, font_families, fonts
from ._image import Image
from ._seal import SHAPES, STAR, Emblem, Preset, PresetField, Seal, presets
from ._signature import Signature
from ._signer import Signer
from ._store import Store, Template
from ._version import __version__
from . import signing  # noqa: E402  (kelvarion.signing after `import kelvarion`)

__all__ = [
    # Describing, drawing and checking seals and signatures
    "Seal", "Emblem", "STAR", "SHAPES", "Preset", "PresetField", "presets", "Signature", "Image", "Context",
    "render", "render_file", "render_document", "check", "fit", "Finding", "layout", "Layout", "LayoutText",
    "LayoutCharacter",
    # Documents, fonts, templates
    "stamp", "Signer", "fonts", "font_families", "add_font_file", "FontFace", "Store", "Template",
    # Failures and warnings
    "KelvarionError", "BadArgumentError", "SizeLimitError", "FontNotFoundError", "OutOfMemoryError",
    "UnknownEmblemError", "TemplateNotFoundError", "StoreError", "DrawingError", "BadDocumentError",
    "UnavailableError", "CheckError", "KelvarionWarning", "LayoutWarning", "FontWarning",
    "signing", "__version__",
]
