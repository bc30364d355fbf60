// A drawing context: the three memory DCs through which a render goes, the
// pixel pointers of the canvas pair selected in them, and the objects that
// were selected before, to be put back when the context is freed. The
// library keeps one for the process; each is used by one thread at a time.
#pragma once

#include <cstdint>

#include "drawing/gdi.h"

namespace kelvarion::ink {

struct DrawingContext {
    // The 8-bit ink image is selected here; its handle is what MakeSeal and
    // AddLine return.
    HDC outputDc = nullptr;
    // The 1-bit canvas at twice the resolution; every pen and font of a
    // render is selected here, and all drawing happens here.
    HDC canvasDc = nullptr;
    // An emblem bitmap is selected here while it is read.
    HDC emblemDc = nullptr;
    uint8_t* outputBits = nullptr;
    uint8_t* canvasBits = nullptr;
    gdi::HGDIOBJ savedOutputBitmap = nullptr;
    gdi::HGDIOBJ savedOutputPen = nullptr;
    gdi::HGDIOBJ savedOutputFont = nullptr;
    gdi::HGDIOBJ savedCanvasBitmap = nullptr;
    // Incremented by every successful createCanvasPair, so that a holder of
    // the canvas (the handwriting canvas) can tell that it was replaced.
    uint64_t canvasGeneration = 0;

    // True while the context holds its DCs; drawing fails otherwise.
    bool ready() const { return outputDc != nullptr; }
};

// Creates the DCs, the 1 x 1 placeholders, the red pen and the load-time
// font, in that order, and selects them. On failure everything already
// created is released (objects in creation order, then emblemDc, canvasDc,
// outputDc) and the context is left empty.
bool createDrawingContext(DrawingContext& context);

// Puts the saved objects back, deleting what comes out (and the last pen and
// font selected into the canvas), then deletes the DCs; the context is left
// empty.
void freeDrawingContext(DrawingContext& context);

}  // namespace kelvarion::ink
