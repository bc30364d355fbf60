// Verifying PDF signatures that another signer made (poppler's `pdfsig
// -add-signature`, through NSS): what is reported for each, a changed byte,
// and updates appended after a signature.
#include <gtest/gtest.h>

#include "document/signing/pdf_signatures.h"
#include "document/signing/pdf_verification.h"
#include "signing/signing_error.h"
#include "support/test_pdfs.h"
#include "support/test_pki.h"

namespace kelvarion::document {
namespace {

namespace fs = std::filesystem;

// Signs freshly made PDFs with the external pdfsig tool, runs verifyPdf over the resulting bytes
// and checks the verdicts, the text and the JSON that come back. One TestPki is built for the
// suite and shared by its tests: pdfsig signs from its NSS database, verify trusts its root
// certificate, and the PDFs are written into its directory under different names. A file is signed
// first, then a copy is altered by a flipped byte or by appendUpdate, then verified again. Date
// conversion is tested without the fixture.
class PdfVerification : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pki = new test::TestPki; }
    static void TearDownTestSuite() { delete pki; }
    // Building the PKI can fail without throwing, so each test checks the flag first; a fatal
    // failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(pki->made); }

    // `input` signed by pdfsig with the RSA signer, as `output`.
    static void pdfsigSign(const fs::path& input, const fs::path& output, const std::string& field) {
        const test::CommandRun run = test::runCommand({"pdfsig", "-add-signature", "-nssdir", "sql:" + pki->path("nss"), "-nick",
                                                "rsa", "-new-signature-field-name", field, input.string(), output.string()});
        // A fatal assertion in a helper returns from the helper only; the calling test continues.
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    static VerificationReport verify(const fs::path& path) {
        // verifyPdf gets a raw pointer, so the owning StorePtr has to live until the call returns.
        const signing::StorePtr trust = signing::loadTrust(pki->path("root.pem"));
        return verifyPdf(test::readFileBytes(path), trust.get(), path.filename().string());
    }
    // An incremental update that replaces object `number` with `text`.
    static void appendUpdate(const fs::path& path, int number, const std::string& text) {
        std::string bytes = test::readFileBytes(path);
        // QPDF only reads the trailer here. The update is appended by hand, since saving through
        // QPDF would rewrite bytes that the signatures cover.
        QPDF pdf;
        pdf.processFile(path.c_str());
        // The last startxref belongs to the newest update. Skipping its 9 letters leaves atoll at
        // the newline, which it passes over: "startxref\n1234" gives 1234.
        const std::size_t at = bytes.rfind("startxref");
        const std::string previous = std::to_string(std::atoll(bytes.c_str() + at + 9));
        const std::size_t offset = bytes.size();
        bytes += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
        const std::size_t xref = bytes.size();
        char entry[32];
        // A cross-reference entry is exactly 20 bytes, its offset padded to ten digits: 1234
        // becomes "0000001234 00000 n \n". The generation is fixed at 0, so the replaced object
        // must have generation 0.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        // The section lists one object and /Prev leads to the older ones. /Size stays as it was
        // because an existing number is reused.
        bytes += "xref\n" + std::to_string(number) + " 1\n" + entry + "trailer\n<< /Size " +
                 pdf.getTrailer().getKey("/Size").unparse() + " /Root " + pdf.getTrailer().getKey("/Root").unparse() +
                 " /Prev " + previous + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        test::writeFileBytes(path, bytes);
    }

    static test::TestPki* pki;
};
test::TestPki* PdfVerification::pki = nullptr;

TEST_F(PdfVerification, ReportsEachSignatureOfAnotherSignerAndWhatCameAfterIt) {
    const fs::path plain = pki->directory / "form.pdf", once = pki->directory / "once.pdf", twice = pki->directory / "twice.pdf";
    test::makeTestPdf(plain, {.pages = 2, .form = true});
    pdfsigSign(plain, once, "First");
    // Signing the signed file appends to it, so the first signature covers a leading part of
    // twice.pdf and the second covers all of it.
    pdfsigSign(once, twice, "Second");

    const VerificationReport report = verify(twice);
    ASSERT_EQ(report.signatures.size(), 2u);
    EXPECT_TRUE(report.allHold()) << verificationText(report);
    const SignatureVerdict& first = report.signatures[0];
    const SignatureVerdict& second = report.signatures[1];
    EXPECT_EQ(first.fieldName, "First");
    EXPECT_EQ(first.facts.signer, "北京星河科技有限公司");
    EXPECT_EQ(first.facts.keyAlgorithm, "RSA 2048");
    EXPECT_EQ(first.facts.chain, signing::SignatureFacts::Chain::Trusted);
    EXPECT_EQ(first.subFilter, "adbe.pkcs7.detached");
    EXPECT_FALSE(first.claimedTime.empty());
    EXPECT_FALSE(first.wholeDocument);
    EXPECT_EQ(first.laterUpdates, 1);
    // The second signer's update: its field and widget, and nothing else.
    const std::string later = ::testing::PrintToString(first.laterChanges);
    // PrintToString escapes the quotes inside strings, hence the backslashes in the expected text.
    EXPECT_NE(later.find("signature field \\\"Second\\\" added"), std::string::npos) << later;
    EXPECT_EQ(later.find("content"), std::string::npos) << later;
    EXPECT_TRUE(second.wholeDocument);
    EXPECT_EQ(second.range[0], 0);

    const std::string text = verificationText(report);
    EXPECT_NE(text.find("the whole document"), std::string::npos);
    EXPECT_NE(text.find("Every signature holds."), std::string::npos);
    const std::string json = verificationJson(report);
    EXPECT_NE(json.find("\"allValid\":true"), std::string::npos);
    // The opening quote keeps "allValid" from being counted, which leaves one match for each
    // signature.
    EXPECT_EQ(test::occurrences(json, "\"valid\":true"), 2);

    // A form field filled in afterwards, in an update of its own.
    QPDF read;
    read.processFile(twice.c_str());
    QPDFObjectHandle name = read.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(0);
    // The change is made on a copy, and unparseResolved then writes the dictionary itself instead
    // of a reference such as "7 0 R".
    QPDFObjectHandle changed = name.shallowCopy();
    changed.replaceKey("/V", QPDFObjectHandle::newString("Li Si"));
    const fs::path filled = pki->directory / "filled.pdf";
    fs::copy_file(twice, filled, fs::copy_options::overwrite_existing);
    appendUpdate(filled, name.getObjectID(), changed.unparseResolved());
    const VerificationReport after = verify(filled);
    ASSERT_EQ(after.signatures.size(), 2u);
    EXPECT_TRUE(after.allHold()) << verificationText(after);  // not certified: a change is reported, not a fault
    EXPECT_EQ(after.signatures[1].laterUpdates, 1);
    EXPECT_EQ(::testing::PrintToString(after.signatures[1].laterChanges), "{ \"form field \\\"Name\\\" filled in or changed\" }");
}

TEST_F(PdfVerification, AChangedByteInASignedRangeBreaksTheSignature) {
    const fs::path plain = pki->directory / "plain.pdf", signedPdf = pki->directory / "signed.pdf";
    test::makeTestPdf(plain, {.pages = 1});
    pdfsigSign(plain, signedPdf, "Only");
    const std::string bytes = test::readFileBytes(signedPdf);
    const VerificationReport good = verify(signedPdf);
    ASSERT_EQ(good.signatures.size(), 1u);
    // The four numbers are two offset and length pairs, so r[2] is where the signed bytes resume
    // after the signature value.
    const long long* r = good.signatures[0].range;
    // A byte of the page dictionary in the first range, and one after the signature.
    for (const std::size_t at : {bytes.find("/MediaBox") + 3, static_cast<std::size_t>(r[2] + 10)}) {
        SCOPED_TRACE(at);
        std::string flipped = bytes;
        flipped[at] ^= 0x01;
        const fs::path broken = pki->directory / "broken.pdf";
        test::writeFileBytes(broken, flipped);
        const VerificationReport report = verify(broken);
        ASSERT_EQ(report.signatures.size(), 1u);
        EXPECT_FALSE(report.allHold());
        EXPECT_FALSE(report.signatures[0].facts.digestMatches);
        EXPECT_NE(verificationText(report).find("INVALID"), std::string::npos);
        const test::CommandRun pdfsig = test::runCommand({"pdfsig", broken.string()});
        EXPECT_EQ(pdfsig.output.find("Signature is Valid."), std::string::npos) << pdfsig.output;
    }
}

TEST_F(PdfVerification, RefusesWhatIsNotAReadablePdf) {
    EXPECT_THROW(verifyPdf("not a PDF at all", nullptr, "junk.pdf"), signing::SigningError);
    const fs::path plain = pki->directory / "unsigned.pdf";
    test::makeTestPdf(plain, {});
    const VerificationReport none = verifyPdf(test::readFileBytes(plain), nullptr, "unsigned.pdf");
    EXPECT_TRUE(none.signatures.empty());
    // A document without signatures does not count as one whose signatures all hold.
    EXPECT_FALSE(none.allHold());
}

TEST(PdfDates, ReadAndWrittenInUtc) {
    // Noon at +08:00 is 04:00 UTC, the same second as the next line; a bare year means midnight
    // UTC on 1 January, 14400 seconds earlier.
    EXPECT_EQ(pdfDateSeconds("D:20260101120000+08'00'"), 1767240000);
    EXPECT_EQ(pdfDateSeconds("D:20260101040000Z"), 1767240000);
    EXPECT_EQ(pdfDateSeconds("D:2026"), 1767225600);
    // Text that is no PDF date gives 0.
    EXPECT_EQ(pdfDateSeconds("yesterday"), 0);
    EXPECT_EQ(pdfDate(1767240000), "D:20260101040000Z");
}

}  // namespace
}  // namespace kelvarion::document
