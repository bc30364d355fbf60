// The drawing layer's third backend: DCs that draw nothing but record every
// operation as geometry (vector_record.h), so that a seal drawn on one can
// be written as SVG or PDF. The geometry is what the raster backends ink:
// strokes of the pen's width centred on the path, figures' boxes without
// their right and bottom edges, their insides painted with the brush before
// the outline, text as the platform's glyph outlines, single pixels as
// pixel blocks.
//
// Objects (pens, fonts, brushes) are the platform backend's: a vector DC
// only keeps their handles, and the one place that knows both backends
// (drawing/forwarding.cpp) reads their descriptions from the platform and
// passes what an operation needs. Handles are checked against the live
// vector DCs; `owns` costs nothing while none exists. The set of live DCs
// is guarded, so vector DCs may be made on several threads; each DC is used
// by one thread at a time.
#pragma once

#include <cstdint>

#include "base/path.h"
#include "vector/vector_record.h"

namespace kelvarion::vector {

// A vector DC's state, as a memory DC of GDI has it.
struct DcState {
    void* pen = nullptr;    // handles of the platform's objects
    void* font = nullptr;
    void* brush = nullptr;
    int32_t x = 0;          // the current position
    int32_t y = 0;
    uint32_t textAlign = 0;  // TA_LEFT | TA_TOP
    int32_t bkMode = 2;      // OPAQUE
    uint32_t textColour = 0;
};

// A DC of width x height device pixels holding the given objects; null when
// the size is not positive or memory is short.
void* createDc(int32_t width, int32_t height, void* pen, void* font, void* brush);
bool owns(const void* dc);
bool deleteDc(void* dc);

// The DC's state and record; null for a handle that is not a live vector DC.
DcState* state(void* dc);
const Record* record(void* dc);

// Drawing, with what the platform says of the selected objects. Each
// returns false for a handle that is not a live vector DC. A shortage of
// memory while recording throws std::bad_alloc, as the stand-in's TextOutW
// does: a record missing an item must fail as a whole.
bool fillRect(void* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, Paint paint);
bool lineTo(void* dc, int32_t x, int32_t y, int32_t penWidth, Paint pen);
bool rectangle(void* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t penWidth,
               Paint pen, Paint brush);
bool ellipse(void* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t penWidth,
             Paint pen, Paint brush);
bool setPixel(void* dc, int32_t x, int32_t y, Paint paint);
// A filled outline in device pixels (a glyph, a text's cell).
bool fillPath(void* dc, Path path, bool evenOdd, Paint paint);
// An emblem given by its outline: the square of `side` pixels at (left,
// top) painted paper, then `outline` (in the square's own pixels) in ink.
bool stampOutline(void* dc, const Path& outline, bool evenOdd, int32_t left, int32_t top, int32_t side);

}  // namespace kelvarion::vector
