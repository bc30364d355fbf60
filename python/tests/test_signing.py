"""kelvarion.signing: signing PDFs with a Signer (on a throwaway PKI the
source tree's script makes), verifying a PDF's signatures and refusing a
completion that has nothing to complete, on the small signed PDFs that the
verification fuzz target starts from (a certified document that two
parties signed). The library's stamping module does the work; where it is
not beside the library (a wheel without it) the tests say so and skip."""

import os
import pickle
import secrets
import shutil
import subprocess

import pytest

import kelvarion
from conftest import CODE, NAME
from kelvarion import KelvarionError, Seal, signing

TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SEEDS = os.path.join(TREE, "tests", "fuzz", "corpus", "document_verify")
MAKE_PKI = os.path.join(TREE, "tests", "support", "make_test_pki.sh")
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


# ---- Signing ----------------------------------------------------------------

PAGE = Seal(shape="rectangle-one-line", text1="页", width=100, height=100, border_width=1, text1_char_width=10,
            text1_char_height=10, colour=0x000000)
COMPANY = Seal.company(NAME, CODE)


@pytest.fixture(scope="module")
def pki(tmp_path_factory):
    """A root, an intermediate and signers, their PKCS#12 files under a
    password made here (handed to openssl through the environment)."""
    if not os.path.exists(MAKE_PKI) or not shutil.which("openssl") or not shutil.which("certutil"):
        pytest.skip("the source tree's test PKI script, openssl or certutil is not here")
    directory = tmp_path_factory.mktemp("pki")
    password = secrets.token_urlsafe(12)
    run = subprocess.run(["bash", MAKE_PKI, str(directory)], capture_output=True, text=True,
                         env=dict(os.environ, KELVARION_TEST_PASSWORD=password))
    assert run.returncode == 0, run.stderr
    return directory, password


@pytest.fixture(scope="module")
def pdf():
    try:
        kelvarion.stamp(kelvarion.render_file(PAGE), COMPANY)
    except kelvarion.UnavailableError:
        pytest.skip("the library's stamping module is not installed beside it")
    return kelvarion.render_document(PAGE, "pdf")


def test_a_pdf_is_signed_with_a_pkcs12_whose_password_is_in_memory(pki, pdf, tmp_path):
    directory, password = pki
    signed = tmp_path / "signed.pdf"
    with signing.Signer(pkcs12=directory / "rsa.p12", password=password, reason="合同", location="北京") as signer:
        assert kelvarion.stamp(pdf, COMPANY, signed, x=50, y=25, signer=signer) is None
        # The same signer again, the password as bytes: a second update.
        again = kelvarion.stamp(signed, Seal.contract(NAME, CODE), x=50, y=75,
                                signer=signing.Signer(pkcs12=directory / "rsa.p12", password=password.encode()))
    data = signed.read_bytes()
    assert data.startswith(pdf) and again.startswith(data) and password.encode() not in again
    (tmp_path / "twice.pdf").write_bytes(again)
    report = signing.verify(tmp_path / "twice.pdf", trust=directory / "root.pem")
    assert report["allValid"] is True and len(report["signatures"]) == 2
    assert all("北京星河科技有限公司" in s["signer"] and s["chain"] == "trusted" for s in report["signatures"]), report
    if shutil.which("pdfsig"):
        checked = subprocess.run(["pdfsig", str(tmp_path / "twice.pdf")], capture_output=True, text=True)
        assert checked.stdout.count("Signature is Valid.") == 2, checked.stdout


def test_a_seal_under_a_signatures_widget_goes_over_it_only_when_asked(pki, pdf):
    directory, password = pki
    signed = kelvarion.stamp(pdf, COMPANY, x=50, y=50,
                             signer=signing.Signer(pkcs12=directory / "rsa.p12", password=password))
    with pytest.raises(kelvarion.BadArgumentError, match="x: the seal would lie under"):
        kelvarion.stamp(signed, COMPANY, x=50, y=50)
    assert kelvarion.stamp(signed, COMPANY, x=50, y=50, over_annotations=True).startswith(signed)


def test_a_pem_key_with_its_certificates_and_the_other_ways_of_a_password(pki, pdf, tmp_path, monkeypatch):
    directory, password = pki
    pem = signing.Signer(key=directory / "ec.key", certificates=directory / "ec.pem", chain=directory / "chain.pem",
                         field_name="张三")
    signed = kelvarion.stamp(pdf, kelvarion.Signature.from_strokes(400, 150, [[(10, 75), (390, 75)]]), x=60, y=40,
                             signer=pem)
    (tmp_path / "pem.pdf").write_bytes(signed)
    [signature] = signing.verify(tmp_path / "pem.pdf", trust=directory / "root.pem")["signatures"]
    assert "张三" in signature["signer"] and signature["problem"] is None
    monkeypatch.setenv("KELVARION_PYTHON_TEST_PIN", password)
    by_variable = signing.Signer(pkcs12=directory / "ec.p12", password_env="KELVARION_PYTHON_TEST_PIN")
    assert kelvarion.stamp(pdf, COMPANY, x=50, y=60, signer=by_variable).startswith(pdf)


