#include "exchange/base64_codec.h"

#include <bit>
#include <cstring>

namespace kelvarion::exchange {
namespace {

static_assert(std::endian::native == std::endian::little,
              "eight sextets are moved as one 64-bit word, the first in its low byte");

// Alphabet value (0-63) -> character, computed by ranges without branches
// or a table, so that a run of values maps to characters as one vectorised
// loop: each range adds its own offset to the value, and each boundary
// passed moves the offset on to the next range's.
inline uint8_t sextetCharacter(uint8_t value) {
    constexpr int kUpper = 'A', kLower = 'a' - 26, kDigit = '0' - 52;
    constexpr int kPlus = '+' - 62, kSlash = '/' - 63;
    const int v = value;
    // (limit - v) >> 8 is all ones exactly when v > limit.
    int offset = kUpper;
    offset += ((25 - v) >> 8) & (kLower - kUpper);
    offset += ((51 - v) >> 8) & (kDigit - kLower);
    offset += ((61 - v) >> 8) & (kPlus - kDigit);
    offset += ((62 - v) >> 8) & (kSlash - kPlus);
    return static_cast<uint8_t>(v + offset);
}

// Marks a character outside the alphabet; alphabet values never have bit 7.
constexpr uint8_t kOutside = 0xFF;

// An all-ones byte when the condition holds, else zero.
inline uint8_t byteMask(bool condition) { return static_cast<uint8_t>(-static_cast<int>(condition)); }

// Character -> alphabet value, or kOutside; without branches, as above.
inline uint8_t characterValue(uint8_t c) {
    const uint8_t upper = byteMask(static_cast<uint8_t>(c - 'A') < 26);
    const uint8_t lower = byteMask(static_cast<uint8_t>(c - 'a') < 26);
    const uint8_t digit = byteMask(static_cast<uint8_t>(c - '0') < 10);
    const uint8_t plus = byteMask(c == '+');
    const uint8_t slash = byteMask(c == '/');
    const uint8_t outside = static_cast<uint8_t>(~(upper | lower | digit | plus | slash));
    return static_cast<uint8_t>((upper & (c - 'A')) | (lower & (c - 'a' + 26)) |
                                (digit & (c - '0' + 52)) | (plus & 62) | (slash & 63) |
                                (outside & kOutside));
}

// The three bytes of one group of four sextets, most significant first.
inline void storeGroup(uint8_t* out, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3) {
    const uint32_t bits = v0 << 18 | v1 << 12 | v2 << 6 | v3;
    out[0] = static_cast<uint8_t>(bits >> 16);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits);
}

// Eight sextets, one a byte in text order, into the six bytes they make:
// neighbours are joined in 16-bit lanes into 12-bit pairs, the pairs in
// 32-bit lanes into 24-bit groups.
inline void storeEightSextets(uint8_t* out, const uint8_t* values) {
    uint64_t x;
    std::memcpy(&x, values, sizeof x);  // values[0] in the low byte
    const uint64_t pairs = ((x & 0x003F003F003F003Fu) << 6) | ((x >> 8) & 0x003F003F003F003Fu);
    const uint64_t groups =
        ((pairs & 0x00000FFF00000FFFu) << 12) | ((pairs >> 16) & 0x00000FFF00000FFFu);
    out[0] = static_cast<uint8_t>(groups >> 16);
    out[1] = static_cast<uint8_t>(groups >> 8);
    out[2] = static_cast<uint8_t>(groups);
    out[3] = static_cast<uint8_t>(groups >> 48);
    out[4] = static_cast<uint8_t>(groups >> 40);
    out[5] = static_cast<uint8_t>(groups >> 32);
}

// The reverse: six bytes into their eight sextets, one a byte in text order.
inline void loadEightSextets(uint8_t* values, const uint8_t* in) {
    const uint64_t groups = (uint64_t{in[0]} << 16 | uint64_t{in[1]} << 8 | in[2]) |
                            (uint64_t{in[3]} << 16 | uint64_t{in[4]} << 8 | in[5]) << 32;
    const uint64_t pairs =
        ((groups >> 12) & 0x00000FFF00000FFFu) | ((groups & 0x00000FFF00000FFFu) << 16);
    const uint64_t x = ((pairs >> 6) & 0x003F003F003F003Fu) | ((pairs & 0x003F003F003F003Fu) << 8);
    std::memcpy(values, &x, sizeof x);
}

// Groups per block of the encoder and characters per block of the decoder:
// within a block the sextets are handled in one pass over a small array,
// which the compiler turns into vector code.
constexpr std::size_t kEncodeBlockGroups = 16;
constexpr std::size_t kDecodeBlockCharacters = 64;

}  // namespace

uint8_t getSextet(const uint8_t* buffer, std::size_t p) {
    const std::size_t b = p / 8;
    const unsigned k = p % 8;
    const unsigned byte = buffer[b] & (0xFFu >> k);
    if (k <= 2) return static_cast<uint8_t>(byte >> (2 - k));
    // The high 8 - k bits of the value are the low bits of byte b; the low
    // k - 2 bits are the high bits of byte b + 1.
    return static_cast<uint8_t>(byte << (k - 2) | buffer[b + 1] >> (10 - k));
}

void putSextet(uint8_t* buffer, std::size_t p, uint8_t value) {
    const std::size_t b = p / 8;
    const unsigned k = p % 8;
    const unsigned v = value & 0x3Fu;
    if (k <= 2) {
        const unsigned mask = 0x3Fu << (2 - k);
        buffer[b] = static_cast<uint8_t>((buffer[b] & ~mask) | v << (2 - k));
        return;
    }
    const unsigned lowMask = 0xFFu >> k;         // the low 8 - k bits of byte b
    const unsigned keepNext = 0xFFu >> (k - 2);  // all but the high k - 2 bits of byte b + 1
    buffer[b] = static_cast<uint8_t>((buffer[b] & ~lowMask) | v >> (k - 2));
    buffer[b + 1] = static_cast<uint8_t>((buffer[b + 1] & keepNext) | ((v << (10 - k)) & 0xFFu));
}

