/*
 * Builds and tears down the three memory DCs of a DrawingContext, along with the bitmaps, pen and
 * font first selected into them. Creation makes every object before it selects one, so a failure
 * midway can delete them without first taking them out of a DC. Selecting yields the objects each
 * DC held before; these are saved in the context, and freeing puts them back so that what comes
 * out can be deleted.
 */
#include "frame/drawing_context.h"

namespace kelvarion::frame {

using namespace gdi;

constinit DrawingContext g_drawingContext{};

bool createDrawingContext(DrawingContext& context) {
    // Handles already in the context are overwritten here, not released, so a caller reusing a
    // context must pass it to freeDrawingContext first, as processNotification does.
    context = DrawingContext{};
    // One slot for each object made below: two placeholders, the pen and the font. Another object
    // needs a larger array.
    HGDIOBJ created[4] = {};  // in creation order
    int createdCount = 0;
    auto fail = [&] {
        for (int i = 0; i < createdCount; ++i) DeleteObject(created[i]);
        if (context.emblemDc != nullptr) DeleteDC(context.emblemDc);
        if (context.canvasDc != nullptr) DeleteDC(context.canvasDc);
        if (context.outputDc != nullptr) DeleteDC(context.outputDc);
        context = DrawingContext{};
        return false;
    };

    const HWND desktop = GetDesktopWindow();
    const HDC screen = GetWindowDC(desktop);
    context.outputDc = CreateCompatibleDC(screen);
    // The window DC serves only as the model for outputDc, so it goes back before the null check
    // and is released on both paths.
    ReleaseDC(desktop, screen);
    if (context.outputDc == nullptr) return fail();
    context.canvasDc = CreateCompatibleDC(context.outputDc);
    if (context.canvasDc == nullptr) return fail();
    context.emblemDc = CreateCompatibleDC(context.outputDc);
    if (context.emblemDc == nullptr) return fail();

    // Both placeholders: 1 x 1, 32 bits, one colour entry of zeros.
    const BITMAPINFO info = dibDescription(1, 1, 32);
    void* outputBits = nullptr;
    const HBITMAP outputPlaceholder =
        CreateDIBSection(context.outputDc, &info, DIB_RGB_COLORS, &outputBits, nullptr, 0);
    if (outputPlaceholder == nullptr) return fail();
    created[createdCount++] = asObject(outputPlaceholder);

    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    if (pen == nullptr) return fail();
    created[createdCount++] = asObject(pen);

    const HFONT font = CreateFontW(4, 2, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0,
                                   u"宋体");
    if (font == nullptr) return fail();
    created[createdCount++] = asObject(font);

    void* canvasBits = nullptr;
    const HBITMAP canvasPlaceholder =
        CreateDIBSection(context.canvasDc, &info, DIB_RGB_COLORS, &canvasBits, nullptr, 0);
    if (canvasPlaceholder == nullptr) return fail();
    created[createdCount++] = asObject(canvasPlaceholder);

    // From here on nothing returns early, so the saved handles and the pixel pointers are set
    // together or not at all.
    context.savedOutputBitmap = SelectObject(context.outputDc, asObject(outputPlaceholder));
    context.savedOutputPen = SelectObject(context.outputDc, asObject(pen));
    context.savedOutputFont = SelectObject(context.outputDc, asObject(font));
    context.savedCanvasBitmap = SelectObject(context.canvasDc, asObject(canvasPlaceholder));
    context.outputBits = static_cast<uint8_t*>(outputBits);
    context.canvasBits = static_cast<uint8_t*>(canvasBits);
    return true;
}

void freeDrawingContext(DrawingContext& context) {
    // Testing outputDc alone is enough because creation leaves the context either complete or
    // empty; a second call therefore frees nothing twice.
    if (!context.ready()) {
        context = DrawingContext{};
        return;
    }
    // SelectObject returns the object it displaces, so each one is out of its DC before
    // DeleteObject gets it.
    DeleteObject(SelectObject(context.outputDc, context.savedOutputFont));
    DeleteObject(SelectObject(context.outputDc, context.savedOutputPen));
    DeleteObject(SelectObject(context.outputDc, context.savedOutputBitmap));
    DeleteObject(SelectObject(context.canvasDc, context.savedCanvasBitmap));
    // The last pen and font the renderer selected into canvasDc are freed as
    // well, so that unloading leaves no object of the library behind.
    DeleteObject(SelectObject(context.canvasDc, GetStockObject(BLACK_PEN)));
    DeleteObject(SelectObject(context.canvasDc, GetStockObject(SYSTEM_FONT)));
    DeleteDC(context.emblemDc);
    DeleteDC(context.canvasDc);
    DeleteDC(context.outputDc);
    // The pixel pointers died with their bitmaps; clearing the context also makes ready() false.
    context = DrawingContext{};
}

}  // namespace kelvarion::frame
