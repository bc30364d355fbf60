// The CMS signatures of PDF signing, checked by OpenSSL's own command line
// (`openssl cms -verify`, `openssl ts -verify`) against the test PKI, and
// the refusals of keys and certificates that must not sign.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <fstream>

#include "signing/cades_signature.h"
#include "signing/signature_check.h"
#include "signing/signing_error.h"
#include "signing/signing_identity.h"
#include "signing/timestamp_client.h"
#include "support/test_pki.h"

namespace kelvarion::signing {
namespace {

using test::kTestPassword;

// One PKI serves the whole suite, because making it runs a script. The tests write their scratch
// files into its directory, and later writes replace earlier files of the same name.
class CadesSignature : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pki = new test::TestPki; }
    static void TearDownTestSuite() { delete pki; }
    // A fatal failure in SetUp keeps the test body from running, so no test works with missing
    // keys.
    void SetUp() override { ASSERT_TRUE(pki->made) << "make_test_pki.sh failed"; }

    static Secret password() { return Secret::fromBytes(kTestPassword, std::strlen(kTestPassword)); }
    static SigningIdentity identity(const std::string& name) { return loadPkcs12(pki->path(name + ".p12"), password()); }
    static void write(const std::string& name, std::string_view bytes) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a command reads it.
        std::ofstream(pki->path(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Returns 0 when the command succeeds. For a pipeline the shell reports the last command, so
    // with grep -q at the end 0 means that the text was found.
    static int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

    static test::TestPki* pki;
};
test::TestPki* CadesSignature::pki = nullptr;

// Takes the whole path from content to CMS: the digest goes into the signed attributes, the key
// signs those attributes and not the content, and the parts are then assembled. An empty token
// means no timestamp.
std::string signedCms(const SigningIdentity& signer, std::string_view content, std::string_view token = {}) {
    const std::string digest = sha256(content);
    const std::string value = signWithKey(signer.key.get(), signedAttributes(signer, digest));
    return assembleSignature(signer, digest, value, token);
}

TEST_F(CadesSignature, RsaAndEcdsaSignaturesVerifyWithOpenSslAgainstTheRoot) {
    const std::string content = "%PDF-1.7 the signed byte ranges\n" + std::string(5000, 'x');
    write("content.bin", content);
    for (const char* name : {"rsa", "ec"}) {
        SCOPED_TRACE(name);
        const SigningIdentity signer = identity(name);
        checkSigner(signer, std::time(nullptr), false);
        const std::string cms = signedCms(signer, content);
        write("signature.der", cms);
        // The CMS does not carry the content, so it is passed with -content. -binary keeps the
        // newline in it from being converted to CRLF, and -purpose any lifts the S/MIME purpose
        // check that OpenSSL applies by default.
        EXPECT_EQ(run("openssl cms -verify -binary -inform DER -in '" + pki->path("signature.der") + "' -content '" +
                      pki->path("content.bin") + "' -CAfile '" + pki->path("root.pem") + "' -purpose any -out /dev/null"),
                  0);
        // The CAdES attributes: signing-certificate-v2 and no signing-time.
        EXPECT_EQ(run("openssl cms -cmsout -print -inform DER -in '" + pki->path("signature.der") +
                      "' | grep -q id-smime-aa-signingCertificateV2"), 0);
        // grep must find nothing here. The check before it has already shown that the same print
        // command works on this file.
        EXPECT_NE(run("openssl cms -cmsout -print -inform DER -in '" + pki->path("signature.der") +
                      "' | grep -q signingTime"), 0);

        const StorePtr trust = loadTrust(pki->path("root.pem"));
        const SignatureFacts facts = checkSignature(cms, content, trust.get(), std::time(nullptr));
        EXPECT_TRUE(facts.problem.empty()) << facts.problem;
        EXPECT_EQ(facts.chain, SignatureFacts::Chain::Trusted);
        EXPECT_EQ(facts.subFilterKind, "CAdES");
        EXPECT_EQ(facts.digestAlgorithm, "SHA-256");
        EXPECT_EQ(facts.keyAlgorithm, std::string(name) == "rsa" ? "RSA 2048" : "ECDSA P-256");
        EXPECT_EQ(facts.signer, std::string(name) == "rsa" ? "北京星河科技有限公司" : "张三");

        // One byte changed in what was signed.
        std::string changed = content;
        // The first line is 32 bytes long, so byte 100 is an 'x' and becomes 'y'. The length stays
        // the same, and only the digest can reveal the change.
        changed[100] ^= 1;
        const SignatureFacts broken = checkSignature(cms, changed, trust.get(), 0);
        EXPECT_FALSE(broken.digestMatches);
        EXPECT_NE(broken.problem.find("changed"), std::string::npos);
        // A root that is not the signer's.
        const StorePtr other = loadTrust(pki->path("tsa.pem"));
        // The content is unchanged, so this shows that trust is judged apart from the digest.
        EXPECT_EQ(checkSignature(cms, content, other.get(), 0).chain, SignatureFacts::Chain::Untrusted);
    }
}

TEST_F(CadesSignature, TimestampTokensComeFromTheServerAndVerifyWithOpenSsl) {
    test::TimestampServer tsa(pki->directory);
    ASSERT_GT(tsa.port(), 0);
    const std::string content = "signed bytes";
    for (const char* name : {"rsa", "ec"}) {
        SCOPED_TRACE(name);
        const SigningIdentity signer = identity(name);
        const std::string digest = sha256(content);
        // The steps of signedCms are taken one by one here, because the token has to be requested
        // for the signature value before the CMS is assembled.
        const std::string value = signWithKey(signer.key.get(), signedAttributes(signer, digest));
        const std::string token = requestTimestamp(tsa.url(), value, 10);
        const std::string cms = assembleSignature(signer, digest, value, token);
        write("token.der", token);
        write("value.bin", value);
        // The timestamp covers the signature value, not the document, so value.bin is the data to
        // verify.
        EXPECT_EQ(run("openssl ts -verify -token_in -in '" + pki->path("token.der") + "' -data '" + pki->path("value.bin") +
                      "' -CAfile '" + pki->path("root.pem") + "' -untrusted '" + pki->path("chain.pem") + "'"),
                  0);
        const StorePtr trust = loadTrust(pki->path("root.pem"));
        const SignatureFacts facts = checkSignature(cms, content, trust.get(), 0);
        EXPECT_TRUE(facts.problem.empty()) << facts.problem;
        ASSERT_TRUE(facts.timestamp.has_value());
        EXPECT_TRUE(facts.timestamp->imprintMatches);
        EXPECT_TRUE(facts.timestamp->signatureValid);
        EXPECT_EQ(facts.timestamp->authority, "Kelvarion Test TSA");
        // Allows two minutes between the token's time and the local clock, in either direction.
        EXPECT_LT(std::llabs(facts.timestamp->seconds - static_cast<long long>(std::time(nullptr))), 120);

        // The room kept for the signature: never short, never 2 KB more.
        const std::size_t bound = signatureSizeBound(signer, token.size());
        EXPECT_GE(bound, cms.size());
        EXPECT_LT(bound - cms.size(), 2048u);
        // Each call to signedCms signs anew, and a DER-encoded ECDSA value can differ by a few
        // bytes between runs. The bound therefore has to hold for the longest value, not for one
        // sample.
        const std::size_t bare = signatureSizeBound(signer, 0);
        EXPECT_GE(bare, signedCms(signer, content).size());
        EXPECT_LT(bare - signedCms(signer, content).size(), 2048u);

        // A token for another signature value is reported.
        const std::string stranger = assembleSignature(signer, digest, value, requestTimestamp(tsa.url(), "other", 10));
        EXPECT_FALSE(checkSignature(stranger, content, trust.get(), 0).timestamp->imprintMatches);
    }
}

TEST_F(CadesSignature, RefusesKeysAndCertificatesThatMustNotSign) {
    const std::time_t now = std::time(nullptr);
    // Each attempt must throw a SigningError whose message contains the given words, so a refusal
    // for the wrong reason fails too.
    struct Case {
        const char* what;
        std::function<void()> attempt;
        const char* message;
    } cases[] = {
        {"wrong password", [] { loadPkcs12(pki->path("rsa.p12"), Secret::fromBytes("wrong", 5)); }, "password of"},
        {"not PKCS#12", [] { loadPkcs12(pki->path("rsa.pem"), password()); }, "is not a PKCS#12 file"},
        {"missing file", [] { loadPkcs12(pki->path("none.p12"), password()); }, "cannot read"},
        {"key of another certificate",
         [&] { checkSigner(loadPemIdentity(pki->path("other.key"), pki->path("rsa.pem"), nullptr), now, false); },
         "does not match"},
        {"expired", [&] { checkSigner(identity("expired"), now, false); }, "expired on 2021-01-01"},
        {"not yet valid", [&] { checkSigner(identity("notyet"), now, false); }, "not valid before 2090-01-01"},
        {"no digital signature usage", [&] { checkSigner(identity("nokeyusage"), now, false); }, "may not make digital"},
        {"PEM without a key", [] { loadPemIdentity(pki->path("rsa.pem"), pki->path("rsa.pem"), nullptr); }, "holds no private key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.attempt();
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here, and GoogleTest reports it as a failure.
            ADD_FAILURE() << "accepted";
        } catch (const SigningError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // --allow-expired lets the dates pass, and nothing else.
    EXPECT_NO_THROW(checkSigner(identity("expired"), now, true));
    EXPECT_THROW(checkSigner(identity("nokeyusage"), now, true), SigningError);
    // A PEM key and its certificate with the chain beside it.
    SigningIdentity pem = loadPemIdentity(pki->path("ec.key"), pki->path("ec.pem"), nullptr);
    addChain(pem, pki->path("chain.pem"));
    EXPECT_NO_THROW(checkSigner(pem, now, false));
    EXPECT_EQ(pem.chain.size(), 1u);
}

TEST_F(CadesSignature, ValuesAndSignaturesFromOutsideAreCheckedBeforeUse) {
    const SigningIdentity signer = identity("ec");
    const std::string digest = sha256("document");
    const std::string attributes = signedAttributes(signer, digest);
    // The same attributes every time: step two rebuilds what step one signed.
    EXPECT_EQ(attributes, signedAttributes(loadPemIdentity("", pki->path("ec.pem"), nullptr), digest));
    const std::string value = signWithKey(signer.key.get(), attributes);
    EXPECT_NO_THROW(checkSignatureValue(signer.certificate.get(), attributes, value));
    // Another digest gives other attributes, which the value does not sign.
    EXPECT_THROW(checkSignatureValue(signer.certificate.get(), signedAttributes(signer, sha256("other")), value),
                 SigningError);
    const std::string cms = assembleSignature(signer, digest, value);
    // An accepted signature comes back byte for byte.
    EXPECT_EQ(acceptOutsideSignature(cms, digest), cms);
    EXPECT_THROW(acceptOutsideSignature(cms, sha256("other")), SigningError);
    EXPECT_THROW(acceptOutsideSignature("not a CMS", digest), SigningError);
    // An RSA value is placed beside the EC certificate. Assembling does not check the value, so
    // the refusal has to come from acceptOutsideSignature.
    std::string tampered = assembleSignature(signer, digest, signWithKey(identity("rsa").key.get(), attributes));
    EXPECT_THROW(acceptOutsideSignature(tampered, digest), SigningError);
}

TEST_F(CadesSignature, TimestampServersThatFailAreReportedWithinTheWait) {
    // A server that takes the connection and never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is still 0, which lets the system choose a free one; getsockname reads it back
    // below.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // No accept follows. The system completes connections from the backlog by itself, so the
    // client connects, sends its request and then waits in vain.
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const std::string silent = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    const auto start = std::chrono::steady_clock::now();
    try {
        requestTimestamp(silent, "value", 1);
        ADD_FAILURE() << "a silent server gave a token";
    } catch (const SigningError& error) {
        EXPECT_NE(std::string(error.what()).find("did not answer within 1 s"), std::string::npos) << error.what();
    }
    // The wait is 1 s; the limit of 5 s leaves room for a slow machine and still catches a wait
    // that is ignored.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ::close(listener);  // now nothing listens there
    EXPECT_THROW(requestTimestamp(silent, "value", 1), SigningError);
    // Only the scheme is wrong here, and it must be refused as well.
    EXPECT_THROW(requestTimestamp("ftp://127.0.0.1/", "value", 1), SigningError);
}

// Needs no PKI, so it stands outside the fixture.
TEST(Secret, ComesFromAFileOrTheEnvironmentAndNothingElse) {
    const auto directory = test::makeScratchDirectory("kelvarion-secret");
    // The CRLF and the second line show that just the first line counts, without its line ending.
    std::ofstream(directory / "pass") << "s3cret\r\nsecond line\n";
    EXPECT_STREQ(Secret::fromFile((directory / "pass").string()).c_str(), "s3cret");
    EXPECT_THROW(Secret::fromFile((directory / "none").string()), SigningError);
    ::setenv("KELVARION_TEST_SECRET", "from env", 1);
    EXPECT_STREQ(Secret::fromEnvironment("KELVARION_TEST_SECRET").c_str(), "from env");
    ::unsetenv("KELVARION_TEST_SECRET");
    // A variable that is not set is an error, not an empty secret.
    EXPECT_THROW(Secret::fromEnvironment("KELVARION_TEST_SECRET"), SigningError);
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace kelvarion::signing
