/*
 * Sets up and tears down the three memory DCs that drawing goes through. Creation first makes
 * every DC and object, any of which may fail, and only then selects the objects, keeping what each
 * selection pushes out. Teardown selects those kept objects back, which frees the current ones for
 * deletion, and deletes the DCs last. The context record is all that links the two functions, and
 * emptying it marks that nothing is held.
 */
#include "ink/drawing_context.h"

#include <initializer_list>

namespace kelvarion::ink {

using namespace gdi;

bool createDrawingContext(DrawingContext& context) {
    // This overwrites the handles without releasing them, so a context that is still ready must go
    // through freeDrawingContext first.
    context = DrawingContext{};
    HGDIOBJ created[4] = {};  // in creation order
    int createdCount = 0;
    // Runs only before anything is selected, so the objects can be deleted directly. If the font
    // fails, for example, createdCount is 2 and just the output placeholder and the pen go.
    auto fail = [&] {
        for (int i = 0; i < createdCount; ++i) gdi::DeleteObject(created[i]);
        if (context.emblemDc != nullptr) gdi::DeleteDC(context.emblemDc);
        if (context.canvasDc != nullptr) gdi::DeleteDC(context.canvasDc);
        if (context.outputDc != nullptr) gdi::DeleteDC(context.outputDc);
        context = DrawingContext{};
        return false;
    };

    const HWND desktop = gdi::GetDesktopWindow();
    const HDC screen = gdi::GetWindowDC(desktop);
    context.outputDc = gdi::CreateCompatibleDC(screen);
    // The window DC serves only as the model for outputDc, so it is given back at once, before the
    // null check, on both paths.
    gdi::ReleaseDC(desktop, screen);
    if (context.outputDc == nullptr) return fail();
    context.canvasDc = gdi::CreateCompatibleDC(context.outputDc);
    if (context.canvasDc == nullptr) return fail();
    context.emblemDc = gdi::CreateCompatibleDC(context.outputDc);
    if (context.emblemDc == nullptr) return fail();

    // Both placeholders: 1 x 1, 32 bits, one colour entry of zeros.
    const DibDescription info = dibDescription(1, 1, 32);
    void* outputBits = nullptr;
    const HBITMAP outputPlaceholder = gdi::CreateDIBSection(
        context.outputDc, asBitmapInfo(info), DIB_RGB_COLORS, &outputBits, nullptr, 0);
    if (outputPlaceholder == nullptr) return fail();
    created[createdCount++] = asObject(outputPlaceholder);

    const HPEN pen = gdi::CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    if (pen == nullptr) return fail();
    created[createdCount++] = asObject(pen);

    const HFONT font = gdi::CreateFontW(4, 2, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0,
                                        u"宋体");
    if (font == nullptr) return fail();
    created[createdCount++] = asObject(font);

    void* canvasBits = nullptr;
    const HBITMAP canvasPlaceholder = gdi::CreateDIBSection(
        context.canvasDc, asBitmapInfo(info), DIB_RGB_COLORS, &canvasBits, nullptr, 0);
    if (canvasPlaceholder == nullptr) return fail();
    created[createdCount++] = asObject(canvasPlaceholder);

    // Nothing from here on returns failure, so fail never has to deselect anything.
    context.savedOutputBitmap = gdi::SelectObject(context.outputDc, asObject(outputPlaceholder));
    context.savedOutputPen = gdi::SelectObject(context.outputDc, asObject(pen));
    context.savedOutputFont = gdi::SelectObject(context.outputDc, asObject(font));
    context.savedCanvasBitmap = gdi::SelectObject(context.canvasDc, asObject(canvasPlaceholder));
    context.outputBits = static_cast<uint8_t*>(outputBits);
    context.canvasBits = static_cast<uint8_t*>(canvasBits);
    return true;
}

void freeDrawingContext(DrawingContext& context) {
    // A second call, or one after a failed creation, ends here without touching GDI.
    if (!context.ready()) {
        context = DrawingContext{};
        return;
    }
    // SelectObject returns the object it displaces. GDI does not delete a bitmap, pen or font
    // properly while a DC holds it, hence select first, delete second.
    gdi::DeleteObject(gdi::SelectObject(context.outputDc, context.savedOutputFont));
    gdi::DeleteObject(gdi::SelectObject(context.outputDc, context.savedOutputPen));
    // What comes out is whichever bitmap is selected now, the placeholder or a later image.
    gdi::DeleteObject(gdi::SelectObject(context.outputDc, context.savedOutputBitmap));
    gdi::DeleteObject(gdi::SelectObject(context.canvasDc, context.savedCanvasBitmap));
    // The last pen and font the renderer selected into canvasDc are freed as
    // well, so that freeing the context leaves none of its objects behind;
    // the stock objects that were there before any was selected stay.
    for (const int stock : {BLACK_PEN, SYSTEM_FONT}) {
        const HGDIOBJ stockObject = gdi::GetStockObject(stock);
        const HGDIOBJ last = gdi::SelectObject(context.canvasDc, stockObject);
        if (last != stockObject) gdi::DeleteObject(last);
    }
    gdi::DeleteDC(context.emblemDc);
    gdi::DeleteDC(context.canvasDc);
    gdi::DeleteDC(context.outputDc);
    context = DrawingContext{};
}

}  // namespace kelvarion::ink
