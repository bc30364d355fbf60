"""The tests use the package from this tree and the library the build made
(KELVARION_LIBRARY, set by scripts/test.sh), unless the installed package is
asked for (KELVARION_TEST_INSTALLED=1: the wheel installed in a venv)."""

import os
import struct
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
if os.environ.get("KELVARION_TEST_INSTALLED") != "1":
    sys.path.insert(0, os.path.join(HERE, "..", "src"))

NAME = "北京星河科技有限公司"
CODE = "1101080123456"


def png_chunks(data):
    """The chunks of a PNG file by type (IDATs joined)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    chunks, offset = {}, 8
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        chunks.setdefault(kind, b"")
        chunks[kind] += data[offset + 8:offset + 8 + length]
        offset += 12 + length
    return chunks


def rss_mb():
    """The process's resident memory now, in MiB."""
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2 ** 20


@pytest.fixture
def company():
    import kelvarion

    return kelvarion.Seal.company(NAME, CODE)
