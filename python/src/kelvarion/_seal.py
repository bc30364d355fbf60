"""Seal descriptions and emblems."""

from __future__ import annotations

import ctypes
import dataclasses
import os
import re
import threading
import weakref
from typing import TYPE_CHECKING, Any, Dict, List, Optional, Sequence, Tuple, Union

from . import _checks, _native
from ._errors import BadArgumentError

if TYPE_CHECKING:
    from typing import Literal

    from PIL import Image as PilImage

    from ._context import Context

    Shape = Literal["round", "triangle", "diamond", "rectangle-one-line", "rectangle-two-lines",
                    "rectangle-two-columns", "rectangle-three-lines"]
else:
    Shape = str

#: The shapes by name, with their codes in the C interface.
SHAPES: Dict[str, int] = {
    "round": 1,
    "triangle": 2,
    "diamond": 3,
    "rectangle-one-line": 4,
    "rectangle-two-lines": 5,
    "rectangle-two-columns": 6,
    "rectangle-three-lines": 7,
}
_SHAPE_NAMES = {number: name for name, number in SHAPES.items()}

ColourLike = _checks.ColourLike

# ---- Emblems ----------------------------------------------------------------

_INT32_MAX = 0x7FFFFFFF
_EMBLEM_LIMIT = 1 << 30  # bytes of RGBA the library takes for one emblem


class Emblem:
    """A picture stamped, in black and white, into the middle of round seals:
    fully transparent and pure white pixels are paper, every other pixel ink.
    :data:`STAR` is the standard five-pointed star.

    A context copies an emblem's pixels the first time it draws it and lets
    them go when the emblem is collected, or at once with :meth:`release`."""

    __slots__ = ("_width", "_height", "_rgba", "_contexts", "_lock", "__weakref__")

    def __init__(self, width: int, height: int, rgba: _checks.Buffer) -> None:
        """``rgba``: width x height pixels of 4 bytes (red, green, blue, alpha),
        the top row first."""
        self._width = _checks.integer("width", width, 1, _INT32_MAX)
        self._height = _checks.integer("height", height, 1, _INT32_MAX)
        if self._width * self._height * 4 > _EMBLEM_LIMIT:
            raise ValueError("emblem: %d x %d pixels; at most 1 GiB of RGBA" % (self._width, self._height))
        data = _checks.pixels("rgba", rgba).tobytes()
        if len(data) != self._width * self._height * 4:
            raise ValueError("rgba: %d bytes; %d x %d pixels need %d"
                             % (len(data), self._width, self._height, self._width * self._height * 4))
        self._rgba = data
        self._contexts: "weakref.WeakSet[Context]" = weakref.WeakSet()
        self._lock = threading.Lock()

    @property
    def width(self) -> int:
        return self._width

    @property
    def height(self) -> int:
        return self._height

    @property
    def rgba(self) -> bytes:
        """The pixels: 4 bytes each (red, green, blue, alpha), the top row first."""
        return self._rgba

    @classmethod
    def from_pil(cls, picture: "PilImage.Image") -> "Emblem":
        """An emblem from a Pillow image of any mode."""
        converted = picture.convert("RGBA")
        return cls(converted.width, converted.height, converted.tobytes())

    @classmethod
    def from_file(cls, path: Union[str, "os.PathLike[str]"]) -> "Emblem":
        """An emblem from a picture file Pillow can read."""
        from PIL import Image as PilImage  # Pillow reads the formats

        with PilImage.open(path) as picture:
            return cls.from_pil(picture)

    def release(self) -> None:
        """Unregisters the emblem from every context that drew it, freeing
        their copies now; a later render registers it again."""
        with self._lock:
            contexts = list(self._contexts)
            self._contexts.clear()
        for context in contexts:
            context._unregister(self)

    def _registered_on(self, context: "Context") -> None:
        with self._lock:
            self._contexts.add(context)

    def __repr__(self) -> str:
        return "Emblem(%d x %d)" % (self._width, self._height)

    def __reduce__(self) -> Any:
        # Its pixels, not the contexts it is drawn on.
        return (Emblem, (self._width, self._height, self._rgba))


class _Star(Emblem):
    __slots__ = ()

    def __init__(self) -> None:  # no pixels of its own: every context knows it
        self._width = self._height = 400
        self._rgba = b""
        self._contexts = weakref.WeakSet()
        self._lock = threading.Lock()

    def release(self) -> None:
        pass

    def __repr__(self) -> str:
        return "STAR"

    def __reduce__(self) -> str:
        return "STAR"


