// What a description of the UTF-8 interface can say beyond the parameter
// block: a face and a weight for each text, the invoice seal's sequence
// number as a text of its own, and an inner border with its own width. The
// block (drawn by the fifteen exports, stored, exchanged) has none of them;
// an empty extension draws exactly as the block alone does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvarion::parameters {

// The texts a face and weight can be given to.
enum class TextSlot : std::size_t { Text1 = 0, Text2 = 1, Text3 = 2, Sequence = 3 };
inline constexpr std::size_t kTextSlotCount = 4;

struct TextStyle {
    std::u16string face;  // empty: the seal's face
    int32_t weight = 0;   // 1 ... 1000 as a font's weight (400 regular, 700 bold); 0: the shape's own
};

struct SealExtension {
    std::array<TextStyle, kTextSlotCount> styles;
    // Round seals: a line of its own under the other texts ("(1)", "(2)"
    // for a company's second and third invoice seal).
    std::u16string sequence;
    double sequenceCharWidth = 0;   // mm, as the other texts' character widths
    double sequenceCharHeight = 0;
    double sequenceOffset = 0;      // mm from the centre down to the top of its cells
    double innerBorderWidth = 0;    // mm; 0: as wide as the border

    const TextStyle& style(TextSlot slot) const { return styles[static_cast<std::size_t>(slot)]; }
    TextStyle& style(TextSlot slot) { return styles[static_cast<std::size_t>(slot)]; }

    // True when it says nothing the block does not.
    bool empty() const {
        for (const TextStyle& s : styles) {
            if (!s.face.empty() || s.weight != 0) return false;
        }
        return sequence.empty() && sequenceCharWidth == 0 && sequenceCharHeight == 0 && sequenceOffset == 0 &&
               innerBorderWidth == 0;
    }
};

}  // namespace kelvarion::parameters
