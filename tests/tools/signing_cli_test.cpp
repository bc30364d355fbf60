// End-to-end tests of signing PDFs with `kelvarion stamp --certificate`,
// `kelvarion complete-signature` and `kelvarion verify`, judged by readers
// that are not ours: poppler's pdfsig, `openssl cms -verify` over the byte
// ranges, `openssl ts -verify` on the time-stamp token; keys from PKCS#12,
// PEM, a SoftHSM2 token and an outside signer (openssl) in two steps.
#if KELVARION_STAMP_TESTS
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "support/test_pdfs.h"
#include "support/test_pki.h"

namespace {

namespace fs = std::filesystem;
using kelvarion::test::occurrences;
using kelvarion::test::readFileBytes;
using kelvarion::test::CommandRun;
using kelvarion::test::runCommand;
using kelvarion::test::TestPdf;
using kelvarion::test::writeFileBytes;

// Fixture for these tests. One set of keys and certificates and one time-stamp server serve the
// whole suite, while each test works in a scratch directory of its own, so files left by one test
// cannot satisfy another's checks. The helpers run the command or an outside reader and hand back
// its exit code and output; the tests judge those and the bytes on disk.
class SigningCommand : public ::testing::Test {
protected:
    // The server is built on the PKI's directory, so the PKI has to exist first; TearDownTestSuite
    // goes the other way round.
    static void SetUpTestSuite() {
        pki = new kelvarion::test::TestPki;
        tsa = new kelvarion::test::TimestampServer(pki->directory);
    }
    static void TearDownTestSuite() {
        delete tsa;
        delete pki;
    }
    // A fatal failure here makes GoogleTest skip the test's body, so a PKI that could not be made
    // or a server without a port shows up as that, not as a string of odd signing errors. The
    // directory takes the test's name, which is unique within the suite.
    void SetUp() override {
        ASSERT_TRUE(pki->made);
        ASSERT_GT(tsa->port(), 0);
        dir = pki->directory / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path file(const std::string& name) const { return dir / name; }
    fs::path pdf(const std::string& name, const TestPdf& spec) const {
        kelvarion::test::makeTestPdf(file(name), spec);
        return file(name);
    }
    // The tool's path goes in front as the program to run. The vector is taken by value, so the
    // insertion leaves a caller's own list as it was, which matters where a test runs the same
    // list twice.
    static CommandRun kelvarion(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), KELVARION_TOOL_PATH);
        return runCommand(arguments);
    }
    // `input` signed with the company seal at (x, y) by `signer` (a .p12 of
    // the test PKI), as `output`, with more options after.
    static CommandRun sign(const fs::path& input, const fs::path& output, const std::string& signer, double x = 50,
                    std::vector<std::string> more = {}) {
        // The y coordinate is fixed and x varies, so callers put several seals side by side on one
        // page. std::to_string writes a double with six decimals: 50 reaches the command as
        // "50.000000".
        std::vector<std::string> arguments = {"stamp", input.string(), "--preset", "company", "--sample", "--x",
                                              std::to_string(x), "--y", "50", "--certificate", pki->path(signer + ".p12"),
                                              "--password-file", pki->path("password.txt"), "-o", output.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return kelvarion(arguments);
    }
    static CommandRun pdfsig(const fs::path& path) { return runCommand({"pdfsig", path.string()}); }

    // The DER of each signature's /Contents and the bytes its ranges cover.
    struct Signed {
        std::string cms, content;
        std::size_t room = 0;  // the bytes /Contents keeps for it
    };
    // Works on the raw bytes and not through a PDF library, so what the tests hand to openssl does
    // not depend on anybody's parsing of the signature dictionary. Signatures come back in the
    // order in which their /ByteRange stands in the file.
    static std::vector<Signed> signatures(const fs::path& path) {
        const std::string bytes = readFileBytes(path);
        std::vector<Signed> found;
        for (std::size_t at = bytes.find("/ByteRange"); at != std::string::npos; at = bytes.find("/ByteRange", at + 1)) {
            long long r[4];
            // The four numbers are offset and length of the first range, then offset and length of
            // the second. Blanks in the format match any run of white space, or none, so both "[0
            // 840" and "[ 0 840" are read. An entry without four numbers is passed over.
            if (std::sscanf(bytes.c_str() + bytes.find('[', at), "[ %lld %lld %lld %lld", &r[0], &r[1], &r[2], &r[3]) != 4) {
                continue;
            }
            Signed s;
            // The first range is taken to start at byte 0, so r[0] is read but not used. The gap
            // between the ranges, from r[1] up to r[2], is the hex string of /Contents with its
            // angle brackets.
            s.content = bytes.substr(0, r[1]) + bytes.substr(r[2], r[3]);
            // Two bytes of the gap are the brackets and two hex digits make one byte. With [0 1000
            // 5002 300] the gap is 4002 bytes, so the room is (5002 - 1000 - 2) / 2 = 2000 bytes.
            s.room = static_cast<std::size_t>(r[2] - r[1] - 2) / 2;
            // Starts after the opening bracket and stops before the closing one: with the ranges
            // 0-1000 and 5002 onwards, the first pair is at 1001 and the last at 4999, leaving the
            // bracket at 5001 alone.
            for (long long i = r[1] + 1; i + 1 < r[2]; i += 2) {
                s.cms.push_back(static_cast<char>(std::stoi(bytes.substr(i, 2), nullptr, 16)));
            }
            // The DER's own length: the placeholder's zeros after it go (a
            // BER CMS of indefinite length, as NSS writes, keeps them).
            const auto* d = reinterpret_cast<const unsigned char*>(s.cms.data());
            if (d[1] != 0x80) {
                // A second byte below 0x80 is the length itself, plus two bytes of header: 30 20
                // gives 34. Above 0x80 its low seven bits count the length bytes that follow, most
                // significant first: 30 82 07 9A gives 7 * 256 + 154 = 1946, and with the four
                // header bytes 1950 in all. Without the header added, the cut would take off the
                // end of the CMS.
                std::size_t length = d[1] < 0x80 ? d[1] + 2 : 0;
                for (int k = 0; k < (d[1] & 0x7f) && d[1] > 0x80; ++k) length = length * 256 + d[2 + k];
                if (d[1] > 0x80) length += 2 + (d[1] & 0x7f);
                s.cms.resize(length);
            }
            found.push_back(s);
        }
        return found;
    }
    // Every signature verified by openssl over its byte ranges, against the root.
    void expectOpenSslVerifies(const fs::path& path, std::size_t count) const {
        const std::vector<Signed> all = signatures(path);
        // An ASSERT in a helper leaves the helper and not the test that called it. The count is
        // checked first because a signature that was not found would otherwise go unverified
        // without a word.
        ASSERT_EQ(all.size(), count);
        for (const Signed& s : all) {
            // The two files are written over for each signature in turn, so after a failure in a
            // later one they hold that last signature and not the one that failed.
            writeFileBytes(file("cms.der"), s.cms);
            writeFileBytes(file("content.bin"), s.content);
            // The CMS is detached, so the signed bytes are given with -content, and -binary keeps
            // openssl from converting line ends, which would change the digest. By default openssl
            // asks for a certificate fit for S/MIME; "-purpose any" lifts that, as these
            // certificates are for signing documents. The content it would print goes to
            // /dev/null.
            const CommandRun run = runCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                        file("cms.der").string(), "-content", file("content.bin").string(), "-CAfile",
                                        pki->path("root.pem"), "-purpose", "any", "-out", "/dev/null"});
            EXPECT_EQ(run.exitCode, 0) << run.output;
            // Room enough, and never 2 KB more than needed (pdfsig's own
            // signatures, of indefinite length, aside).
            if (s.cms.size() < s.room) {
                // A CMS of indefinite length was not cut and still fills its whole room, so the
                // condition above leaves it out. The same condition keeps this unsigned
                // subtraction from wrapping round.
                EXPECT_LT(s.room - s.cms.size(), 2048u);
            }
        }
    }
    // An update appended by hand that adds content to page 1, as a tool
    // that reads no certification would: the page and a new stream.
    static void appendPageContent(const fs::path& path) {
        // Builds an incremental update: the old bytes stay as they are and new objects, a
        // cross-reference table and a trailer go after them. The byte ranges of earlier signatures
        // therefore still match their digests, and only a reader that compares the updates can
        // tell that the page changed.
        std::string bytes = readFileBytes(path);
        QPDF pdf;
        pdf.processFile(path.c_str());
        QPDFObjectHandle page = pdf.getAllPages().at(0);
        // /Size is one more than the highest object number in use, so it is itself the first free
        // number and serves for the new stream.
        const int stream = static_cast<int>(pdf.getTrailer().getKey("/Size").getIntValue());
        // The copy is a direct object, so unparse() further down writes out the whole dictionary.
        // On the page itself, an indirect object, it would give just a reference such as "3 0 R".
        QPDFObjectHandle changed = page.shallowCopy();
        QPDFObjectHandle contents = QPDFObjectHandle::newArray();
        // /Contents may be an array, a single stream or absent. All three are brought to one
        // array, so that the existing content is kept and the new stream is simply added at the
        // end.
        if (page.getKey("/Contents").isArray()) {
            for (int i = 0; i < page.getKey("/Contents").getArrayNItems(); ++i) contents.appendItem(page.getKey("/Contents").getArrayItem(i));
        } else if (!page.getKey("/Contents").isNull()) {
            contents.appendItem(page.getKey("/Contents"));
        }
        // Paints a blue square of 50 by 50 points with its lower left corner at (100, 100), a
        // change that shows on the page and not merely in the file's structure.
        const std::string added = "0 0 1 rg 100 100 50 50 re f";
        // The last startxref belongs to the newest update. Its number, 9 characters on and after a
        // line end that atoll skips, becomes /Prev below, which links the new table to all the
        // older ones.
        const std::size_t at = bytes.rfind("startxref");
        const std::string previous = std::to_string(std::atoll(bytes.c_str() + at + 9));
        // Taken before the append: the size of the file so far is the offset at which the next
        // object begins. The page and the table get their offsets in the same way, so each of
        // these lines has to stay ahead of the append it measures.
        const std::size_t streamOffset = bytes.size();
        bytes += std::to_string(stream) + " 0 obj\n<< /Length " + std::to_string(added.size()) + " >>\nstream\n" + added +
                 "\nendstream\nendobj\n";
        const std::size_t pageOffset = bytes.size();
        // The page's dictionary with the new stream last among its contents.
        std::string reference = " [";
        for (int i = 0; i < contents.getArrayNItems(); ++i) reference += " " + contents.getArrayItem(i).unparse();
        // With one old stream 4 and the new stream 9 this gives " [ 4 0 R 9 0 R ]". The old ones
        // come first, so the square is painted over what was there.
        reference += " " + std::to_string(stream) + " 0 R ]";
        changed.removeKey("/Contents");
        std::string pageText = changed.unparse();
        // The text ends in ">>", so two characters from the end is just inside the dictionary. The
        // old /Contents was removed above, since a key must not stand in a dictionary twice.
        pageText.insert(pageText.size() - 2, " /Contents" + reference + " ");
        bytes += std::to_string(page.getObjectID()) + " 0 obj\n" + pageText + "\nendobj\n";
        const std::size_t xref = bytes.size();
        char line[32];
        // Two subsections of one object each, the page before the stream: the stream has the
        // highest number, so the table stays in ascending order. Objects not listed are found
        // through /Prev.
        bytes += "xref\n" + std::to_string(page.getObjectID()) + " 1\n";
        // An entry must be exactly 20 bytes, because readers may reckon its position: ten digits,
        // a space, five digits, a space, "n", and a two-byte line end, here a blank and a newline.
        // Dropping that blank would make the table malformed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", pageOffset);
        bytes += line;
        bytes += std::to_string(stream) + " 1\n";
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", streamOffset);
        bytes += line;
        // The new stream raised the highest object number by one, so /Size goes up with it. /Root
        // is repeated because readers take the newest trailer as the one in force.
        bytes += "trailer\n<< /Size " + std::to_string(stream + 1) + " /Root " + pdf.getTrailer().getKey("/Root").unparse() +
                 " /Prev " + previous + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        writeFileBytes(path, bytes);
    }
    // Exit code 2 stands for a refusal, apart from the 1 that verify gives for a signature that
    // does not hold. The output's path must not exist before the attempt, or the last check fails
    // on an older file; callers therefore use a fresh name or remove the file first.
    void expectRefused(const CommandRun& run, const fs::path& output, const std::string& cause) const {
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(cause), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(output)) << "an output was written";
    }

    static kelvarion::test::TestPki* pki;
    static kelvarion::test::TimestampServer* tsa;
    fs::path dir;
};
kelvarion::test::TestPki* SigningCommand::pki = nullptr;
kelvarion::test::TimestampServer* SigningCommand::tsa = nullptr;

