// The elements several seal shapes share: a centred line of text, a column
// of characters, and the outlined centre box of the triangle and diamond.
// Each selects its own pen or font through selectPen / selectFont and
// returns false as soon as one cannot be made.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "seal/render_seal.h"

namespace kelvarion::seal {

// The characters of a text, for texts laid one character at a time: each
// UTF-16 unit, except that a surrogate pair is one character (a text from
// GBK has none, so this is its units one by one).
std::vector<std::u16string_view> characters(std::u16string_view text);

// The whole text centred on x with its top at `top`, in one font of the
// given character size and weight at angle 0. An
// empty text makes no font and draws nothing.
bool drawTextLine(const SealGeometry& g, std::u16string_view text, int32_t charWidth,
                  int32_t charHeight, FontWeight weight, int32_t x, int32_t top);

// The text one character per call, centred on x, character k with its top
// at top + k * charHeight. The font is made even for an empty text.
bool drawTextColumn(const SealGeometry& g, std::u16string_view text, int32_t charWidth,
                    int32_t charHeight, int32_t x, int32_t top);

// The box whose stroke's outer edge spans barWidth x barHeight around
// (cx, centreY), in a pen of barPenWidth; drawn only when barWidth is not
// 0.0 in millimetres. Its white inside erases what lies under it.
bool drawCentreBox(const SealGeometry& g, int32_t cx, int32_t centreY);

}  // namespace kelvarion::seal
