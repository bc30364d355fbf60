// The library's Base64 codec: standard Base64 (the RFC 4648 alphabet, "="
// padding, no line breaks) for seal templates and BMP images carried as
// text.
//
// Both directions treat the bytes as one bit string, most significant bit of
// byte 0 first, and move six bits at a time between it and the text.
// getSextet and putSextet are the definition of that movement; the encoder
// and the decoder take whole groups of three bytes (four characters) at once
// by shifting and masking where that gives the same result, and fall back to
// the primitives at the edges.
//
// The decoder is lenient: it never fails. The scan ends just before the first
// "=" at index 1 or later, or at the end of the text. A character outside the
// alphabet (also a "=" at index 0) takes its six-bit place with the value of
// the nearest alphabet character before it, or 0 when no alphabet character
// comes before it. Bits of the last character that do not make up a whole
// byte are dropped, and a lone last character of a group adds one zero byte.
//
//     char text[base64Length(3) + 1];
//     encodeBase64(bytes, 3, text);                 // "YWJj" for "abc"
//     uint8_t back[decodeCapacity(4)];
//     uint32_t n = decodeBase64(text, back);        // 3
//
// No allocation, no tables, no state; the caller provides both buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvarion::exchange {

// The value taken by characters outside the alphabet that come before the
// first alphabet character of a text ("A").
inline constexpr uint8_t kValueBeforeAlphabet = 0;

// The six bits at bit positions p .. p + 5 (0-63). Reads byte p / 8, and
// byte p / 8 + 1 only when the six bits reach into it.
uint8_t getSextet(const uint8_t* buffer, std::size_t p);

// Stores the low six bits of value at bit positions p .. p + 5, keeping every
// other bit of the one or two bytes concerned.
void putSextet(uint8_t* buffer, std::size_t p, uint8_t value);

// The number of characters encodeBase64 writes for n bytes: 4 * ceil(n / 3).
constexpr uint64_t base64Length(uint64_t n) { return (n + 2) / 3 * 4; }

// A decode buffer that is always large enough for a text of `characters`
// characters: floor(3 * characters / 4) + 1 bytes.
constexpr uint64_t decodeCapacity(uint64_t characters) { return 3 * characters / 4 + 1; }

// Writes base64Length(n) characters and a zero byte into text and returns
// the number of characters. n must be at most 3221225469, so that the count
// fits in 32 bits.
uint32_t encodeBase64(const uint8_t* bytes, uint32_t n, char* text);

// Decodes the zero-terminated text up to the end of its scan and returns the
// number of bytes written: floor(6 * (L - 1) / 8) + 1 for L characters
// scanned. Every bit of those bytes is written and nothing after them. An
// empty text writes nothing and gives 0.
uint32_t decodeBase64(const char* text, uint8_t* bytes);

}  // namespace kelvarion::exchange