uint32_t encodeBase64(const uint8_t* bytes, uint32_t n, char* text) {
    uint8_t* out = reinterpret_cast<uint8_t*>(text);
    const std::size_t groups = n / 3;
    std::size_t g = 0;
    for (; g + kEncodeBlockGroups <= groups; g += kEncodeBlockGroups) {
        const uint8_t* in = bytes + 3 * g;
        uint8_t values[4 * kEncodeBlockGroups];
        for (std::size_t i = 0; i < kEncodeBlockGroups; i += 2) loadEightSextets(values + 4 * i, in + 3 * i);
        uint8_t* o = out + 4 * g;
        for (std::size_t j = 0; j < 4 * kEncodeBlockGroups; ++j) o[j] = sextetCharacter(values[j]);
    }
    for (; g < groups; ++g) {
        const uint8_t* in = bytes + 3 * g;
        const uint32_t bits = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
        uint8_t* o = out + 4 * g;
        o[0] = sextetCharacter(static_cast<uint8_t>(bits >> 18));
        o[1] = sextetCharacter(static_cast<uint8_t>((bits >> 12) & 0x3F));
        o[2] = sextetCharacter(static_cast<uint8_t>((bits >> 6) & 0x3F));
        o[3] = sextetCharacter(static_cast<uint8_t>(bits & 0x3F));
    }

    // The last one or two bytes: their whole sextets, then the remaining low
    // bits of the last byte moved to the top of one more sextet.
    const std::size_t bitCount = std::size_t{8} * n;
    std::size_t count = bitCount / 6;
    for (std::size_t j = 4 * groups; j < count; ++j) out[j] = sextetCharacter(getSextet(bytes, 6 * j));
    const unsigned rest = bitCount % 6;
    if (rest != 0) {
        const unsigned low = bytes[n - 1] & ((1u << rest) - 1);
        out[count++] = sextetCharacter(static_cast<uint8_t>(low << (6 - rest)));
    }
    while (count % 4 != 0) out[count++] = '=';
    out[count] = 0;
    return static_cast<uint32_t>(count);
}

uint32_t decodeBase64(const char* text, uint8_t* bytes) {
    const uint8_t* in = reinterpret_cast<const uint8_t*>(text);
    if (in[0] == 0) return 0;
    // The scan covers the characters before the first "=" at index 1 or
    // later, or all of them; nothing after that "=" is read, so the text
    // need not even be terminated there. Knowing the scan's end first lets
    // the loops below read ahead within it freely.
    const std::size_t last = std::strcspn(text + 1, "=");  // index of the last character
    uint8_t previous = kValueBeforeAlphabet;
    auto lenientValue = [&](std::size_t i) {
        const uint8_t value = characterValue(in[i]);
        if (value != kOutside) previous = value;
        return previous;
    };

    // Whole groups of four characters before the last one: each fills three
    // bytes completely, exactly as four putSextet calls would.
    std::size_t i = 0;
    while (i + 4 <= last) {
        std::size_t groupsEnd = i + 4;
        if (i + kDecodeBlockCharacters <= last) {
            uint8_t values[kDecodeBlockCharacters];
            uint8_t seen = 0;
            for (std::size_t j = 0; j < kDecodeBlockCharacters; ++j) {
                values[j] = characterValue(in[i + j]);
                seen |= values[j];
            }
            if ((seen & 0x80) == 0) {
                uint8_t* o = bytes + i / 4 * 3;
                for (std::size_t j = 0; j < kDecodeBlockCharacters; j += 8, o += 6) {
                    storeEightSextets(o, values + j);
                }
                previous = values[kDecodeBlockCharacters - 1];
                i += kDecodeBlockCharacters;
                continue;
            }
            groupsEnd = i + kDecodeBlockCharacters;  // go through this block group by group
        }
        for (; i < groupsEnd; i += 4) {
            const uint8_t v0 = characterValue(in[i]), v1 = characterValue(in[i + 1]);
            const uint8_t v2 = characterValue(in[i + 2]), v3 = characterValue(in[i + 3]);
            if (((v0 | v1 | v2 | v3) & 0x80) == 0) {
                storeGroup(bytes + i / 4 * 3, v0, v1, v2, v3);
                previous = v3;
            } else {
                for (std::size_t j = i; j < i + 4; ++j) putSextet(bytes, 6 * j, lenientValue(j));
            }
        }
    }
    for (; i < last; ++i) putSextet(bytes, 6 * i, lenientValue(i));

    // The last character writes only into the byte it starts in, and only
    // the bits that reach the end of that byte: a character that starts a
    // byte contributes nothing and leaves it 0.
    const uint8_t value = lenientValue(last);
    const std::size_t p = 6 * last;
    const std::size_t b = p / 8;
    switch (p % 8) {
    case 2: bytes[b] = static_cast<uint8_t>((bytes[b] & 0xC0) | value); break;
    case 4: bytes[b] = static_cast<uint8_t>((bytes[b] & 0xF0) | value >> 2); break;
    case 6: bytes[b] = static_cast<uint8_t>((bytes[b] & 0xFC) | value >> 4); break;
    default: bytes[b] = 0; break;
    }
    return static_cast<uint32_t>(b + 1);
}

}  // namespace kelvarion::exchange
