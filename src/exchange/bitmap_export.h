// An 8-bit ink image (pixels, width, height, bottom-up rows padded to 4
// bytes) as a BMP file or as the Base64 text of that file. The colour tints
// the colour table and the dpi fills the resolution fields. The three
// functions use only their arguments.
#pragma once

#include <cstdint>

namespace kelvarion::exchange {

// Writes the BMP file, creating or replacing it. False, and no file left
// behind, when the sizes are negative or too large for 32-bit byte counts,
// a pointer is null, or the file cannot be opened, written or closed. A
// partial file is removed only when the path names a regular file (never a
// device such as /dev/full).
bool saveImageToBmp(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height,
                    uint32_t dpi, uint32_t colour);

// The number of Base64 characters of the BMP file of a width x height image,
// 4 * ceil(file size / 3); 0 when there is no such file (negative sizes) or
// the text would not fit in 32-bit byte counts with its zero byte.
uint32_t imageBase64Size(int32_t width, int32_t height);

// Writes imageBase64Size(width, height) characters and a zero byte into
// text. When that size is 0, or pixels is null, only the zero byte is
// written; a null text gets nothing.
void writeImageBase64(char* text, const uint8_t* pixels, int32_t width, int32_t height,
                      uint32_t dpi, uint32_t colour);

}  // namespace kelvarion::exchange
