// Labels of a seal on a data set's image: each text line with its
// transcription and a polygon around it (an arc text's polygon follows the
// arc, as ICDAR 2023 ReST labels seals), each character's rotated box, and
// the seal's outline, all moved onto the image as the realism stage moved
// the seal.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "realism/homography.h"

namespace kelvarion::dataset {

using realism::Point;

// Where the library drew a character, in the seal picture's pixel
// coordinates: the middle of its cell, the cell's size, and its turn in
// degrees clockwise.
struct CharacterPlace {
    std::string text;  // UTF-8
    Point centre;
    double width = 0, height = 0;
    double degrees = 0;
};

struct TextPlace {
    int field = 0;  // 1, 2 or 3: text1 ...
    std::vector<CharacterPlace> characters;
};

struct SealPlaces {
    std::vector<TextPlace> texts;
    std::vector<Point> outline;  // clockwise on the screen
    Point centre;                // of the seal: what arc texts are laid around
};

struct CharacterLabel {
    std::string text;
    Point centre;
    double degrees = 0;          // the turn of its baseline on the image, clockwise
    std::array<Point, 4> box;    // its cell: top left, top right, bottom right, bottom left as read
};

struct TextLabel {
    int field = 0;
    std::string transcription;
    bool curved = false;
    std::vector<Point> polygon;  // clockwise on the screen, starting at the top left as read
    std::vector<CharacterLabel> characters;
};

// The labels of a seal's texts: each text's polygon is `margin` pixels
// (of the seal picture) outside its characters' cells, so that it holds
// the ink the realism stage spreads; then everything goes through
// `sealToImage`. Empty texts have no label.
std::vector<TextLabel> labelTexts(const SealPlaces& places, double margin, const realism::Homography& sealToImage);

// The four corners of a character's cell grown by `margin`, in reading
// order: top left, top right, bottom right, bottom left.
std::array<Point, 4> cellCorners(const CharacterPlace& character, double margin);

// Whether a point lies inside a polygon (even-odd rule).
bool contains(const std::vector<Point>& polygon, Point p);

}  // namespace kelvarion::dataset
