// What both writers need of a record: where its ink begins, the style that
// decides which neighbouring shapes may share one path, and the mask images
// of pixel blocks.
#pragma once

#include <cstddef>
#include <string>

#include "vector/vector_record.h"

namespace kelvarion::document {

// The first item that can show: paper painted before any ink (the canvas
// whitened at the start) erases nothing.
std::size_t firstVisibleItem(const vector::Record& record);

// Whether two shapes drawn one after the other can be written as one path
// with the same result: the same paint and style, and a union that the
// fill rule keeps (nonzero fills and strokes; even-odd fills would cancel
// where they overlap).
bool canShare(const vector::Shape& a, const vector::Shape& b);

// A pixel block as an 8-bit grey-and-alpha PNG: ink white, paper black, both
// opaque; untouched cells transparent.
std::string maskPng(const vector::PixelBlock& block);

// Standard Base64 of bytes.
std::string base64(const std::string& bytes);

}  // namespace kelvarion::document
