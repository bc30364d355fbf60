/*
 * Checks encodeBase64 and decodeBase64 against fixed examples and against a slow reference built
 * on getSextet and putSextet, and compares the encoder's text with the platform's own Base64
 * (crypt32 on Windows, the base64 command elsewhere). The reference is only as good as those two
 * primitives, so a separate test checks them bit by bit. The tests encode through one helper,
 * which also checks the length and the terminator. Output buffers filled with a known byte let
 * several tests see a write past the result.
 */
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#include <wincrypt.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/base64_codec.h"
#include "support/scratch_directory.h"

namespace kelvarion::exchange {
namespace {

using Bytes = std::vector<uint8_t>;

// A character's index here is its sextet value: the reference encoder indexes the string, the
// reference decoder searches it.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The extra character leaves room for the terminator, which the returned count leaves out. The '#'
// fill proves that the encoder wrote the zero itself; the final resize drops it again.
std::string encode(const Bytes& bytes) {
    std::string text(base64Length(bytes.size()) + 1, '#');
    const uint32_t count = encodeBase64(bytes.data(), static_cast<uint32_t>(bytes.size()), text.data());
    EXPECT_EQ(count, base64Length(bytes.size()));
    EXPECT_EQ(text[count], '\0');
    text.resize(count);
    return text;
}

// The codec's definition, one sextet at a time through the primitives: the
// fast paths must give exactly this.
std::string referenceEncode(const Bytes& bytes) {
    const std::size_t bits = 8 * bytes.size();
    std::string text;
    for (std::size_t j = 0; j < bits / 6; ++j) text += kAlphabet[getSextet(bytes.data(), 6 * j)];
    // One or two bytes left over leave 2 or 4 bits, which move to the top of a last sextet with
    // zeros below. For the single byte 0x41 the loop gives 010000, "Q"; the remaining bits 01
    // become 010000, "Q" again, and padding makes "QQ==".
    if (const unsigned rest = bits % 6; rest != 0) {
        text += kAlphabet[(bytes.back() & ((1u << rest) - 1)) << (6 - rest)];
    }
    while (text.size() % 4 != 0) text += '=';
    return text;
}

// Writes one sextet per character until the next character is "=" or the terminator; that last
// character is then merged by hand, so no byte after the result changes.
uint32_t referenceDecode(const char* text, uint8_t* bytes) {
    // Must come before the loop, which reads text[i + 1] and would look past the terminator of an
    // empty text.
    if (text[0] == '\0') return 0;
    uint8_t previous = kValueBeforeAlphabet;
    for (std::size_t i = 0;; ++i) {
        const std::size_t found = kAlphabet.find(text[i]);
        // An outside character takes the value of the one before it, itself possibly a repeat, so
        // a run of them carries the last alphabet value along.
        const uint8_t value = found == std::string_view::npos ? previous : static_cast<uint8_t>(found);
        previous = value;
        // Looking ahead is what exempts index 0: a "=" there is never the next character, so it is
        // decoded as an outside character. Nothing beyond text[i + 1] is read.
        if (text[i + 1] != '=' && text[i + 1] != '\0') {
            putSextet(bytes, 6 * i, value);
            continue;
        }
        // b is the byte in which the last character's first bit falls. The masks keep the bits
        // earlier characters put there and clear what the buffer held before. In "QR==" the R is
        // 17 (010001) at bit 6 of byte 0: 0x40 from the Q, combined with 17 >> 4 = 1, gives 0x41,
        // and R's low four bits are lost.
        const std::size_t b = 6 * i / 8;
        switch (6 * i % 8) {
        case 2: bytes[b] = static_cast<uint8_t>((bytes[b] & 0xC0) | value); break;
        case 4: bytes[b] = static_cast<uint8_t>((bytes[b] & 0xF0) | (value >> 2)); break;
        case 6: bytes[b] = static_cast<uint8_t>((bytes[b] & 0xFC) | (value >> 4)); break;
        // The last character starts a new byte, as in "QUJDR" at bit 24. Its six bits cannot fill
        // a byte, so the byte is zero whatever the character was.
        default: bytes[b] = 0; break;
        }
        return static_cast<uint32_t>(b + 1);
    }
}

Bytes randomBytes(std::mt19937& random, std::size_t n) {
    Bytes bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

TEST(Base64Codec, EncodesTheExamples) {
    const struct {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{'a', 'b', 'c'}, "YWJj"},
        {{0x41}, "QQ=="},
        {{0x41, 0x42}, "QUI="},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encode(c.bytes), c.text);
    }
}

TEST(Base64Codec, DecodesTheExamplesWithoutTouchingLaterBytes) {
    const struct {
        std::string text;
        Bytes bytes;
    } cases[] = {
        {"QUJD", {0x41, 0x42, 0x43}},
        {"QUI=", {0x41, 0x42}},
        {"QUI", {0x41, 0x42}},
        {"QQ==", {0x41}},
        {"QQ=", {0x41}},
        {"QQ", {0x41}},
        {"QUJDRA", {0x41, 0x42, 0x43, 0x44}},   // padding left off
        {"QR==", {0x41}},                        // low bits of the last character dropped
        {"QQ==QUJD", {0x41}},                    // the scan stops at the first "="
        {"QUJDR", {0x41, 0x42, 0x43, 0x00}},     // a lone last character adds a zero byte
        {"Q", {0x00}},
        {"Q-==", {0x41}},                        // "-" repeats the Q before it
        {"QU JD", {0x41, 0x45, 0x09, 0x00}},     // the space repeats the U
        // Outside characters before any alphabet character count as "A";
        // so does a "=" at index 0, which does not end the scan.
        {"-QQ", {0x01, 0x04}},
        {"=QQ", {0x01, 0x04}},
        {"=", {0x00}},
        {"", {}},                                // nothing to scan, nothing written
    };
    for (const auto& c : cases) {
        // The result must not depend on what the buffer held. Bits left over from the old content
        // would differ between these fills and show up in the last decoded byte.
        for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xAA}, uint8_t{0xFF}}) {
            SCOPED_TRACE(c.text + " filled with " + std::to_string(fill));
            Bytes out(16, fill);
            const uint32_t count = decodeBase64(c.text.c_str(), out.data());
            ASSERT_EQ(count, c.bytes.size());
            EXPECT_EQ(Bytes(out.begin(), out.begin() + count), c.bytes);
            for (std::size_t i = count; i < out.size(); ++i) ASSERT_EQ(out[i], fill) << i;
        }
    }
}

