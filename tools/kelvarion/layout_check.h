// The layout check that every drawing runs: what the library would draw
// without a word but no one could read. It lays the seal out as the library
// does (canvas pixels, the arc positions, each character's cell turned with
// its escapement) and looks for
//   - characters of an arc text that overlap each other, the border, or
//     another text;
//   - texts that run over the border or lie outside the seal;
//   - an emblem larger than the space inside the border;
//   - a border wider than a quarter of the seal.
// A character is judged by its body, the cell less a twentieth on every
// side, which is where the ideographs of the Chinese faces put their ink.
//
// --fit (round seals) chooses the character width and the arc of text1, and
// of text3 when it runs along the lower arc, so that a name of 2 to 40
// characters stands inside the border with its characters apart.
#pragma once

#include <string>
#include <vector>

#include "seal_description.h"

namespace kelvarion::cli {

// The problems found, one sentence each, naming the fields to change.
std::vector<std::string> checkLayout(const SealDescription& seal);

// Fits the arc texts of a round seal (see above). A name too long for its
// arc at any readable width also gets shorter characters: a character is
// kept at least half as wide as it is high. Other shapes are left alone.
void fitArcTexts(SealDescription& seal);

}  // namespace kelvarion::cli
