"""Handwritten signatures: segments of a pen on an image."""

from __future__ import annotations

import ctypes
import dataclasses
import itertools
import struct
from typing import Any, List, Sequence, Tuple

from . import _checks, _native

_INT32 = (-0x80000000, 0x7FFFFFFF)


@dataclasses.dataclass(frozen=True)
class Signature:
    """A handwritten signature: straight segments drawn on an image of
    ``width`` x ``height`` pixels at ``dpi`` (which gives it its size on a
    document), in ``colour``, as the handwriting canvas draws them. Each
    segment is (x1, y1, x2, y2, pen width) in image pixels from the top left
    corner; :meth:`from_strokes` joins the points of pen strokes.

    Render it with :func:`render`, :func:`render_file` or
    :func:`render_document`, or put it on a document with :func:`stamp`."""

    width: int
    height: int
    segments: Tuple[Tuple[int, int, int, int, int], ...]
    colour: int = 0x000000
    dpi: int = 300

    def __init__(self, width: int, height: int, segments: Sequence[Sequence[int]],
                 colour: _checks.ColourLike = 0x000000, dpi: int = 300) -> None:
        put = object.__setattr__
        put(self, "width", _checks.integer("width", width, 1, _native.UINT32_MAX))
        put(self, "height", _checks.integer("height", height, 1, _native.UINT32_MAX))
        if isinstance(segments, (str, bytes)) or not isinstance(segments, Sequence):
            raise TypeError("segments: expected a sequence of (x1, y1, x2, y2, width), not %s"
                            % type(segments).__name__)
        made = []
        for k, segment in enumerate(segments):
            if isinstance(segment, (str, bytes)) or not isinstance(segment, Sequence) or len(segment) != 5:
                raise ValueError("segments[%d]: %r is not (x1, y1, x2, y2, width)" % (k, segment))
            made.append(tuple(_checks.integer("segments[%d]" % k, v, *_INT32) for v in segment))
        put(self, "segments", tuple(made))
        put(self, "colour", _checks.colour(colour))
        put(self, "dpi", _checks.integer("dpi", dpi, 1, _native.UINT32_MAX))

    @classmethod
    def from_strokes(cls, width: int, height: int, strokes: Sequence[Sequence[Tuple[int, int]]], pen: int = 3,
                     colour: _checks.ColourLike = 0x000000, dpi: int = 300) -> "Signature":
        """A signature of pen strokes, each a list of (x, y) points in image
        pixels joined one to the next (a single point is a dot), all with
        the pen ``pen`` pixels wide."""
        width_of_pen = _checks.integer("pen", pen, 0, _INT32[1])
        if isinstance(strokes, (str, bytes)) or not isinstance(strokes, Sequence):
            raise TypeError("strokes: expected a sequence of strokes of (x, y) points, not %s"
                            % type(strokes).__name__)
        segments = []
        stroke: Any
        for k, stroke in enumerate(strokes):
            if isinstance(stroke, (str, bytes)) or not isinstance(stroke, Sequence):
                raise TypeError("strokes[%d]: expected a sequence of (x, y) points, not %s"
                                % (k, type(stroke).__name__))
            points: List[Tuple[int, ...]] = []
            point: Any
            for i, point in enumerate(stroke):
                if isinstance(point, (str, bytes)) or not isinstance(point, Sequence) or len(point) != 2:
                    raise ValueError("strokes[%d][%d]: %r is not (x, y)" % (k, i, point))
                points.append(tuple(_checks.integer("strokes[%d][%d]" % (k, i), v, *_INT32) for v in point))
            if len(points) == 1:
                points = points * 2  # a dot
            segments += [(a[0], a[1], b[0], b[1], width_of_pen) for a, b in zip(points, points[1:])]
        return cls(width, height, segments, colour, dpi)

    def _native(self) -> Tuple[_native.SignatureStruct, Any]:
        # kelvarion_signature_segment: five int32s in the machine's order.
        segments = bytearray(struct.pack("=%di" % (5 * len(self.segments)), *itertools.chain(*self.segments)) or 4)
        address = ctypes.addressof(ctypes.c_char.from_buffer(segments))
        native = _native.SignatureStruct(ctypes.sizeof(_native.SignatureStruct), self.width, self.height,
                                         self.colour, self.dpi, address, len(self.segments))
        return native, segments
