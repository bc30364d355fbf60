// The process-wide drawing context: the three memory DCs through which all
// drawing of the library goes, the pixel pointers of the bitmaps selected in
// them, and the objects saved at load to be put back at unload.
#pragma once

#include <cstdint>

#include "frame/gdi.h"

namespace kelvarion::frame {

struct DrawingContext {
    HDC outputDc = nullptr;
    HDC canvasDc = nullptr;
    HDC emblemDc = nullptr;
    uint8_t* outputBits = nullptr;
    uint8_t* canvasBits = nullptr;
    gdi::HGDIOBJ savedOutputBitmap = nullptr;
    gdi::HGDIOBJ savedOutputPen = nullptr;
    gdi::HGDIOBJ savedOutputFont = nullptr;
    gdi::HGDIOBJ savedCanvasBitmap = nullptr;

    // True while the context holds its DCs; drawing exports fail otherwise.
    bool ready() const { return outputDc != nullptr; }
};

// The one instance. It holds only plain handles, so it needs no constructor
// or destructor at process start or exit: load creates and unload frees it.
extern constinit DrawingContext g_drawingContext;

// Creates the DCs, the placeholders, the red pen and the load-time font, in
// that order, and selects them. On failure everything already created is
// released (objects in creation order, then emblemDc, canvasDc, outputDc)
// and the context is left empty.
bool createDrawingContext(DrawingContext& context);

// Puts the saved objects back, deleting what comes out, then deletes the DCs.
void freeDrawingContext(DrawingContext& context);

}  // namespace kelvarion::frame
