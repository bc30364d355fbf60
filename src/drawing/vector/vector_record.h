// What a vector DC records: the operations drawn on it as geometry, in
// device pixels and in the order they were drawn. Every item paints either
// ink (any colour but white) or paper (white, which erases the ink under
// it, as on the 1-bit canvas); a writer reproduces the record by painting
// the items in order.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "base/path.h"

namespace kelvarion::vector {

enum class Paint : uint8_t { Ink, Paper };

// White paints paper; every other colour ink, as on the 1-bit canvas.
constexpr Paint paintOf(uint32_t colour) {
    return (colour & 0xFFFFFF) == 0xFFFFFF ? Paint::Paper : Paint::Ink;
}

struct Shape {
    enum class Kind : uint8_t { Fill, Stroke };

    Kind kind = Kind::Fill;
    Paint paint = Paint::Ink;
    bool evenOdd = false;    // fills: the even-odd rule, else nonzero
    double width = 0;        // strokes: the pen's width, pixels
    bool roundEnds = true;   // strokes: round caps and joins, else butt caps and mitred joins
    Path path;
};

// Single pixels written one by one (an emblem stamped pixel by pixel): a
// block of cells, top row first, each untouched, paper or ink.
struct PixelBlock {
    enum Cell : uint8_t { Untouched = 0, PaperCell = 1, InkCell = 2 };

    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> cells;

    uint8_t at(int32_t x, int32_t y) const {
        return cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

using Item = std::variant<Shape, PixelBlock>;

struct Record {
    int32_t width = 0;   // the DC's size, device pixels; nothing shows outside it
    int32_t height = 0;
    std::vector<Item> items;
};

}  // namespace kelvarion::vector
