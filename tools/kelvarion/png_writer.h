// PNG files through libpng: 8-bit RGBA, rows produced one at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

namespace kelvarion::cli {

// Fills `rgba` (width x 4 bytes) with picture row `y`, counted from the top.
// Rows come in order, each into the same buffer (zeros before the first),
// so bytes that are the same in every row need writing only once.
using PngRowFiller = std::function<void(int32_t y, uint8_t* rgba)>;

// Writes a width x height RGBA PNG to `file`; a dpi other than 0 is recorded
// in the pHYs chunk as pixels per metre. OperationError on failure.
void writePng(std::FILE* file, int32_t width, int32_t height, uint32_t dpi, const PngRowFiller& fillRow);

}  // namespace kelvarion::cli
