// Each shape's layout: which texts it draws, in which weight, and where
// each character lands, in canvas pixels. The shape drawings place their
// texts from here (drawTexts), and the glyph check, the layout check, fit
// and the interface's layout come from the same numbers, so what they say
// is what is drawn.
//
// A text is laid out in one of three runs:
//   - an arc: one character per TextOutW, each in a font turned to its
//     place on the ellipse (round seals: text1 hanging from the upper arc,
//     text3 standing on the lower one);
//   - a line: the whole text in one TextOutW centred on its reference
//     point, the characters side by side by their advances;
//   - a column: one character per TextOutW, one under the other, one font.
// The reference point of a call is the middle of the top of the character
// cell (TA_CENTER | TA_TOP), or of its bottom for text standing on the
// lower arc (TA_BOTTOM), which is drawn last.
//
// Where a line's characters lie within it is worked out from their nominal
// advances: the character width for a full-width character, half of it for
// a narrow one (Latin letters, digits, punctuation of ASCII), as the seal
// faces draw them; the line's own reference point is exact.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "seal/render_seal.h"

namespace kelvarion::seal {

enum class TextRun { Arc, Line, Column };

// One character of a text: its units in the text (a surrogate pair is one
// character), the reference point it is drawn at (for a line, worked out
// from the line's), its font's turn and its cell.
struct CharacterPlace {
    std::size_t unitOffset = 0;
    std::size_t unitCount = 0;
    double x = 0, y = 0;    // the reference point, canvas pixels
    double angle = 0;       // radians clockwise, as the font is asked for
    double rotation = 0;    // degrees clockwise, as the font is drawn (whole tenths)
    double advance = 0;     // the cell's width, canvas pixels
    double centreX = 0, centreY = 0;  // the middle of the cell
    bool narrow = false;    // half the character width
};

// The number of the sequence number among a seal's texts.
inline constexpr int kSequenceText = 4;

struct TextPlace {
    int text = 0;  // 1, 2 or 3, or kSequenceText
    std::u16string_view content;
    std::u16string_view face;  // the face it is drawn in
    TextRun run = TextRun::Line;
    bool standing = false;  // the reference point at the bottom of the cell
    FontWeight weight = FontWeight::Bold;
    int32_t charWidth = 0;  // canvas pixels: the font's width is half of it, its cell height this
    int32_t charHeight = 0;
    // Line: the reference point of the whole line; column: of its first
    // character. Arc: the centre of the ellipse, and its radii.
    int32_t x = 0, y = 0;
    int32_t radiusX = 0, radiusY = 0;
    double arcAngle = 0;  // radians the arc spans
    std::vector<CharacterPlace> characters;
};

// The seal's outline and the band of border lines inside it.
struct SealOutline {
    bool ellipse = false;
    double centreX = 0, centreY = 0, radiusX = 0, radiusY = 0;  // an ellipse
    std::size_t cornerCount = 0;                                // or a polygon, clockwise on the screen
    std::array<double, 8> corners{};                            // x, y of each corner
    double border = 0;  // canvas pixels: the border's lines (and an inner border's gap) inside the outline
};

struct SealLayout {
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    SealOutline outline;
    // Round seals: the emblem's square, whether or not an emblem is drawn.
    int32_t emblemLeft = 0, emblemTop = 0, emblemSide = 0;
    // Every text the shape draws (an empty one too), in drawing order.
    std::vector<TextPlace> texts;
};

// The characters of a text, as drawn one at a time: each UTF-16 unit, a
// surrogate pair as one.
std::vector<std::u16string_view> characters(std::u16string_view text);

// Whether a character is drawn half as wide as the character width.
bool isNarrow(std::u16string_view character);

// The texts of a shape, placed; any other shape code has none.
std::vector<TextPlace> placeTexts(const SealGeometry& g, int32_t shape);

// The whole layout of a seal.
SealLayout layOutSeal(const SealGeometry& g, int32_t shape);

// Draws placed texts on the geometry's canvas DC in their order: a font for
// each arc character, one for a line (none for an empty line), one for a
// column (even an empty one). False as soon as a font cannot be made.
bool drawTexts(const SealGeometry& g, const std::vector<TextPlace>& texts);

}  // namespace kelvarion::seal
