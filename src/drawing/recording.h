// Vector DCs: DCs of the drawing layer that draw nothing but record every
// operation made on them as geometry (vector/vector_record.h), to write a
// seal as SVG or PDF. The library draws on one exactly as on a canvas: the
// same operations of gdi.h, the same pens and fonts, the same coordinates;
// DeleteDC frees it. Pens, fonts and brushes stay the platform's objects.
//
// Text is recorded as the outlines the platform's text layout places, so
// the glyphs stand where the raster backend inks them.
#pragma once

#include <cstdint>

#include "drawing/gdi.h"
#include "vector/vector_record.h"

namespace kelvarion::gdi {

// A vector DC of width x height device pixels, holding the stock pen, font
// and brush, TA_LEFT | TA_TOP, an opaque background and black text, as a new
// memory DC does. Null when the size is not positive or memory is short.
HDC CreateVectorDC(int32_t width, int32_t height);

// What has been drawn on a vector DC so far; null for any other DC. Valid
// until the next operation on the DC or its deletion.
const vector::Record* GetVectorRecord(HDC dc);

// Stamps an emblem whose bitmap the platform knows as an outline (the
// library's star) into the square of `side` pixels at (left, top) of a
// vector DC: the square's paper, then the outline's ink, which is what its
// pixels stamped one by one would give, without a pixel's steps. False,
// and nothing drawn, for any other DC or bitmap.
bool StampEmblemOutline(HDC dc, HBITMAP bitmap, int left, int top, int side);

}  // namespace kelvarion::gdi