// The scan ends at the first "=" after index 0: the decoder reads nothing
// past it, not even to find the terminator. Each text ends flush against an
// unreadable page, with no zero byte after it.
TEST(Base64Codec, ReadsNothingPastTheFirstPad) {
#if defined(_WIN32)
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    // Protection applies to whole pages, so the guard has to start on a real page boundary.
    const std::size_t page = system.dwPageSize;
    void* map = ::VirtualAlloc(nullptr, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(map, nullptr);
    char* const guard = static_cast<char*>(map) + page;
    // VirtualProtect fails without somewhere to store the old protection, although the test has no
    // use for it.
    DWORD previous = 0;
    ASSERT_TRUE(::VirtualProtect(guard, page, PAGE_NOACCESS, &previous));
#else
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* const guard = static_cast<char*>(map) + page;
    ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
#endif
    const struct {
        std::string text;
        Bytes bytes;
    } cases[] = {
        {"QQ=", {0x41}},
        {"QUI=", {0x41, 0x42}},
        {"=QQ=", {0x01, 0x04}},  // a "=" at index 0 does not end the scan
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The last character sits on the last readable byte. A decoder that reads further faults
        // and ends the whole test program instead of failing an assertion.
        char* const text = guard - c.text.size();
        std::memcpy(text, c.text.data(), c.text.size());
        Bytes out(8, 0xAA);
        const uint32_t count = decodeBase64(text, out.data());
        ASSERT_EQ(count, c.bytes.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + count), c.bytes);
    }
#if defined(_WIN32)
    ::VirtualFree(map, 0, MEM_RELEASE);
#else
    munmap(map, 2 * page);
#endif
}

