// A canvas of the Linux drawing backend for tests and benchmarks of the
// backend itself: a memory DC holding a DIB section of the given size and
// depth (1-bit: {black, white}; 8-bit: black, white, kCanvasRed, then a
// grey ramp), white unless asked otherwise, with the pen and font it draws
// with owned by the canvas.
//
//     test::StandinCanvas canvas(944, 944, 1);
//     canvas.usePen(24);
//     standin::Ellipse(canvas.dc(), 12, 12, 932, 932);
#pragma once

#include <cstdint>

#include "standin/objects.h"
#include "standin/raster/span_writer.h"
#include "standin/standin_gdi.h"

namespace kelvarion::test {

inline constexpr gdi::COLORREF kCanvasRed = gdi::RGB(200, 30, 40);

// A DIB section's description with room for 256 colours.
struct StandinDib {
    gdi::BITMAPINFOHEADER bmiHeader;
    gdi::RGBQUAD bmiColors[256];

    const gdi::BITMAPINFO* info() const { return reinterpret_cast<const gdi::BITMAPINFO*>(this); }
};

// An uncompressed description of that size and depth, every colour 0.
inline StandinDib standinDib(int32_t width, int32_t height, uint16_t bitCount) {
    StandinDib dib{};
    dib.bmiHeader = {sizeof(gdi::BITMAPINFOHEADER), width, height, 1, bitCount, gdi::BI_RGB, 0, 0, 0, 0, 0};
    return dib;
}

class StandinCanvas {
public:
    enum class Paper { White, Zero };  // zeroed memory is black at every depth here

    StandinCanvas(int width, int height, int bitCount, Paper paper = Paper::White)
        : width_(width), height_(height) {
        using namespace standin;
        dc_ = CreateCompatibleDC(nullptr);
        StandinDib dib = standinDib(width, height, static_cast<uint16_t>(bitCount));
        dib.bmiColors[1] = {255, 255, 255, 0};
        if (bitCount == 8) {
            dib.bmiColors[2] = {GetBValue(kCanvasRed), GetGValue(kCanvasRed), GetRValue(kCanvasRed), 0};
            for (int i = 3; i < 256; ++i) {
                const auto v = static_cast<uint8_t>(i);
                dib.bmiColors[i] = {v, v, v, 0};
            }
        }
        void* pixels = nullptr;
        bitmap_ = CreateDIBSection(dc_, dib.info(), DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits_ = static_cast<const uint8_t*>(pixels);
        oldBitmap_ = SelectObject(dc_, asObject(bitmap_));
        oldPen_ = GetCurrentObject(dc_, OBJ_PEN);
        oldFont_ = GetCurrentObject(dc_, OBJ_FONT);
        if (paper == Paper::White) clear(RGB(255, 255, 255));
        SetTextAlign(dc_, TA_CENTER | TA_TOP);
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, RGB(0, 0, 0));
    }
    ~StandinCanvas() {
        using namespace standin;
        SelectObject(dc_, oldPen_);
        if (pen_ != nullptr) DeleteObject(asObject(pen_));
        SelectObject(dc_, oldFont_);
        if (font_ != nullptr) DeleteObject(asObject(font_));
        SelectObject(dc_, oldBitmap_);
        DeleteObject(asObject(bitmap_));
        DeleteDC(dc_);
    }
    StandinCanvas(const StandinCanvas&) = delete;
    StandinCanvas& operator=(const StandinCanvas&) = delete;

    HDC dc() const { return dc_; }
    const uint8_t* bits() const { return bits_; }
    bool ready() const { return dc_ != nullptr && bitmap_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    standin::Bitmap& bitmap() const { return *standin::findBitmap(bitmap_); }

    // Selects a solid pen, which the canvas then owns.
    bool usePen(int width, gdi::COLORREF colour = 0) {
        using namespace standin;
        const HPEN pen = CreatePen(PS_SOLID, width, colour);
        if (pen == nullptr) return false;
        SelectObject(dc_, asObject(pen));
        if (pen_ != nullptr) DeleteObject(asObject(pen_));
        pen_ = pen;
        return true;
    }

    // Selects a GB2312 font of that description, which the canvas then owns.
    bool useFont(const char16_t* face, int height, int width = 0, int escapement = 0,
                 int weight = gdi::FW_NORMAL) {
        using namespace standin;
        const HFONT font = CreateFontW(height, width, escapement, escapement, weight, 0, 0, 0,
                                       GB2312_CHARSET, 0, 0, 0, 0, face);
        if (font == nullptr) return false;
        SelectObject(dc_, asObject(font));
        if (font_ != nullptr) DeleteObject(asObject(font_));
        font_ = font;
        return true;
    }

    // Paints every pixel in one colour.
    void clear(gdi::COLORREF colour) {
        if (!ready()) return;
        const standin::SpanWriter writer(bitmap(), colour);
        for (int y = 0; y < height_; ++y) writer.fillRow(y, 0, width_);
    }

    gdi::COLORREF at(int x, int y) const { return standin::GetPixel(dc_, x, y); }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    gdi::HGDIOBJ oldBitmap_ = nullptr;
    gdi::HGDIOBJ oldPen_ = nullptr;
    gdi::HGDIOBJ oldFont_ = nullptr;
    gdi::HPEN pen_ = nullptr;
    gdi::HFONT font_ = nullptr;
    const uint8_t* bits_ = nullptr;
};

}  // namespace kelvarion::test
