// Splitting a text's ink into characters along the direction it is read:
// `profile` holds the ink in each bin along that direction, and each cell
// returned is the span [first, last) of bins of one character.
#pragma once

#include <utility>
#include <vector>

namespace kelvarion::conformance {

using Cell = std::pair<double, double>;

// Characters laid at equal steps, as the arc texts and the lines of a
// Chinese face are: the cells are the n equal steps, whichever n and
// character width put the steps' borders where there is (least) no ink.
// A Chinese character may come apart into pieces with gaps between them
// (川, 北), so the gaps alone do not say where characters end; their
// widths, at most 1.6 and at least 0.3 times `height` (in bins), keep a
// character's pieces together.
std::vector<Cell> equalStepCells(const std::vector<double>& profile, double height);

// Characters that are each one piece (Latin letters and digits): the
// stretches of bins with ink between empty ones.
std::vector<Cell> pieceCells(const std::vector<double>& profile);

}  // namespace kelvarion::conformance