// putSextet changes exactly the six bits it addresses, and getSextet reads
// them back, at every offset within a byte.
TEST(Base64Codec, SextetPrimitivesAddressSixBits) {
    std::mt19937 random(7);
    // Bit 0 is the top bit of the first byte, the same numbering the sextet offsets use.
    auto bit = [](const Bytes& b, std::size_t p) { return (b[p / 8] >> (7 - p % 8)) & 1; };
    for (int trial = 0; trial < 2000; ++trial) {
        const Bytes before = randomBytes(random, 6);
        // Six bytes hold 48 bits, so p runs from 0 to 42 and the last sextet ends at bit 47.
        const std::size_t p = random() % (8 * before.size() - 5);
        const uint8_t value = static_cast<uint8_t>(random() % 64);
        unsigned expected = 0;
        for (std::size_t q = p; q < p + 6; ++q) expected = expected << 1 | bit(before, q);
        ASSERT_EQ(getSextet(before.data(), p), expected) << p;

        Bytes after = before;
        putSextet(after.data(), p, value);
        ASSERT_EQ(getSextet(after.data(), p), value) << p;
        for (std::size_t q = 0; q < 8 * after.size(); ++q) {
            if (q < p || q >= p + 6) {
                ASSERT_EQ(bit(after, q), bit(before, q)) << p << " " << q;
            }
        }
    }
}

TEST(Base64Codec, RoundTripsAndAgreesWithTheDefinition) {
    std::mt19937 random(11);
    // Every length up to 200 meets each padding form many times; the larger ones sit around powers
    // of two or run long.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (std::size_t n : {255u, 256u, 257u, 1000u, 1780u, 4095u, 4096u, 4097u, 65537u}) lengths.push_back(n);
    for (const std::size_t n : lengths) {
        SCOPED_TRACE(n);
        const Bytes bytes = randomBytes(random, n);
        const std::string text = encode(bytes);
        ASSERT_EQ(text, referenceEncode(bytes));
        // The four bytes beyond the capacity are guards; the loop at the end checks them along
        // with any unused capacity.
        Bytes decoded(decodeCapacity(text.size()) + 4, 0x5A);
        const uint32_t count = decodeBase64(text.c_str(), decoded.data());
        if (n == 0) {
            EXPECT_EQ(count, 0u);  // the empty text
            continue;
        }
        ASSERT_EQ(count, n);
        EXPECT_EQ(Bytes(decoded.begin(), decoded.begin() + n), bytes);
        for (std::size_t i = n; i < decoded.size(); ++i) ASSERT_EQ(decoded[i], 0x5A) << i;
    }
}

// Texts no encoder writes: outside characters scattered through long runs of
// valid ones (so the whole-group paths meet them at every position), "=" at
// any index, missing padding, bytes of 128 and more.
TEST(Base64Codec, LenientDecodingAgreesWithTheDefinition) {
    std::mt19937 random(13);
    // The bytes from 0x80 up are negative where char is signed, so a table lookup that forgets to
    // convert them would go wrong here.
    const std::string outside = " \n\r\t-_.*\x80\xC3\xFF=";
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t n = random() % 400;
        std::string text = encode(randomBytes(random, n));
        // Two trials in three lose their padding. For an empty text, npos + 1 wraps to 0 and the
        // erase does nothing.
        if (trial % 3 != 0) text.erase(text.find_last_not_of('=') + 1);
        // Keeps the text non-empty, since the position below is drawn modulo its size.
        if (text.empty()) text.push_back('Q');
        const int changes = trial % 4 == 0 ? 0 : static_cast<int>(random() % 4);
        for (int change = 0; change < changes; ++change) {
            const std::size_t at = random() % text.size();
            const char c = outside[random() % outside.size()];
            if (random() % 2) {
                text[at] = c;
            } else {
                text.push_back(c);  // insert at `at`
                // Rotating the appended character to the front of the tail shifts the rest right
                // by one: "QUJD" with "-" at 1 goes from "QUJD-" to "Q-UJD".
                std::rotate(text.begin() + static_cast<std::ptrdiff_t>(at), text.end() - 1, text.end());
            }
        }
        SCOPED_TRACE(text);
        Bytes expected(decodeCapacity(text.size()) + 4, 0xC5);
        Bytes actual(expected.size(), 0xC5);
        const uint32_t expectedCount = referenceDecode(text.c_str(), expected.data());
        ASSERT_EQ(decodeBase64(text.c_str(), actual.data()), expectedCount);
        // Compares the whole buffers, so bytes past the count must be left alone as well.
        ASSERT_EQ(actual, expected);
    }
}