#: The standard five-pointed star, known to every context.
STAR: Emblem = _Star()

# ---- Seal descriptions --------------------------------------------------------

# The measurements by their Python names, with the C description's; the
# order is kelvarion_seal's (what each is comes from the library's table).
def _snake(c_name: str) -> str:
    return re.sub(r"([A-Z])", r"_\1", c_name).lower()


def _camel(name: str) -> str:
    return re.sub(r"_([a-z])", lambda match: match.group(1).upper(), name)


_MEASUREMENT_FIELDS: Tuple[Tuple[str, str], ...] = tuple((_snake(c_name), c_name) for c_name in _native.MEASUREMENTS)

# The fields added after the first description: a face and a weight for
# each text, a round seal's sequence number, the inner border's width. None
# of them can be kept in a template store.
_FACE_FIELDS = ("text1_face", "text2_face", "text3_face", "sequence_face")
_WEIGHT_FIELDS = ("text1_weight", "text2_weight", "text3_weight", "sequence_weight")
_ADDED_MEASUREMENTS: Tuple[Tuple[str, str], ...] = tuple((_snake(c_name), c_name)
                                                          for c_name in _native.ADDED_MEASUREMENTS)

_OTHER_FIELDS: Tuple[Tuple[str, str], ...] = (
    ("shape", "the shape: " + ", ".join(repr(name) for name in SHAPES)),
    ("face", "the font face: 宋体, 黑体, 楷体, 仿宋 or an installed family"),
    ("text1", "the first text; on a round seal the one along the upper arc"),
    ("text2", "the second text (round seals: under the emblem)"),
    ("text3", "the third text (round seals: along the lower arc, or straight)"),
    ("emblem", "round seals: the picture in the middle, an Emblem, STAR or None"),
    ("colour", "the ink colour as 0xRRGGBB (given as that, '#RRGGBB' or (red, green, blue))"),
    ("dpi", "the image's dots per inch"),
    ("text1_face, text2_face, text3_face", "a face for one text; None: face"),
    ("text1_weight, text2_weight, text3_weight", "1 ... 1000 (400 regular, 700 bold, 900 heavy); 0: the "
     "shape's own (heavy along a round seal's upper arc, bold elsewhere)"),
    ("sequence", "round seals: a line of its own under the other texts, \"(1)\", \"(2)\" ..."),
    ("sequence_face, sequence_weight", "its face (None: face) and weight (0: bold)"),
    ("sequence_char_width, sequence_char_height", "its characters' size, mm"),
    ("sequence_offset", "mm from the centre down to the top of its characters"),
    ("inner_border_width", "the inner border's line, mm (with inner_border_gap not 0); 0: border_width"),
)


def _describe_fields(helps: Dict[str, str]) -> str:
    lines = ["", "Fields (keywords of the constructor and of :meth:`replace`):", ""]
    for name, doc in _OTHER_FIELDS[:5]:
        lines.append("    %s: %s" % (name, doc))
    for name, c_name in _MEASUREMENT_FIELDS:
        lines.append("    %s: %s" % (name, helps.get(c_name, "mm" if "angle" not in name else "degrees")))
    for name, doc in _OTHER_FIELDS[5:]:
        lines.append("    %s: %s" % (name, doc))
    lines.append("")
    lines.append("The fields from text1_face on cannot be kept in a Store.")
    return "\n".join(lines)


def _shape(value: Any) -> Union[str, int]:
    if isinstance(value, str):
        return _checks.choice("shape", value, SHAPES)
    number = _checks.integer("shape", value, -0x80000000, _INT32_MAX)
    # Codes the library does not draw are kept (a template an old host
    # stored may hold one); drawing them is a BadArgumentError.
    return _SHAPE_NAMES.get(number, number)


