// What a round or oval seal's image shows, measured from its ink alone: the
// outline and borders, the emblem in the middle, the texts along the upper
// and lower arcs and the lines of text across the middle, each split into
// its characters. Lengths are millimetres, angles degrees.
#pragma once

#include <optional>
#include <vector>

#include "conformance/ink_view.h"

namespace kelvarion::conformance {

enum class TextPlace {
    UpperArc,  // hanging from the border along the top, read left to right
    LowerArc,  // standing on the border along the bottom
    Line,      // straight across the middle
};

// How a text's ink is split into characters. Chinese characters are laid at
// equal steps and may come apart into several pieces (川, 北); Latin letters
// and digits are each one piece, at steps of their own widths.
enum class Script { Chinese, Latin };

struct FoundCharacter {
    // Arcs: the angle of its middle, clockwise from the top; lines: the
    // distance of its middle right of the centre.
    double position = 0;
    double height = 0;  // along its up direction (the radius, for an arc)
    double width = 0;
    // Arcs: from the inner edge of the innermost border to its nearest ink;
    // lines: its top's distance below the centre (negative above).
    double top = 0;
};

struct FoundText {
    TextPlace place = TextPlace::Line;
    std::vector<FoundCharacter> characters;
    // The middle (median) of the characters' heights and widths: a short
    // 一 or a wide M among them does not move the text's figure.
    double height = 0;
    double width = 0;
    // From the outer side of the first character to that of the last: a
    // line's length in mm, an arc's span in degrees seen from the centre.
    double length = 0;
    double arcSpan = 0;
    // Arcs: the smallest distance of a character from the innermost
    // border; lines: the top of the text below the centre.
    double gap = 0;
    double top = 0;
};

struct FoundEmblem {
    // The diameter of the circle about the seal's centre that holds it (a
    // star's points lie on that circle), and its box.
    double size = 0;
    double width = 0;
    double height = 0;
};

struct SealFindings {
    double width = 0;  // of the outline
    double height = 0;
    double borderWidth = 0;
    bool innerBorder = false;
    double innerBorderGap = 0;
    double innerBorderWidth = 0;
    std::optional<FoundEmblem> emblem;
    std::optional<FoundText> upperArc;
    std::optional<FoundText> lowerArc;
    std::vector<FoundText> lines;  // top to bottom
    int bars = 0;                  // straight rules drawn across the middle
};

// How to split each text; lines are counted from the top.
struct AnalysisHints {
    Script upperArc = Script::Chinese;
    Script lowerArc = Script::Chinese;
    std::vector<Script> lines;  // a line not listed is Chinese

    Script line(std::size_t index) const { return index < lines.size() ? lines[index] : Script::Chinese; }
};

// The findings, or none when the image shows no seal outline (see
// findOutline).
std::optional<SealFindings> analyseSeal(const InkView& image, const AnalysisHints& hints = {});

}  // namespace kelvarion::conformance