#if defined(_WIN32)

// Windows' own Base64 (crypt32) is an independent encoder and decoder of the
// same standard form.
TEST(Base64Crypt32, AgreesWithWindowsBase64) {
    std::mt19937 random(17);
    for (const std::size_t n : {1u, 2u, 3u, 100u, 1780u, 10001u}) {
        SCOPED_TRACE(n);
        const Bytes bytes = randomBytes(random, n);
        const std::string text = encode(bytes);
        DWORD length = 0;
        // Without the NOCRLF flag crypt32 breaks the text into lines, which the encoder does not
        // do.
        const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
        ASSERT_TRUE(::CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(n), flags, nullptr, &length));
        // The first call reports a length that counts the terminator, the second one that does
        // not, hence the resize after it.
        std::string windows(length, '\0');
        ASSERT_TRUE(::CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(n), flags, windows.data(), &length));
        windows.resize(length);
        EXPECT_EQ(windows, text);
        Bytes decoded(n + 4);
        DWORD count = static_cast<DWORD>(decoded.size());
        ASSERT_TRUE(::CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                                           decoded.data(), &count, nullptr, nullptr));
        decoded.resize(count);
        EXPECT_EQ(decoded, bytes);
    }
}

#else

// Coreutils' base64 is an independent encoder and decoder of the same
// standard form.
class Base64Coreutils : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = test::makeScratchDirectory("kelvarion-base64").string();
        ASSERT_FALSE(directory_.empty());
    }
    void TearDown() override { std::system(("rm -rf '" + directory_ + "'").c_str()); }

    // Feeds input to a shell command and returns its output. The input goes through a file because
    // a popen stream opened for reading cannot also write to the command.
    std::string run(const std::string& command, const std::string& input) {
        const std::string path = directory_ + "/input";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the command opens it.
        std::ofstream(path, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));
        std::string output;
        FILE* pipe = popen((command + " < '" + path + "'").c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        if (pipe == nullptr) return output;
        char buffer[4096];
        // Appends by count, not as a C string, because decoded output may contain zero bytes.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
        // pclose gives the command's exit status, so a text the tool rejects fails here too.
        EXPECT_EQ(pclose(pipe), 0);
        return output;
    }

    std::string directory_;
};

TEST_F(Base64Coreutils, AgreesWithTheBase64Tool) {
    std::mt19937 random(17);
    for (const std::size_t n : {1u, 2u, 3u, 100u, 1780u, 10001u}) {
        SCOPED_TRACE(n);
        const Bytes bytes = randomBytes(random, n);
        const std::string text = encode(bytes);
        // -w0 turns off the tool's line wrapping, which would otherwise break up the longer texts.
        EXPECT_EQ(run("base64 -w0", std::string(bytes.begin(), bytes.end())), text);
        EXPECT_EQ(run("base64 -d", text), std::string(bytes.begin(), bytes.end()));
    }
}

#endif

}  // namespace
}  // namespace kelvarion::exchange
