"""Arguments checked before they reach ctypes, which would otherwise
truncate integers, take a bool as 1 and a float's integer part, or fail
with an AttributeError: a wrong type is a TypeError, a value out of range a
ValueError, each naming the argument."""

from __future__ import annotations

import io
import math
import numbers
import os
from typing import Any, Collection, Optional, Tuple, Union

#: A colour: 0xRRGGBB, "#RRGGBB" or (red, green, blue).
ColourLike = Union[int, str, Tuple[int, int, int]]

#: Bytes of one's own: anything with the buffer protocol (typing has no
#: name for that before Python 3.12).
Buffer = Union[bytes, bytearray, memoryview, Any]


def _kind(value: Any) -> str:
    return type(value).__name__


def integer(name: str, value: Any, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("%s: expected an integer, not %s" % (name, _kind(value)))
    number = int(value)
    if not low <= number <= high:
        raise ValueError("%s: %d is out of range (%d to %d)" % (name, number, low, high))
    return number


def real(name: str, value: Any) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s: expected a number, not %s" % (name, _kind(value)))
    try:
        return float(value)
    except OverflowError:
        raise ValueError("%s: %s is too large for a double" % (name, value)) from None


def finite(name: str, value: Any) -> float:
    number = real(name, value)
    if not math.isfinite(number):
        raise ValueError("%s: %s is not a finite number" % (name, number))
    return number


def text(name: str, value: Any) -> str:
    if not isinstance(value, str):
        raise TypeError("%s: expected a str, not %s" % (name, _kind(value)))
    return value


def utf8(name: str, value: Any) -> bytes:
    """A text as the library takes it: UTF-8 without zero characters."""
    try:
        encoded = text(name, value).encode("utf-8")
    except UnicodeEncodeError as error:
        raise ValueError("%s: the character U+%04X at %d cannot be written in UTF-8 (a lone surrogate)"
                         % (name, ord(value[error.start]), error.start)) from None
    if b"\0" in encoded:
        raise ValueError("%s: holds the character U+0000 at %d" % (name, value.index("\0")))
    return encoded


def choice(name: str, value: Any, options: Collection[str]) -> str:
    if not isinstance(value, str):
        raise TypeError("%s: expected one of %s, not %s" % (name, ", ".join(map(repr, options)), _kind(value)))
    if value not in options:
        raise ValueError("%s: %r is not one of %s" % (name, value, ", ".join(map(repr, options))))
    return value


def path(name: str, value: Any) -> bytes:
    """A file system path as the library takes it."""
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise TypeError("%s: expected a path (str, bytes or os.PathLike), not %s" % (name, _kind(value)))
    encoded = os.fsencode(value)
    if not encoded:
        raise ValueError("%s: an empty path" % name)
    if b"\0" in encoded:
        raise ValueError("%s: a path holding a zero byte" % name)
    return encoded


def optional_path(name: str, value: Any) -> Optional[bytes]:
    return None if value is None else path(name, value)


def colour(value: Any) -> int:
    """0xRRGGBB from an int, "#RRGGBB" or an (r, g, b) sequence."""
    if isinstance(value, str):
        digits = value[1:] if value.startswith("#") else value
        if len(digits) != 6 or any(c not in "0123456789abcdefABCDEF" for c in digits):
            raise ValueError("colour: %r is not #RRGGBB" % value)
        return int(digits, 16)
    if isinstance(value, (tuple, list)):
        if len(value) != 3:
            raise ValueError("colour: %r is not (red, green, blue)" % (value,))
        red, green, blue = (integer("colour", part, 0, 255) for part in value)
        return (red << 16) | (green << 8) | blue
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("colour: expected 0xRRGGBB, '#RRGGBB' or (red, green, blue), not %s" % _kind(value))
    return integer("colour", value, 0, 0xFFFFFF)


def pixels(name: str, value: Any) -> memoryview:
    """Bytes of one's own through the buffer protocol (bytes, a bytearray,
    a memoryview, an array, a NumPy array ...), as one flat run of bytes."""
    if isinstance(value, str):
        raise TypeError("%s: expected bytes or an object with the buffer protocol, not str" % name)
    try:
        view = memoryview(value)
    except TypeError:
        raise TypeError("%s: expected bytes or an object with the buffer protocol, not %s"
                        % (name, _kind(value))) from None
    if not view.c_contiguous:
        raise ValueError("%s: the buffer is not contiguous (copy it first)" % name)
    return view.cast("B") if view.format != "B" or view.ndim != 1 else view


def binary_file(name: str, value: Any) -> Any:
    """A file object to read or write bytes with, not one of text."""
    if isinstance(value, io.TextIOBase):
        raise TypeError("%s: a file object of text; open it in binary mode ('rb' or 'wb')" % name)
    return value