def test_a_key_that_must_not_sign_writes_nothing(pki, pdf, tmp_path):
    directory, password = pki
    output = tmp_path / "out.pdf"
    wrong = "not-" + password
    refused = [
        (signing.Signer(pkcs12=directory / "rsa.p12", password=wrong), "signer: "),
        (signing.Signer(pkcs12=directory / "rsa.p12"), "signer: "),
        (signing.Signer(pkcs12=directory / "expired.p12", password=password), "signer: .*(expired|valid)"),
        (signing.Signer(key=directory / "other.key", certificates=directory / "rsa.pem"), "signer: "),
        (signing.Signer(pkcs12=directory / "missing.p12", password=password), "missing.p12"),
    ]
    for signer, message in refused:
        with pytest.raises(kelvarion.KelvarionError, match=message) as raised:
            kelvarion.stamp(pdf, COMPANY, output, x=50, y=60, signer=signer)
        assert wrong not in str(raised.value) and password not in str(raised.value)
        assert not output.exists()
    allowed = signing.Signer(pkcs12=directory / "expired.p12", password=password, allow_expired=True)
    assert kelvarion.stamp(pdf, COMPANY, x=50, y=60, signer=allowed).startswith(pdf)


def test_two_step_signing_with_a_key_held_elsewhere(pki, pdf, tmp_path):
    directory, password = pki
    certificates = tmp_path / "certificates.pem"
    certificates.write_bytes((directory / "rsa.pem").read_bytes() + (directory / "chain.pem").read_bytes())
    prepared = tmp_path / "prepared.pdf"
    digest = signing.prepare(pdf, COMPANY, prepared, certificates=certificates, x=50, y=60, reason="合同")
    assert set(digest) >= {"documentDigest", "signedAttributes", "signedAttributesDigest"}
    assert prepared.read_bytes().startswith(pdf)
    # The outside signer: openssl, signing the signed attributes it is given.
    (tmp_path / "attributes.der").write_bytes(bytes.fromhex(digest["signedAttributes"]))
    subprocess.run(["openssl", "dgst", "-sha256", "-sign", str(directory / "rsa.key"), "-out",
                    str(tmp_path / "value.bin"), str(tmp_path / "attributes.der")], check=True)
    signed = tmp_path / "signed.pdf"
    with pytest.raises(kelvarion.BadArgumentError):  # another key's value
        signing.complete_signature(prepared, signed, (directory / "root.pem").read_bytes(), certificates=certificates)
    assert not signed.exists()
    signing.complete_signature(prepared, signed, (tmp_path / "value.bin").read_bytes(), certificates=certificates)
    report = signing.verify(signed, trust=directory / "root.pem")
    assert report["allValid"] is True, report
    with pytest.raises(TypeError, match="output: expected a path"):
        signing.prepare(pdf, COMPANY, None, certificates=certificates)


def test_a_signer_keeps_its_password_to_itself(pki, pdf):
    directory, password = pki
    signer = signing.Signer(pkcs12=directory / "rsa.p12", password=bytearray(password.encode()), tsa_timeout=20)
    assert password not in repr(signer) and "password=<hidden>" in repr(signer) and "rsa.p12" in repr(signer)
    with pytest.raises(TypeError, match="not pickled"):
        pickle.dumps(signer)
    signer.close()
    assert "password=<hidden>" in repr(signer)
    with pytest.raises(ValueError, match="signer: closed"):
        kelvarion.stamp(pdf, COMPANY, x=50, y=60, signer=signer)


@pytest.mark.parametrize("fields, exception, message", [
    ({}, ValueError, "signer: give one key"),
    ({"pkcs12": "a.p12", "key": "a.key"}, ValueError, "signer: give one key"),
    ({"pkcs12": "a.p12", "password": "x", "password_env": "PIN"}, ValueError, "password: give it one way"),
    ({"pkcs12": "a.p12", "password": 1234}, TypeError, "password: expected bytes"),
    ({"pkcs12": "a.p12", "password": "\ud800"}, ValueError, "password: cannot be written in UTF-8"),
    ({"pkcs12": 12}, TypeError, "pkcs12: expected a path"),
    ({"pkcs12": ""}, ValueError, "pkcs12: an empty path"),
    ({"pkcs12": "a.p12", "reason": ""}, ValueError, "reason: empty"),
    ({"pkcs12": "a.p12", "reason": b"x"}, TypeError, "reason: expected a str"),
    ({"pkcs12": "a.p12", "certify": "everything"}, ValueError, "certify: 'everything' is not one of"),
    ({"pkcs12": "a.p12", "tsa_timeout": 601}, ValueError, "tsa_timeout: 601 is out of range"),
    ({"pkcs12": "a.p12", "allow_expired": 1}, TypeError, "allow_expired: expected a bool"),
    ({"pkcs12": "a.p12", "pin": "1234"}, TypeError, "pin"),
])
def test_a_signer_described_wrongly(fields, exception, message):
    with pytest.raises(exception, match=message):
        signing.Signer(**fields)


def test_stamp_takes_only_a_signer():
    with pytest.raises(TypeError, match="signer: expected a Signer, not str"):
        kelvarion.stamp(b"%PDF-1.4", COMPANY, signer="company.p12")
