// A seal context: everything a render needs, for one thread at a time. The
// library's process-wide state is one of them (library/library.h); every
// context of the UTF-8 interface is another, and nothing is shared between
// them, so threads with contexts of their own render at the same time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drawing/gdi.h"
#include "handwriting/handwriting_canvas.h"
#include "ink/drawing_context.h"
#include "seal/emblem.h"

namespace kelvarion::api {

// Plain values only, so the library's own context needs no constructor or
// destructor at process start or exit: createSealContext fills one and
// freeSealContext empties it.
struct SealContext {
    ink::DrawingContext context;   // the DCs and the canvas pair of the renders
    seal::EmblemList emblems;      // registered emblems, by number
    handwriting::HandwritingCanvas handwriting;
    // Emblem bitmaps the context made itself (from pixels, and its star);
    // freed with it. Hosts' own bitmaps (AddImage) are never freed.
    seal::EmblemList ownBitmaps;
    HBITMAP star = nullptr;  // the last star drawn, of starSide pixels; not in ownBitmaps
    int32_t starSide = 0;
    // Where the last emblem stamp is kept between renders, when every
    // emblem of the context is its own unchanging copy; null otherwise (the
    // process-wide context, whose emblems are the hosts' bitmaps).
    seal::EmblemStamp* stampCache = nullptr;
    std::size_t removedEmblems = 0;  // entries of `emblems` emptied by removeEmblem
};

// Creates the drawing context (false, nothing held, on failure).
bool createSealContext(SealContext& context);

// Frees the drawing context, the emblem list and the bitmaps the context
// made; the context is left empty.
void freeSealContext(SealContext& context);

// The side of the star bitmap for an emblem square of `emblemCanvasPixels`
// on the canvas: the square's own size, so that stamping maps the star's
// pixels one to one onto the canvas, within 16 to 2048 pixels.
int32_t starSide(int32_t emblemCanvasPixels);

// The context's star of that side: a 32-bit bitmap of the same pixels as
// CreateStarBitmap(side), kept until a star of another side is asked for.
// Null when it cannot be made.
HBITMAP contextStar(SealContext& context, int32_t side);

// Unregisters emblem `number` (1-based) and frees the bitmap the context
// made for it; false, changing nothing, when no emblem has that number now.
// Its number is not given again: other numbers keep their emblems.
bool removeEmblem(SealContext& context, uint32_t number);

// A 32-bit top-down bitmap of width x height COLORREF-ordered words
// (B G R 0), owned by the context. Null when it cannot be made.
HBITMAP makeOwnBitmap(SealContext& context, int32_t width, int32_t height, uint8_t** bits);

}  // namespace kelvarion::api