@dataclasses.dataclass(frozen=True, init=False)
class Seal:
    """A seal: its shape, face, three texts, twenty measurements (millimetres
    and degrees), emblem, colour and dpi. Seals are values: compare them,
    hash them, and make changed copies with :meth:`replace`.
    """

    shape: Union[Shape, int]
    face: str
    text1: str
    text2: str
    text3: str
    width: float
    height: float
    border_width: float
    text1_char_width: float
    text1_char_height: float
    text1_offset: float
    text1_arc_angle: float
    inner_border_gap: float
    emblem_size: float
    bar_width: float
    bar_pen_width: float
    bar_height: float
    bar_offset: float
    text2_char_width: float
    text2_char_height: float
    text2_offset: float
    text3_char_width: float
    text3_char_height: float
    text3_offset: float
    text3_arc_angle: float
    emblem: Optional[Emblem]
    colour: int
    dpi: int
    text1_face: Optional[str]
    text2_face: Optional[str]
    text3_face: Optional[str]
    text1_weight: int
    text2_weight: int
    text3_weight: int
    sequence: str
    sequence_face: Optional[str]
    sequence_weight: int
    sequence_char_width: float
    sequence_char_height: float
    sequence_offset: float
    inner_border_width: float

    def __init__(
        self, *, shape: Union[Shape, int] = "round", face: str = "宋体", text1: str = "", text2: str = "",
        text3: str = "", width: float = 0.0, height: float = 0.0, border_width: float = 0.0,
        text1_char_width: float = 0.0, text1_char_height: float = 0.0, text1_offset: float = 0.0,
        text1_arc_angle: float = 0.0, inner_border_gap: float = 0.0, emblem_size: float = 0.0,
        bar_width: float = 0.0, bar_pen_width: float = 0.0, bar_height: float = 0.0, bar_offset: float = 0.0,
        text2_char_width: float = 0.0, text2_char_height: float = 0.0, text2_offset: float = 0.0,
        text3_char_width: float = 0.0, text3_char_height: float = 0.0, text3_offset: float = 0.0,
        text3_arc_angle: float = 0.0, emblem: Optional[Emblem] = None, colour: ColourLike = 0xFF0000,
        dpi: int = 300, text1_face: Optional[str] = None, text2_face: Optional[str] = None,
        text3_face: Optional[str] = None, text1_weight: int = 0, text2_weight: int = 0, text3_weight: int = 0,
        sequence: str = "", sequence_face: Optional[str] = None, sequence_weight: int = 0,
        sequence_char_width: float = 0.0, sequence_char_height: float = 0.0, sequence_offset: float = 0.0,
        inner_border_width: float = 0.0,
    ) -> None:
        values = locals()
        put = object.__setattr__
        put(self, "shape", _shape(shape))
        for name in ("face", "text1", "text2", "text3"):
            put(self, name, _checks.text(name, values[name]))
        for name, _ in _MEASUREMENT_FIELDS:
            put(self, name, _checks.real(name, values[name]))
        if emblem is not None and not isinstance(emblem, Emblem):
            raise TypeError("emblem: expected an Emblem, STAR or None, not %s" % type(emblem).__name__)
        put(self, "emblem", emblem)
        put(self, "colour", _checks.colour(colour))
        put(self, "dpi", _checks.integer("dpi", dpi, 0, _native.UINT32_MAX))
        for name in _FACE_FIELDS:
            put(self, name, None if values[name] is None else _checks.text(name, values[name]))
        for name in _WEIGHT_FIELDS:
            put(self, name, _checks.integer(name, values[name], -0x80000000, _INT32_MAX))
        put(self, "sequence", _checks.text("sequence", sequence))
        for name, _ in _ADDED_MEASUREMENTS:
            put(self, name, _checks.real(name, values[name]))

    def replace(self, **changes: Any) -> "Seal":
        """A copy with the fields given changed."""
        unknown = [name for name in changes if name not in _FIELD_NAMES]
        if unknown:
            raise TypeError("Seal has no field %s%s" % (", ".join(map(repr, unknown)), _did_you_mean(unknown)))
        return dataclasses.replace(self, **changes)

    # ---- Presets ------------------------------------------------------------

    @classmethod
    def preset(cls, preset: str, *, samples: bool = False, **fields: Any) -> "Seal":
        """A standard seal (see :func:`kelvarion.presets`): ``preset`` by name,
        its fields by keyword (``name``, ``title``, ``code``, ``tax_number``,
        ``english_name``, as the preset has them), and any of the seal's own
        fields changed (``colour="#d01010"``). With ``samples=True`` a field
        not given takes the preset's sample value.

            Seal.preset("invoice", name="北京星河科技有限公司", tax_number="91110108MA01A2B3C4")
        """
        from ._context import thread_context

        name = _checks.utf8("preset", preset)
        if not isinstance(samples, bool):
            raise TypeError("samples: expected a bool, not %s" % type(samples).__name__)
        pairs: List[Optional[bytes]] = []
        changes: Dict[str, Any] = {}
        for key, value in fields.items():
            if key in _FIELD_NAMES:
                changes[key] = value
            else:
                pairs += [key.replace("_", "-").encode(), _checks.utf8(key, value)]
        listed = (ctypes.c_char_p * (len(pairs) + 1))(*pairs, None)
        made = ctypes.c_void_p()
        library = _native.library()
        thread_context()._call(lambda lib, handle: int(lib.quick.kelvarion_seal_preset(
            handle, name, listed, _native.PRESET_SAMPLES if samples else 0, ctypes.byref(made))))
        try:
            seal = cls._from_struct(_native.SealStruct.from_address(made.value or 0))
        finally:
            library.quick.kelvarion_seal_free(made)
        return seal.replace(**changes) if changes else seal

    @classmethod
    def company(cls, name: str, code: str = "", **fields: Any) -> "Seal":
        """The company seal (公章): 42 mm, the star, the name on the upper arc,
        the code on the lower."""
        return cls.preset("company", name=name, code=code, **fields)

    @classmethod
    def contract(cls, name: str, code: str = "", **fields: Any) -> "Seal":
        """The contract seal (合同专用章): 40 mm, the star and the title."""
        return cls.preset("contract", name=name, code=code, **fields)

    @classmethod
    def finance(cls, name: str, code: str = "", **fields: Any) -> "Seal":
        """The finance seal (财务专用章): 38 mm, the star and the title."""
        return cls.preset("finance", name=name, code=code, **fields)

    @classmethod
    def invoice(cls, name: str, tax_number: str, **fields: Any) -> "Seal":
        """The invoice seal (发票专用章): a 40 x 30 mm oval with the tax number
        across the middle."""
        return cls.preset("invoice", name=name, tax_number=tax_number, **fields)

    # ---- Template text ------------------------------------------------------

    def to_text(self) -> str:
        """The seal as template text: one line of 2376 Base64 characters,
        the form the fifteen C exports exchange templates in
        (TemplateToBase64, LoadFromBase64). It keeps what a :class:`Store`
        keeps: a picture emblem's place but not its picture, and none of the
        fields from text1_face on (a seal that sets one is a
        BadArgumentError naming it)."""
        from ._context import thread_context
        from ._image import take_bytes

        stored = self if self.emblem in (None, STAR) else self.replace(emblem=None)
        native, kept = stored._description()
        data = ctypes.c_void_p()
        size = ctypes.c_size_t()
        context = thread_context()
        context._call(lambda lib, handle: int(lib.quick.kelvarion_template_to_text(
            handle, ctypes.byref(native), ctypes.byref(data), ctypes.byref(size))))
        return take_bytes(context._library, data, size).decode("ascii")

    @classmethod
    def from_text(cls, text: str) -> "Seal":
        """The seal a template text holds (:meth:`to_text`'s, or
        TemplateToBase64's; spaces and line breaks in it are skipped)."""
        from ._context import thread_context

        encoded = _checks.utf8("text", text)
        made = ctypes.POINTER(_native.TemplateStruct)()
        context = thread_context()
        context._call(lambda lib, handle: int(lib.quick.kelvarion_template_from_text(
            handle, encoded, len(encoded), ctypes.byref(made))))
        try:
            return cls._from_struct(made.contents.seal.contents)
        finally:
            context._library.quick.kelvarion_template_free(made)

    # ---- The C description ----------------------------------------------------

    @classmethod
    def _from_struct(cls, native: _native.SealStruct, emblem: Optional[Emblem] = None) -> "Seal":
        def text(value: Optional[bytes]) -> str:
            return value.decode("utf-8", "replace") if value else ""

        fields: Dict[str, Any] = {name: getattr(native, c_name)
                                  for name, c_name in _MEASUREMENT_FIELDS + _ADDED_MEASUREMENTS}
        for name in _FACE_FIELDS:
            face = getattr(native, _camel(name))
            fields[name] = None if face is None else face.decode("utf-8", "replace")
        for name in _WEIGHT_FIELDS:
            fields[name] = getattr(native, _camel(name))
        return cls(
            sequence=text(native.sequence),
            shape=native.shape, face=text(native.face), text1=text(native.text1), text2=text(native.text2),
            text3=text(native.text3), emblem=STAR if native.emblem == _native.STAR else emblem,
            colour=native.colour & 0xFFFFFF, dpi=native.dpi, **fields)

    def _description(self) -> Tuple[_native.SealStruct, List[bytes]]:
        """The description (without its emblem's number), made once: the
        texts it points at are kept with it."""
        made: Optional[Tuple[_native.SealStruct, List[bytes]]] = self.__dict__.get("_made")
        if made is not None:
            return made
        native = _native.SealStruct()
        _native.library().quick.kelvarion_seal_init_size(ctypes.byref(native), ctypes.sizeof(native))
        native.shape = SHAPES[self.shape] if isinstance(self.shape, str) else self.shape
        kept = []
        for name in ("face", "text1", "text2", "text3"):
            encoded = _checks.utf8(name, getattr(self, name))
            kept.append(encoded)
            setattr(native, name, encoded)
        for name in _FACE_FIELDS + ("sequence",):
            value = getattr(self, name)
            if value is not None and value != "":
                encoded = _checks.utf8(name, value)
                kept.append(encoded)
                setattr(native, _camel(name), encoded)
        for name in _WEIGHT_FIELDS:
            setattr(native, _camel(name), getattr(self, name))
        for name, c_name in _MEASUREMENT_FIELDS + _ADDED_MEASUREMENTS:
            setattr(native, c_name, getattr(self, name))
        native.emblem = _native.STAR if self.emblem is STAR else 0
        native.colour = self.colour
        native.dpi = self.dpi
        made = (native, kept)
        object.__setattr__(self, "_made", made)
        return made

    def __getstate__(self) -> Dict[str, Any]:
        return {name: value for name, value in self.__dict__.items() if name != "_made"}

    def __setstate__(self, state: Dict[str, Any]) -> None:
        for name, value in state.items():
            object.__setattr__(self, name, value)

    def _struct_for(self, emblem_number: int) -> Tuple[_native.SealStruct, List[bytes]]:
        native, kept = self._description()
        if native.emblem == emblem_number:
            return native, kept
        # Another context's number: a copy, pointing at the same texts.
        copy = _native.SealStruct.from_buffer_copy(native)
        copy.emblem = emblem_number
        return copy, kept