// Each document is signed by one party after another, each on the output of the one before, and
// the result is judged three times: by pdfsig, by the command's own verify and by openssl. The
// counts must agree, so a later signature that breaks an earlier one is caught.
TEST_F(SigningCommand, EverySignatureIsValidForPdfsigOnEveryKindOfDocument) {
    struct Case {
        const char* name;
        TestPdf spec;
        int parties;
        bool pdfsigFirst = false;  // signed by pdfsig before ours
    } cases[] = {
        {"one page", {}, 1},
        {"200 pages, object streams", {.pages = 200, .objectStreams = true}, 1},
        {"rotated pages", {.pages = 2, .rotate = 90}, 1},
        {"signed by pdfsig", {}, 1, true},
        {"a form", {.form = true}, 1},
        {"two parties", {}, 2},
        {"three parties", {.pages = 3, .objectStreams = true}, 3},
    };
    // Indexed by the party's number, so a case with more than three parties needs more entries
    // here. RSA and EC alternate, so documents with several parties mix both kinds of key.
    const char* signers[] = {"rsa", "ec", "rsa"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path current = pdf("input.pdf", c.spec);
        int expected = 0;
        if (c.pdfsigFirst) {
            const CommandRun run = runCommand({"pdfsig", "-add-signature", "-nssdir", "sql:" + pki->path("nss"), "-nick", "rsa",
                                        current.string(), file("pdfsig.pdf").string()});
            ASSERT_EQ(run.exitCode, 0) << run.output;
            current = file("pdfsig.pdf");
            ++expected;
        }
        for (int party = 0; party < c.parties; ++party) {
            // The names are the same in every case, so from the second case on the command also
            // has to replace an output that is already there.
            const fs::path next = file("signed" + std::to_string(party) + ".pdf");
            // The seals stand at x = 40, 100 and 160 for parties 0, 1 and 2, so they do not all
            // land on one spot.
            const CommandRun run = sign(current, next, signers[party], 40 + 60 * party);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            current = next;
            ++expected;
        }
        const CommandRun check = pdfsig(current);
        EXPECT_EQ(occurrences(check.output, "Signature is Valid."), expected) << check.output;
        // The last signature covers the whole file, and only the last.
        EXPECT_EQ(occurrences(check.output, "Total document signed"), 1) << check.output;
        // The phrase occurs once, and here it must stand after the heading of the last signature
        // listed, so it belongs to that one and not to an earlier one.
        EXPECT_GT(check.output.rfind("Total document signed"), check.output.rfind("Signature #"));
        const CommandRun verify = kelvarion({"verify", current.string(), "--trust", pki->path("root.pem")});
        EXPECT_EQ(verify.exitCode, 0) << verify.output;
        // The line end is part of the pattern: a verdict followed by any more words on its line
        // would not be counted.
        EXPECT_EQ(occurrences(verify.output, ": valid\n"), expected) << verify.output;
        expectOpenSslVerifies(current, static_cast<std::size_t>(expected));
    }
}

