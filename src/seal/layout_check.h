// The layout check: what a seal would draw without a word but no one could
// read, found on its layout (seal/layout.h):
//   - characters of an arc text that overlap each other;
//   - texts that run over the border or outside the seal, or overlap each
//     other;
//   - an arc with no room inside the border;
//   - an emblem larger than the space inside the border;
//   - a border wider than a quarter of the seal.
// A character is judged by its body, the cell less a margin on every side,
// which is where the ideographs of the Chinese faces put their ink (a
// fourteenth of the width on either side, a twentieth of the height at the
// top and the bottom; a narrow character fills four fifths of its width and
// the middle three fifths of the height). Bodies that reach into each
// other by up to one image pixel touch; that is not yet an overlap.
//
// Fit (round seals) chooses the character width and the arc of text1, and
// of text3 when it runs along the lower arc, so that a name of 2 to 40
// characters stands inside the border with its characters apart: the
// design width and height stay while the characters fit at them and the
// arc grows with the name, up to what the other texts leave it; past that
// the characters narrow (to 0.7 of their height), and a name too long even
// then gets shorter characters as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "seal/render_seal.h"

namespace kelvarion::seal {

enum class FindingKind : int32_t {
    BorderTooWide = 1,
    EmblemTooLarge = 2,
    ArcWithoutRoom = 3,      // an arc text's offset leaves its ellipse no room inside the border
    OutsideSeal = 4,         // a text runs over the seal's edge
    IntoBorder = 5,          // a text runs into the border's lines
    CharactersOverlap = 6,   // characters of an arc text overlap each other
    TextsOverlap = 7,        // two texts overlap
};

struct Finding {
    FindingKind kind{};
    int text = 0;             // 1 to 3, 4 the sequence number; 0 for the border and the emblem
    int otherText = 0;        // the second of two texts that overlap
    std::size_t character = 0;       // the first character concerned, by its place in the text
    std::size_t otherCharacter = 0;  // characters overlapping: the second of the first pair
    std::size_t pairs = 0;           // characters overlapping: how many pairs
    double millimetres = 0;   // by how much
    bool fitHelps = false;    // fitArcTexts can mend it
    std::string fields;       // the measurements to change, comma-separated
    std::string message;      // one sentence, naming the fields to change (UTF-8)
};

// The problems of a seal, in the order above for each text. `emblem` says
// whether the seal draws an emblem. The geometry is that of convertGeometry.
std::vector<Finding> checkLayout(const SealGeometry& g, int32_t shape, bool emblem);

// Fits the arc texts of a round seal (see above): writes the fitted
// character widths and heights and arc angles, in millimetres, into
// `parameters` (drawn with `extension`, which may be null). False, and
// nothing changed, for a seal of any other shape.
bool fitArcTexts(SealParameters& parameters, const SealExtension* extension, int32_t shape);

}  // namespace kelvarion::seal
