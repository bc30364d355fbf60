"""Seals held against the rules they must follow, measured from their
images: the outline and border, each text's characters, a line's length and
place, an arc's span; every figure a rule sets, with what the rule asks,
what the image shows and the verdict.

    >>> from kelvarion import Seal, conformance
    >>> seal = Seal.invoice("北京星河科技有限公司", "91110108MA01A2B3C4")
    >>> report = conformance.check(seal, "invoice-2011-7")
    >>> report.passed, report.failures()
    (True, [])
    >>> print(report)           # a line per figure: rule, measured, verdict

A seal is rendered first (its faces are then named in the report); an
:class:`~kelvarion.Image` or a PNG file is measured as it is. A rule is a
name (the built-in ones: :func:`rules`; a ``NAME.rule`` of your own in
``$XDG_DATA_HOME/kelvarion/rules`` comes first, one in ``kelvarion/rules`` of
a directory of ``$XDG_DATA_DIRS`` adds a rule for every user), a path to a
``.rule`` file,
or a :class:`Rule`.
"""

from __future__ import annotations

import ctypes
import dataclasses
import os
from typing import List, Optional, Tuple, Union

from . import _native
from ._context import Context, given
from ._image import Image
from ._seal import Seal

__all__ = ["Rule", "Report", "ReportLine", "MeasuredText", "MeasuredCharacter", "check", "rules", "VERDICTS"]

#: The verdicts of a report's lines, by their codes in the C interface.
VERDICTS = ("pass", "fail", "missing", "absent", "note")
_PLACES = {1: "upper arc", 2: "lower arc", 3: "line"}


class _LineStruct(ctypes.Structure):
    """kelvarion_rule_line."""

    _fields_ = [(name, ctypes.c_char_p) for name in ("element", "quantity", "clause", "required")] + [
        ("has_measured", ctypes.c_int32), ("measured", ctypes.c_double), ("unit", ctypes.c_char_p),
        ("verdict", ctypes.c_int32), ("note", ctypes.c_char_p)]


class _CharacterStruct(ctypes.Structure):
    """kelvarion_measured_character."""

    _fields_ = [(name, ctypes.c_double) for name in ("position", "height", "width", "top")]


class _TextStruct(ctypes.Structure):
    """kelvarion_measured_text."""

    _fields_ = [("place", ctypes.c_int32), ("line", ctypes.c_uint32)] + [
        (name, ctypes.c_double) for name in ("height", "width", "length", "arc_span", "gap", "top")] + [
        ("character_count", ctypes.c_size_t), ("characters", ctypes.POINTER(_CharacterStruct))]


class _ReportStruct(ctypes.Structure):
    """kelvarion_rule_report."""

    _fields_ = [(name, ctypes.c_char_p) for name in ("rule", "title", "source")] + [
        ("passed", ctypes.c_int32), ("line_count", ctypes.c_size_t), ("lines", ctypes.POINTER(_LineStruct))] + [
        (name, ctypes.c_double) for name in ("width", "height", "border_width")] + [
        ("inner_border", ctypes.c_int32), ("inner_border_gap", ctypes.c_double),
        ("inner_border_width", ctypes.c_double), ("emblem", ctypes.c_int32), ("emblem_size", ctypes.c_double),
        ("bars", ctypes.c_int32), ("text_count", ctypes.c_size_t), ("texts", ctypes.POINTER(_TextStruct))]


_P = ctypes.POINTER
_void_p = ctypes.c_void_p
# (function, result, arguments, whether it does real work: the GIL released)
_SIGNATURES = (
    ("kelvarion_rule_load", ctypes.c_int, [_void_p, ctypes.c_char_p, _P(_void_p)], True),
    ("kelvarion_rule_parse", ctypes.c_int, [_void_p, ctypes.c_char_p, ctypes.c_size_t, _P(_void_p)], False),
    ("kelvarion_rule_name", ctypes.c_char_p, [_void_p], False),
    ("kelvarion_rule_title", ctypes.c_char_p, [_void_p], False),
    ("kelvarion_rule_source", ctypes.c_char_p, [_void_p], False),
    ("kelvarion_rule_free", None, [_void_p], False),
    ("kelvarion_rule_count", ctypes.c_size_t, [], False),
    ("kelvarion_rule_name_at", ctypes.c_char_p, [ctypes.c_size_t], False),
    ("kelvarion_rule_check_image", ctypes.c_int, [_void_p, _P(_native.ImageStruct), _void_p, _P(_P(_ReportStruct))],
     True),
    ("kelvarion_rule_check_seal", ctypes.c_int, [_void_p, _P(_native.SealStruct), _void_p, _P(_P(_ReportStruct))],
     True),
    ("kelvarion_rule_report_free", None, [_P(_ReportStruct)], False),
    ("kelvarion_image_load", ctypes.c_int, [_void_p, ctypes.c_char_p, _P(_void_p)], True),
)
_declared: Optional[_native.Library] = None