TEST_F(SigningCommand, ACrossPageSealsSlicesAreCoveredByTheSignatureOfTheirUpdate) {
    const fs::path input = pdf("input.pdf", {.pages = 3}), output = file("signed.pdf");
    const CommandRun run = kelvarion({"stamp", input.string(), "--preset", "contract", "--sample", "--across", "1-3",
                                      "--y", "80", "--certificate", pki->path("rsa.p12"), "--password-file",
                                      pki->path("password.txt"), "-o", output.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const CommandRun check = pdfsig(output);
    EXPECT_NE(check.output.find("Signature is Valid."), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("Total document signed"), std::string::npos) << check.output;
    // The slices are page content of the update the signature covers: each
    // page has its own, and a later signer's update reports none of them.
    QPDF signedPdf;
    signedPdf.processFile(output.c_str());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(signedPdf).getAllPages()) {
        EXPECT_GT(page.getPageContents().size(), 1u);
    }
    // The second seal goes to x = 120 on the output of the first. What is tested is the update it
    // appends: verify must take it for a signature and not for a change to the pages that the
    // first signature covers.
    ASSERT_EQ(sign(output, file("second.pdf"), "ec", 120).exitCode, 0);
    // No --trust is given, and exit code 0 is still expected: it asks that the signatures hold,
    // not that their certificates lead to a known root.
    const CommandRun verify = kelvarion({"verify", file("second.pdf").string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_EQ(verify.output.find("content changed"), std::string::npos) << verify.output;
}

TEST_F(SigningCommand, TimestampedSignaturesCarryATokenThatOpenSslVerifies) {
    const fs::path input = pdf("input.pdf", {}), output = file("signed.pdf");
    // The reason and location are Chinese, so they also try text that does not fit in PDF's
    // single-byte encoding.
    const CommandRun run = sign(input, output, "ec", 50, {"--tsa", tsa->url(), "--reason", "合同确认", "--location", "北京"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(pdfsig(output).output.find("Signature is Valid."), std::string::npos);
    const CommandRun verify = kelvarion({"verify", output.string(), "--trust", pki->path("root.pem"), "--json"});
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_NE(verify.output.find("\"authority\":\"Kelvarion Test TSA\""), std::string::npos) << verify.output;
    // The token, cut from the CMS by openssl itself, verified over the signature value.
    const std::vector<Signed> all = signatures(output);
    ASSERT_EQ(all.size(), 1u);
    writeFileBytes(file("cms.der"), all[0].cms);
    const CommandRun printed = runCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", file("cms.der").string()});
    EXPECT_NE(printed.output.find("id-smime-aa-timeStampToken"), std::string::npos);
    // openssl's own reading of the CMS: the signature value is the OCTET
    // STRING just before the unsigned attributes ([1]), whose attribute
    // holds the token (the SEQUENCE after its type).
    const CommandRun parsed = runCommand({"openssl", "asn1parse", "-inform", "DER", "-in", file("cms.der").string()});
    std::vector<std::string> lines;
    // Splits the listing at line ends, so that the steps below can move from one element to its
    // neighbours by index.
    for (std::size_t start = 0, end; (end = parsed.output.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(parsed.output.substr(start, end - start));
    }
    std::size_t type = 0;
    while (type < lines.size() && lines[type].find("id-smime-aa-timeStampToken") == std::string::npos) ++type;
    // After the attribute's type come the SET of its values and then the token, hence index type +
    // 2. If the type was not found, type equals the number of lines and this fails too.
    ASSERT_LT(type + 2, lines.size()) << parsed.output;
    std::size_t unsignedAttributes = type;
    while (unsignedAttributes > 0 && lines[unsignedAttributes].find("cont [ 1 ]") == std::string::npos) --unsignedAttributes;
    const std::string& valueLine = lines.at(unsignedAttributes - 1);
    ASSERT_NE(valueLine.find("OCTET STRING"), std::string::npos) << valueLine;
    auto cut = [&](const std::string& line, const fs::path& to, bool contents) {
        // "offset:d=.. hl=N l=  L prim: ..." -> the element's bytes, or its contents.
        const long offset = std::atol(line.c_str());
        // "hl=" is the size of the element's header, and " l=", with its blank so that it does not
        // match inside "hl=", the size of its contents. For "1200:d=5 hl=2 l= 71" the contents are
        // 71 bytes from 1202 and the whole element 73 bytes from 1200.
        const long header = std::atol(line.c_str() + line.find("hl=") + 3);
        const long length = std::atol(line.c_str() + line.find(" l=") + 3);
        writeFileBytes(to, all[0].cms.substr(offset + (contents ? header : 0), length + (contents ? 0 : header)));
    };
    // A signature time-stamp is made over the signature value alone, so the header of the OCTET
    // STRING has to go. The token is kept with its header, since openssl reads it as a complete
    // DER structure.
    cut(valueLine, file("value.bin"), true);
    cut(lines[type + 2], file("token.der"), false);
    // -token_in says that the input is the bare token and not a server's whole response. openssl
    // hashes value.bin itself and compares the result with the digest in the token; the chain is
    // offered as untrusted, so trust must come from the root.
    const CommandRun ts = runCommand({"openssl", "ts", "-verify", "-token_in", "-in", file("token.der").string(), "-data",
                               file("value.bin").string(), "-CAfile", pki->path("root.pem"), "-untrusted",
                               pki->path("chain.pem")});
    EXPECT_EQ(ts.exitCode, 0) << ts.output;
    EXPECT_NE(ts.output.find("Verification: OK"), std::string::npos) << ts.output;
}

TEST_F(SigningCommand, AChangedByteOrALaterUpdateIsReported) {
    const fs::path input = pdf("input.pdf", {.pages = 2}), signedPdf = file("signed.pdf");
    ASSERT_EQ(sign(input, signedPdf, "rsa").exitCode, 0);
    const std::string bytes = readFileBytes(signedPdf);
    // One byte changed in each range: the header's comment, and the trailer.
    for (const std::size_t at : {std::size_t{12}, bytes.size() - 8}) {
        SCOPED_TRACE(at);
        std::string flipped = bytes;
        // Flipping one bit changes the byte whatever its value was, and the file keeps its length,
        // so the offsets in /ByteRange still point to the same places and it is the digest that
        // must fail.
        flipped[at] ^= 0x20;
        writeFileBytes(file("flipped.pdf"), flipped);
        EXPECT_EQ(pdfsig(file("flipped.pdf")).output.find("Signature is Valid."), std::string::npos);
        const CommandRun verify = kelvarion({"verify", file("flipped.pdf").string()});
        EXPECT_EQ(verify.exitCode, 1) << verify.output;
        EXPECT_NE(verify.output.find("INVALID"), std::string::npos) << verify.output;
    }
    // A stamp appended on page 2 after signing: reported, and the signature holds.
    const CommandRun stamp = kelvarion({"stamp", signedPdf.string(), "--preset", "company", "--sample", "--pages", "2", "--x",
                                 "50", "--y", "50", "-o", file("stamped.pdf").string()});
    ASSERT_EQ(stamp.exitCode, 0) << stamp.output;
    // Unlike the flipped bytes, the stamp lies after the signed ranges. The signature therefore
    // still holds and the exit code is 0, but the report must say what was added and how far the
    // signature reaches.
    const CommandRun verify = kelvarion({"verify", file("stamped.pdf").string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_NE(verify.output.find("1 update(s) after it"), std::string::npos) << verify.output;
    EXPECT_NE(verify.output.find("page 2: its content changed"), std::string::npos) << verify.output;
    EXPECT_NE(verify.output.find("up to byte"), std::string::npos) << verify.output;
}

TEST_F(SigningCommand, CertificationAllowsOnlyWhatItSays) {
    const fs::path input = pdf("input.pdf", {});
    // No changes: the next stamp or signature is refused, saying why.
    ASSERT_EQ(sign(input, file("locked.pdf"), "rsa", 50, {"--certify", "no-changes"}).exitCode, 0);
    // Certifying must not cost the signature its validity for a reader other than the command
    // itself.
    EXPECT_NE(pdfsig(file("locked.pdf")).output.find("Signature is Valid."), std::string::npos);
    expectRefused(sign(file("locked.pdf"), file("second.pdf"), "ec", 120), file("second.pdf"), "allowing no changes");
    expectRefused(kelvarion({"stamp", file("locked.pdf").string(), "--preset", "company", "--sample", "--x", "90", "--y",
                             "90", "-o", file("stamped.pdf").string()}),
                  file("stamped.pdf"), "allowing no changes");
    // Forms: a second signature is welcome, a stamp on the page is not.
    ASSERT_EQ(sign(input, file("forms.pdf"), "rsa", 50, {"--certify", "forms"}).exitCode, 0);
    const CommandRun second = sign(file("forms.pdf"), file("two.pdf"), "ec", 120);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(occurrences(pdfsig(file("two.pdf")).output, "Signature is Valid."), 2);
    EXPECT_EQ(kelvarion({"verify", file("two.pdf").string()}).exitCode, 0);
    expectRefused(kelvarion({"stamp", file("forms.pdf").string(), "--preset", "company", "--sample", "--x", "90", "--y",
                             "90", "-o", file("stamped.pdf").string()}),
                  file("stamped.pdf"), "filling in forms and signing");
    // A change it does not allow, made by a tool that does not ask: the
    // signature is reported as not holding.
    fs::copy_file(file("two.pdf"), file("changed.pdf"));
    appendPageContent(file("changed.pdf"));
    // The signed bytes are intact here, just as in the stamped file of the test before, where
    // verify gave 0. The difference is the certification: a change outside what it allows turns
    // the same kind of update into exit code 1.
    const CommandRun changed = kelvarion({"verify", file("changed.pdf").string()});
    EXPECT_EQ(changed.exitCode, 1) << changed.output;
    EXPECT_NE(changed.output.find("page 1: its content changed"), std::string::npos) << changed.output;
    EXPECT_NE(changed.output.find("certification does not allow"), std::string::npos) << changed.output;
    // Only a document's first signature certifies it.
    expectRefused(sign(file("forms.pdf"), file("again.pdf"), "ec", 120, {"--certify", "forms"}), file("again.pdf"),
                  "only a document's first signature");
}

TEST_F(SigningCommand, BadInputIsRefusedWithTheCauseAndNothingWritten) {
    const fs::path input = pdf("input.pdf", {});
    // Kept to show after each refusal that the input was not touched, as expectRefused looks at
    // the output alone.
    const std::string original = readFileBytes(input);
    writeFileBytes(file("wrong.txt"), "not the password\n");
    writeFileBytes(file("junk.pdf"), "%PDF-1.7\nthis is no PDF\n");
    kelvarion::test::makeTestPdf(file("plain.pdf"), {});
    // The user password is not empty, so the file cannot be opened without one. It is made from a
    // separate plain.pdf, which leaves input.pdf out of it.
    ASSERT_EQ(runCommand({"qpdf", "--encrypt", "user", "owner", "256", "--", file("plain.pdf").string(),
                          file("encrypted.pdf").string()})
                  .exitCode,
              0);
    // A time-stamp server that takes the connection and never answers.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0, left by the zeroed address, makes the system pick a free one; getsockname reads it
    // back for the URL, so parallel runs do not collide on a fixed port.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes connections to a listening socket by itself, up to the backlog. As
    // accept is not called, the client gets its connection and then waits for an answer that does
    // not come.
    ASSERT_EQ(::listen(silent, 4), 0);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size);
    const std::string silentUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    // All the cases write to this one path, and each checks that it is still absent. The run with
    // --allow-expired does create it, so it has to stay after the loop.
    const fs::path out = file("out.pdf");
    auto withP12 = [&](const std::string& name, std::vector<std::string> more, const fs::path& from) {
        std::vector<std::string> a = {"stamp", from.string(), "--preset", "company", "--sample", "--x", "50", "--y", "50",
                                      "--certificate", pki->path(name + ".p12"), "-o", out.string()};
        a.insert(a.end(), more.begin(), more.end());
        return kelvarion(a);
    };
    const std::string password = pki->path("password.txt");
    struct Case {
        const char* what;
        // A function and not a finished result, so the command runs inside the loop, under the
        // case's trace and between the two readings of the clock.
        std::function<CommandRun()> attempt;
        const char* cause;
    } cases[] = {
        {"wrong password", [&] { return withP12("rsa", {"--password-file", file("wrong.txt").string()}, input); },
         "password of"},
        {"key of another certificate",
         [&] {
             return kelvarion({"stamp", input.string(), "--preset", "company", "--sample", "--x", "50", "--y", "50",
                               "--certificate", pki->path("rsa.pem"), "--key", pki->path("other.key"), "-o", out.string()});
         },
         "does not match"},
        {"expired", [&] { return withP12("expired", {"--password-file", password}, input); }, "expired on"},
        {"not yet valid", [&] { return withP12("notyet", {"--password-file", password}, input); }, "not valid before"},
        {"no digital signature usage", [&] { return withP12("nokeyusage", {"--password-file", password}, input); },
         "may not make digital signatures"},
        {"silent time-stamp server",
         [&] { return withP12("rsa", {"--password-file", password, "--tsa", silentUrl, "--tsa-timeout", "1"}, input); },
         "did not answer within 1 s"},
        {"encrypted PDF", [&] { return withP12("rsa", {"--password-file", password}, file("encrypted.pdf")); },
         "encrypted"},
        {"damaged PDF", [&] { return withP12("rsa", {"--password-file", password}, file("junk.pdf")); },
         "not a PDF that can be read"},
        {"a password on the command line is no option",
         [&] { return withP12("rsa", {"--password", "secret"}, input); }, "--password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        expectRefused(c.attempt(), out, c.cause);
        // A generous limit that matters most for the silent server: with a timeout of 1 s the
        // command must give up by itself instead of hanging the test.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(readFileBytes(input), original);
    }
    ::close(silent);
    // --allow-expired signs with the expired certificate all the same.
    const CommandRun expired = withP12("expired", {"--password-file", password, "--allow-expired"}, input);
    EXPECT_EQ(expired.exitCode, 0) << expired.output;
    EXPECT_NE(pdfsig(out).output.find("Signature is Valid."), std::string::npos);
}

TEST_F(SigningCommand, ASignedDocumentThatMustBeRepairedIsRewrittenOnlyWhenAllowed) {
    const fs::path input = pdf("input.pdf", {});
    ASSERT_EQ(sign(input, file("signed.pdf"), "rsa").exitCode, 0);
    // 3,000 zero bytes after the end: QPDF repairs it, an update cannot go on it.
    writeFileBytes(file("padded.pdf"), readFileBytes(file("signed.pdf")) + std::string(3000, '\0'));
    const std::vector<std::string> stamp = {"stamp", file("padded.pdf").string(), "--preset", "company", "--sample",
                                            "--x", "120", "--y", "50", "-o", file("out.pdf").string()};
    // Stamping and signing both have to refuse, since writing the file anew would lose the
    // signature's hold on its bytes. Both attempts come before the run that is allowed, as that
    // one creates out.pdf.
    expectRefused(kelvarion(stamp), file("out.pdf"), "carries 1 signature(s)");
    expectRefused(sign(file("padded.pdf"), file("out.pdf"), "ec", 120), file("out.pdf"), "carries 1 signature(s)");
    // The same arguments with one more option, so the changed outcome can be put down to that
    // option alone.
    std::vector<std::string> allowed = stamp;
    allowed.push_back("--allow-rewrite");
    const CommandRun rewritten = kelvarion(allowed);
    EXPECT_EQ(rewritten.exitCode, 0) << rewritten.output;
    EXPECT_NE(rewritten.output.find("written anew"), std::string::npos) << rewritten.output;
}

TEST_F(SigningCommand, TwoStepSignaturesFromAnOutsideSignerAreAccepted) {
    const fs::path input = pdf("input.pdf", {.pages = 2});
    // The RSA round comes last on purpose as far as the code below is concerned: it goes on with
    // that round's prepared.pdf and signs it with the RSA key. Changing the order means changing
    // the key there too.
    for (const char* name : {"ec", "rsa"}) {
        SCOPED_TRACE(name);
        const std::string certificates = file("certificates.pem").string();
        // The signer's own certificate comes first and the chain after it. Step two is given the
        // same file again.
        writeFileBytes(certificates, readFileBytes(pki->path(std::string(name) + ".pem")) + readFileBytes(pki->path("chain.pem")));
        // (The time-stamp server named at step one too, so that room is kept for its token.)
        const CommandRun prepare = kelvarion({"stamp", input.string(), "--preset", "company", "--sample", "--x", "50", "--y",
                                              "50", "--certificate", certificates, "--prepare", file("digest.json").string(),
                                              "--tsa", tsa->url(), "-o", file("prepared.pdf").string()});
        ASSERT_EQ(prepare.exitCode, 0) << prepare.output;
        // The outside signer: openssl, signing the signed attributes it is given.
        const std::string digest = readFileBytes(file("digest.json"));
        // The 20 is the length of the searched text: 16 letters, three quotation marks and a
        // colon, so the position is the first hex digit. It relies on JSON written without blanks
        // around the colon.
        const std::size_t at = digest.find("\"signedAttributes\":\"") + 20;
        const std::string hex = digest.substr(at, digest.find('"', at) - at);
        std::string attributes;
        // Two digits make a byte: "3144" becomes 0x31 0x44. The signer needs the DER itself, as a
        // signature over the hex text would not match.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) attributes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        writeFileBytes(file("attributes.der"), attributes);
        // openssl hashes the attributes with SHA-256 and signs that digest, so it gets the
        // attributes and not a digest of them; the output is a bare signature value, which step
        // two puts into the CMS.
        const CommandRun value = runCommand({"openssl", "dgst", "-sha256", "-sign", pki->path(std::string(name) + ".key"), "-out",
                                      file("value.bin").string(), file("attributes.der").string()});
        ASSERT_EQ(value.exitCode, 0) << value.output;
        // A value for other attributes is refused before anything is written.
        expectRefused(kelvarion({"complete-signature", file("prepared.pdf").string(), "--value", pki->path("root.pem"),
                                 "--certificate", certificates, "-o", file("signed.pdf").string()}),
                      file("signed.pdf"), "not the certificate's key's signature");
        const CommandRun complete = kelvarion({"complete-signature", file("prepared.pdf").string(), "--value",
                                        file("value.bin").string(), "--certificate", certificates, "--tsa", tsa->url(),
                                        "-o", file("signed.pdf").string()});
        ASSERT_EQ(complete.exitCode, 0) << complete.output;
        EXPECT_NE(pdfsig(file("signed.pdf")).output.find("Signature is Valid."), std::string::npos);
        expectOpenSslVerifies(file("signed.pdf"), 1);
        // The next round begins by expecting a refusal for this same path, which would fail if the
        // finished file were still there.
        fs::remove(file("signed.pdf"));
    }
    // A CMS from outside: openssl signs the prepared byte ranges itself.
    const std::vector<Signed> ranges = signatures(file("prepared.pdf"));
    ASSERT_EQ(ranges.size(), 1u);
    // The byte ranges are already settled in the prepared file, so their content is exactly what
    // an outside signer has to cover. The CMS field is not used here.
    writeFileBytes(file("ranges.bin"), ranges[0].content);
    // Without -nodetach openssl leaves the content out of the CMS, as a PDF signature needs, and
    // -binary keeps the bytes from being converted as text. The chain goes in with -certfile, so
    // step two needs no --certificate.
    const CommandRun cms = runCommand({"openssl", "cms", "-sign", "-binary", "-in", file("ranges.bin").string(), "-signer",
                                pki->path("rsa.pem"), "-inkey", pki->path("rsa.key"), "-certfile", pki->path("chain.pem"),
                                "-outform", "DER", "-out", file("outside.p7s").string()});
    ASSERT_EQ(cms.exitCode, 0) << cms.output;
    const CommandRun complete = kelvarion({"complete-signature", file("prepared.pdf").string(), "--cms",
                                    file("outside.p7s").string(), "-o", file("signed.pdf").string()});
    ASSERT_EQ(complete.exitCode, 0) << complete.output;
    EXPECT_NE(pdfsig(file("signed.pdf")).output.find("Signature is Valid."), std::string::npos);
    // A prepared PDF changed since step one is no longer completed.
    writeFileBytes(file("changed.pdf"), readFileBytes(file("prepared.pdf")) + "% more\n");
    // The added line is a PDF comment and alters nothing a reader shows, yet it must be refused:
    // the file is no longer the one whose ranges were signed.
    expectRefused(kelvarion({"complete-signature", file("changed.pdf").string(), "--cms", file("outside.p7s").string(),
                             "-o", file("other.pdf").string()}),
                  file("other.pdf"), "changed after it was prepared");
}

TEST_F(SigningCommand, KeysOnASoftHsmTokenSign) {
    const char* module = "/usr/lib/softhsm/libsofthsm2.so";
    // The module is a system library that a machine may lack, so the test is skipped there and not
    // failed.
    if (!fs::exists(module)) GTEST_SKIP() << "SoftHSM2 is not installed";
    // A token of this test's own, in its scratch directory.
    fs::create_directories(file("tokens"));
    // SoftHSM finds its tokens through this file, named in the environment that the child
    // processes inherit. It must be in place before the first softhsm2-util call, or the token
    // would be made in the system's own store.
    writeFileBytes(file("softhsm2.conf"), "directories.tokendir = " + file("tokens").string() +
                                              "\nobjectstore.backend = file\nlog.level = ERROR\n");
    ::setenv("SOFTHSM2_CONF", file("softhsm2.conf").c_str(), 1);
    const std::string pin = "4711-test";
    writeFileBytes(file("pin.txt"), pin + "\n");
    // (softhsm2-util takes a test token's PINs as arguments; the command never does.)
    ASSERT_EQ(runCommand({"softhsm2-util", "--init-token", "--free", "--label", "kelvarion", "--so-pin", "12345678",
                          "--pin", pin})
                  .exitCode,
              0);
    // The label given here is what the URI's "object=signer" looks for, as the token's label
    // answers "token=kelvarion"; a change to either must be made in both places.
    const CommandRun imported = runCommand({"softhsm2-util", "--import", pki->path("ec.key"), "--token", "kelvarion", "--label",
                                     "signer", "--id", "01", "--pin", pin});
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    const std::string certificates = file("certificates.pem").string();
    writeFileBytes(certificates, readFileBytes(pki->path("ec.pem")) + readFileBytes(pki->path("chain.pem")));
    const fs::path input = pdf("input.pdf", {});
    // The token supplies the private key alone, so the certificates come from a file. Here
    // --password-file carries the token's PIN, the counterpart of the PKCS#12 password in the
    // other tests.
    const CommandRun run = kelvarion({"stamp", input.string(), "--preset", "company", "--sample", "--x", "50", "--y", "50",
                               "--certificate", certificates, "--pkcs11", "pkcs11:token=kelvarion;object=signer;type=private",
                               "--pkcs11-module", module, "--password-file", file("pin.txt").string(), "-o",
                               file("signed.pdf").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(pdfsig(file("signed.pdf")).output.find("Signature is Valid."), std::string::npos);
    expectOpenSslVerifies(file("signed.pdf"), 1);
    // A PIN in the URI is refused: it would be on the command line.
    expectRefused(kelvarion({"stamp", input.string(), "--preset", "company", "--sample", "--x", "50", "--y", "50",
                             "--certificate", certificates, "--pkcs11", "pkcs11:token=kelvarion;object=signer?pin-value=" + pin,
                             "--pkcs11-module", module, "--password-file", file("pin.txt").string(), "-o",
                             file("other.pdf").string()}),
                  file("other.pdf"), "carries a PIN");
    ::unsetenv("SOFTHSM2_CONF");
}

}  // namespace
#endif