@dataclasses.dataclass(frozen=True)
class PresetField:
    """A field of a preset: its keyword for :meth:`Seal.preset`, what it
    holds and where it is drawn, a sample value ("" for none), and whether a
    seal is complete without it."""

    name: str
    help: str
    sample: str
    optional: bool


@dataclasses.dataclass(frozen=True)
class Preset:
    """A standard seal: its name, what it is and how it looks, and its
    fields in the order the seal reads."""

    name: str
    description: str
    fields: Tuple[PresetField, ...]


def presets() -> List[Preset]:
    """The library's standard seals, in the order of their names."""
    quick = _native.library().quick
    listed = []
    for index in range(quick.kelvarion_preset_count()):
        entry = quick.kelvarion_preset_at(index).contents
        fields = tuple(PresetField(_text(field.name).replace("-", "_"), _text(field.help), _text(field.sample),
                                   bool(field.optional))
                       for field in entry.fields[:entry.field_count])
        listed.append(Preset(_text(entry.name), _text(entry.description), fields))
    return listed


def _text(value: Optional[bytes]) -> str:
    return value.decode("utf-8") if value else ""


def _measurement_help() -> Dict[str, str]:
    """What each measurement is, in the library's words; nothing when the
    library cannot be loaded (the fields are still named)."""
    try:
        quick = _native.library().quick
    except OSError:
        return {}
    helps = {}
    for index in range(quick.kelvarion_measurement_count()):
        entry = quick.kelvarion_measurement_at(index).contents
        helps[_text(entry.name)] = _text(entry.help)
    return helps


Seal.__doc__ = (Seal.__doc__ or "") + _describe_fields(_measurement_help())
_FIELD_NAMES = frozenset(field.name for field in dataclasses.fields(Seal))
FIELD_NAMES_OF_C = {_camel(name): name for name in _FIELD_NAMES if _camel(name) != name}


def _did_you_mean(unknown: Sequence[str]) -> str:
    hints = ["%s for %s" % (FIELD_NAMES_OF_C[name], name) for name in unknown if name in FIELD_NAMES_OF_C]
    return " (the fields are snake_case: %s)" % ", ".join(hints) if hints else ""