def _library() -> _native.Library:
    """The library, with this module's functions declared on it once."""
    global _declared
    library = _native.library()
    if _declared is not library:
        for name, result, arguments, releasing in _SIGNATURES:
            function = getattr(library.work if releasing else library.quick, name)
            function.restype = result
            function.argtypes = arguments
        _declared = library
    return library


def _text(value: Optional[bytes]) -> str:
    return value.decode("utf-8", "replace") if value else ""


class Rule:
    """A rule a seal must follow, loaded from its file. ``Rule("invoice-2011-7")``
    finds one by name, ``Rule("my-province.rule")`` reads a file, and
    :meth:`parse` reads the text of one."""

    __slots__ = ("_handle", "name", "title", "source")

    def __init__(self, name: Union[str, "os.PathLike[str]"], *, context: Optional[Context] = None) -> None:
        if not isinstance(name, (str, os.PathLike)):
            raise TypeError("rule: expected a name or a path, not %s" % type(name).__name__)
        encoded = os.fsencode(name)
        made = ctypes.c_void_p()
        library = _library()
        given(context)._call(
            lambda lib, handle: int(library.work.kelvarion_rule_load(handle, encoded, ctypes.byref(made))))
        self._take(made)

    @classmethod
    def parse(cls, text: str, *, context: Optional[Context] = None) -> "Rule":
        """A rule from the text of a rule file."""
        if not isinstance(text, str):
            raise TypeError("text: expected a str, not %s" % type(text).__name__)
        data = text.encode("utf-8")
        made = ctypes.c_void_p()
        library = _library()
        given(context)._call(lambda lib, handle: int(library.quick.kelvarion_rule_parse(
            handle, data, len(data), ctypes.byref(made))))
        rule = cls.__new__(cls)
        rule._take(made)
        return rule

    def _take(self, made: ctypes.c_void_p) -> None:
        library = _library()
        self._handle: Optional[int] = made.value
        self.name = _text(library.quick.kelvarion_rule_name(made))
        self.title = _text(library.quick.kelvarion_rule_title(made))
        self.source = _text(library.quick.kelvarion_rule_source(made))

    def __del__(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle is not None and _native._library is not None:
            _native._library.quick.kelvarion_rule_free(handle)
            self._handle = None

    def __repr__(self) -> str:
        return "Rule(%r)" % self.name


def rules() -> List[str]:
    """The names of the built-in rules, in order."""
    quick = _library().quick
    return [_text(quick.kelvarion_rule_name_at(index)) for index in range(quick.kelvarion_rule_count())]


@dataclasses.dataclass(frozen=True)
class ReportLine:
    """One figure of the rule: the part it belongs to (``"taxpayer number"``),
    what it is (``"character height"``), the clause, what the rule asks as
    it writes it, what was measured (``None`` when nothing was), its unit,
    the verdict (one of :data:`VERDICTS`) and a note (a missing part, the
    face a text was drawn with)."""

    part: str
    figure: str
    clause: str
    rule: str
    measured: Optional[float]
    unit: str
    verdict: str
    note: str

    def __str__(self) -> str:
        measured = self.note if self.measured is None or self.figure in ("shape", "face") else (
            "%.2f %s" % (self.measured, self.unit) if self.unit else "%g" % self.measured)
        return "%s  %s  %s  %s  %s" % (self.part, self.figure, self.rule, measured, self.verdict)


@dataclasses.dataclass(frozen=True)
class MeasuredCharacter:
    """A character's ink: ``position`` (an arc's: degrees clockwise from the
    top; a line's: mm right of the centre), ``height`` and ``width`` (mm),
    and ``top`` (an arc's: mm from the innermost border; a line's: mm below
    the centre)."""

    position: float
    height: float
    width: float
    top: float


@dataclasses.dataclass(frozen=True)
class MeasuredText:
    """A text as measured: its place (``"upper arc"``, ``"lower arc"`` or
    ``"line"``, numbered from 1 at the top), the middle of its characters'
    heights and widths, a line's length and top, an arc's span and gap."""

    place: str
    line: int
    height: float
    width: float
    length: float
    arc_span: float
    gap: float
    top: float
    characters: Tuple[MeasuredCharacter, ...]


@dataclasses.dataclass(frozen=True)
class Report:
    """The report: the rule's name, title and source, whether the seal passed,
    a :class:`ReportLine` per figure, and what the image showed (outline,
    borders, emblem and texts, in mm)."""

    rule: str
    title: str
    source: str
    passed: bool
    lines: Tuple[ReportLine, ...]
    width: float
    height: float
    border_width: float
    inner_border: Optional[Tuple[float, float]]  # (gap, width), or None
    emblem_size: Optional[float]
    texts: Tuple[MeasuredText, ...]

    def failures(self) -> List[ReportLine]:
        """The lines that fail or whose part is missing."""
        return [line for line in self.lines if line.verdict in ("fail", "missing")]

    def __str__(self) -> str:
        head = "rule %s: %s%s" % (self.rule, self.title, ("\n  " + self.source) if self.source else "")
        return "\n".join([head] + [str(line) for line in self.lines])


def _report(native: _ReportStruct) -> Report:
    lines = tuple(ReportLine(
        _text(line.element), _text(line.quantity), _text(line.clause), _text(line.required),
        line.measured if line.has_measured else None, _text(line.unit),
        VERDICTS[line.verdict] if 0 <= line.verdict < len(VERDICTS) else "note", _text(line.note))
        for line in native.lines[:native.line_count])
    texts = tuple(MeasuredText(
        _PLACES.get(text.place, "line"), text.line, text.height, text.width, text.length, text.arc_span, text.gap,
        text.top, tuple(MeasuredCharacter(c.position, c.height, c.width, c.top)
                        for c in text.characters[:text.character_count]))
        for text in native.texts[:native.text_count])
    return Report(_text(native.rule), _text(native.title), _text(native.source), bool(native.passed), lines,
                  native.width, native.height, native.border_width,
                  (native.inner_border_gap, native.inner_border_width) if native.inner_border else None,
                  native.emblem_size if native.emblem else None, texts)


SealLike = Union[Seal, Image, str, "os.PathLike[str]"]


def check(seal: SealLike, rule: Union[Rule, str, "os.PathLike[str]"], *, dpi: Optional[int] = None,
          context: Optional[Context] = None) -> Report:
    """Measures a seal against a rule: a :class:`~kelvarion.Seal` (rendered
    first, at ``dpi`` when given), an :class:`~kelvarion.Image`, or the path of
    a PNG file (``dpi`` for a file that records none). Raises
    :class:`~kelvarion.BadArgumentError` for an image with no seal in it or a
    rule with a mistake, a :class:`LookupError` for an unknown rule's name
    and a :class:`~kelvarion.StoreError` (an OSError) for a file that cannot
    be read."""
    used = given(context)
    held = rule if isinstance(rule, Rule) else Rule(rule, context=used)
    library = _library()
    made = _P(_ReportStruct)()
    if isinstance(seal, Seal):
        drawn = seal if dpi is None else seal.replace(dpi=dpi)

        def check_seal(lib: _native.Library, handle: int) -> int:
            native, _kept = used._seal_struct(drawn, handle)
            return int(library.work.kelvarion_rule_check_seal(handle, ctypes.byref(native), held._handle,
                                                                ctypes.byref(made)))

        used._call(check_seal, drawn)
    elif isinstance(seal, Image):
        native_image = seal._struct()
        if dpi is not None:
            native_image.dpi = dpi
        used._call(lambda lib, handle: int(library.work.kelvarion_rule_check_image(
            handle, ctypes.byref(native_image), held._handle, ctypes.byref(made))))
    elif isinstance(seal, (str, os.PathLike)):
        path = os.fsencode(seal)
        loaded = ctypes.c_void_p()
        used._call(lambda lib, handle: int(library.work.kelvarion_image_load(handle, path, ctypes.byref(loaded))))
        try:
            native_image = _native.ImageStruct.from_address(loaded.value or 0)
            if dpi is not None:
                native_image.dpi = dpi
            used._call(lambda lib, handle: int(library.work.kelvarion_rule_check_image(
                handle, ctypes.byref(native_image), held._handle, ctypes.byref(made))))
        finally:
            library.quick.kelvarion_image_free(loaded)
    else:
        raise TypeError("seal: expected a Seal, an Image or a PNG file's path, not %s" % type(seal).__name__)
    try:
        return _report(made.contents)
    finally:
        library.quick.kelvarion_rule_report_free(made)

