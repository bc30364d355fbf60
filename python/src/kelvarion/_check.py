"""The layout check's findings."""

from __future__ import annotations

import dataclasses
import re
from typing import TYPE_CHECKING, Tuple

from . import _native
from ._seal import FIELD_NAMES_OF_C

if TYPE_CHECKING:
    from typing import Literal

    FindingKind = Literal["border-too-wide", "emblem-too-large", "arc-without-room", "outside-seal",
                          "into-border", "characters-overlap", "texts-overlap", "face-replaced"]
else:
    FindingKind = str

KINDS = {1: "border-too-wide", 2: "emblem-too-large", 3: "arc-without-room", 4: "outside-seal", 5: "into-border",
         6: "characters-overlap", 7: "texts-overlap"}

# The C description's field names in the library's sentences, as Python
# spells them.
_C_NAMES = re.compile(r"\b(%s)\b" % "|".join(sorted(FIELD_NAMES_OF_C, key=len, reverse=True)))


def python_names(text: str) -> str:
    return _C_NAMES.sub(lambda match: FIELD_NAMES_OF_C[match.group(1)], text)


@dataclasses.dataclass(frozen=True)
class Finding:
    """What the layout check found: a seal that draws, but not legibly.

    kind: "border-too-wide", "emblem-too-large", "arc-without-room",
        "outside-seal", "into-border", "characters-overlap" or
        "texts-overlap", the layout check's; "face-replaced", a face that is
        not installed, drawn with a family that stands in for it.
    text: the text it concerns (1 to 3, 4 the sequence number; 0 for the
        border and the emblem); other_text: the second of two texts that
        overlap.
    character: the first character concerned (its place in the text);
        other_character and pairs: characters overlapping, the second of the
        first pair and how many pairs.
    millimetres: by how much (the overlap, how far over, how much too large).
    fit_helps: whether fit=True (kelvarion.fit) mends it.
    fields: the fields to change; message: one sentence naming them.
    """

    kind: FindingKind
    text: int
    other_text: int
    character: int
    other_character: int
    pairs: int
    millimetres: float
    fit_helps: bool
    fields: Tuple[str, ...]
    message: str


def findings_of(native: _native.FindingsStruct) -> Tuple[Finding, ...]:
    found = []
    for k in range(native.count):
        f = native.findings[k]
        fields = tuple(FIELD_NAMES_OF_C.get(name.strip(), name.strip())
                       for name in (f.fields or b"").decode("utf-8", "replace").split(",") if name.strip())
        found.append(Finding(KINDS.get(f.kind, "texts-overlap"),  # type: ignore[arg-type]
                             int(f.text), int(f.other_text), int(f.character), int(f.other_character),
                             int(f.pairs), float(f.millimetres), bool(f.fit_helps), fields,
                             python_names((f.message or b"").decode("utf-8", "replace"))))
    return tuple(found)
