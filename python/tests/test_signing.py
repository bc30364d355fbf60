"""kelvarion.signing: verifying a PDF's signatures and refusing a
completion that has nothing to complete, on the small signed PDFs that the
verification fuzz target starts from (a certified document that two
parties signed). The library's stamping module does the work; where it is
not beside the library (a wheel without it) the tests say so and skip."""

import os

import pytest

from kelvarion import KelvarionError, signing

SEEDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fuzz", "corpus",
                     "document_verify")
TWO_PARTIES = os.path.join(SEEDS, "certified-two-parties.pdf")

UNAVAILABLE = 10  # KELVARION_ERROR_UNAVAILABLE


def report_or_skip(path):
    try:
        return signing.verify(path)
    except KelvarionError as error:
        if error.status == UNAVAILABLE:
            pytest.skip("the library's stamping module is not installed beside it")
        raise


@pytest.fixture
def two_parties():
    if not os.path.exists(TWO_PARTIES):
        pytest.skip("the source tree's signed seeds are not here")
    return TWO_PARTIES


def test_every_signature_is_reported(two_parties):
    report = report_or_skip(two_parties)
    assert report["allValid"] is True
    first, second = report["signatures"]
    assert first["certification"] == 2 and second["wholeDocument"] is True
    assert first["laterChanges"] == ['page 1: signature field "Signature2" added', 'signature field "Signature2" signed']
    assert first["chain"] == "not checked" and first["problem"] is None
    text, valid = signing.verify_text(two_parties)
    assert valid and "Every signature holds." in text


def test_a_changed_byte_breaks_the_signatures_over_it(two_parties, tmp_path):
    data = bytearray(open(two_parties, "rb").read())
    data[20] ^= 0x01
    changed = tmp_path / "changed.pdf"
    changed.write_bytes(bytes(data))
    report = report_or_skip(str(changed))
    assert report["allValid"] is False
    assert all(not s["digestMatches"] for s in report["signatures"])


def test_bad_input_raises_with_the_cause(two_parties, tmp_path):
    report_or_skip(two_parties)
    junk = tmp_path / "junk.pdf"
    junk.write_bytes(b"not a PDF")
    with pytest.raises(KelvarionError, match="not a PDF"):
        signing.verify(str(junk))
    with pytest.raises(KelvarionError, match="no prepared signature"):
        signing.complete_signature(two_parties, str(tmp_path / "out.pdf"), b"\x30\x00", is_cms=True)
    assert not (tmp_path / "out.pdf").exists()
