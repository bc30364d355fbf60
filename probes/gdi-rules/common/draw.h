// Draws a case with the GDI names in scope (see cases.h) and returns the
// canvas as PBM rows (top row first, 1 = black).
#pragma once

#include <cstring>

#include "cases.h"

namespace probe {

// Replays a case's operations through GDI into a 1-bit DIB, then repacks the DIB's memory as PBM
// rows. render owns the memory DC and the bitmap and calls drawOp for the operations in list
// order, so later ones paint over earlier ones. drawOp selects a new pen or font for each
// operation and puts the old object back before deleting it. writePbm needs the same case that
// produced the rows, because the header's size comes from the case and not from the data.
template <typename Extra>
void drawOp(HDC dc, const Op& op, Extra&& extra) {
    switch (op.kind) {
        case Op::Ellipse:
        case Op::Rectangle:
        case Op::Line: {
            const HPEN pen = CreatePen(PS_SOLID, op.pen, RGB(0, 0, 0));
            const HGDIOBJ old = SelectObject(dc, KV_OBJ(pen));
            // Ellipse and Rectangle also fill their inside with the DC's brush, white by default,
            // so a figure hides earlier ink under it.
            if (op.kind == Op::Ellipse) {
                Ellipse(dc, op.x1, op.y1, op.x2, op.y2);
            } else if (op.kind == Op::Rectangle) {
                Rectangle(dc, op.x1, op.y1, op.x2, op.y2);
            } else {
                MoveToEx(dc, op.x1, op.y1, nullptr);
                LineTo(dc, op.x2, op.y2);
            }
            SelectObject(dc, old);
            DeleteObject(KV_OBJ(pen));
            break;
        }
        case Op::Text: {
            // The escapement is passed a second time as the orientation, so the glyphs turn
            // together with the baseline.
            const HFONT font = CreateFontW(op.height, op.width, op.escapement, op.escapement,
                                           op.weight, 0, 0, 0, 134, 0, 0, 0, 0, KV_FACE(op.face.c_str()));
            const HGDIOBJ old = SelectObject(dc, KV_OBJ(font));
            SetTextAlign(dc, op.align);
            // An opaque background would paint white text cells over ink already drawn.
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(0, 0, 0));
            TextOutW(dc, op.x1, op.y1, KV_FACE(op.text.c_str()), static_cast<int>(op.text.size()));
            extra(dc, op);
            SelectObject(dc, old);
            DeleteObject(KV_OBJ(font));
            break;
        }
    }
}

// A white 1-bit canvas of the case's size in a memory DC, as the library
// makes it; `extra` runs after each text operation with the font selected.
template <typename Extra>
std::vector<uint8_t> render(HDC screen, const Case& c, Extra&& extra) {
    // BITMAPINFO declares room for one colour, but a 1-bit DIB reads two, so both are laid out
    // directly behind the header.
    struct Info {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = c.width;
    // A positive height makes the DIB bottom-up, hence the row flip in the copy below.
    info.header.biHeight = c.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.colours[0] = RGBQUAD{0, 0, 0, 0};
    info.colours[1] = RGBQUAD{255, 255, 255, 0};
    const HDC dc = CreateCompatibleDC(screen);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), 0, &bits, nullptr, 0);
    std::vector<uint8_t> out;
    if (dc == nullptr || bitmap == nullptr || bits == nullptr) return out;
    const HGDIOBJ old = SelectObject(dc, KV_OBJ(bitmap));
    const RECT whole{0, 0, c.width, c.height};
    FillRect(dc, &whole, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (const Op& op : c.ops) {
        drawOp(dc, op, extra);
    }
    // DIB rows are padded to 4 bytes, PBM rows only to whole bytes: a width of 100 gives a stride
    // of 16 but 13 bytes per row.
    const std::size_t stride = ((static_cast<std::size_t>(c.width) + 31) / 32) * 4;
    const std::size_t rowBytes = (static_cast<std::size_t>(c.width) + 7) / 8;
    out.resize(rowBytes * c.height);
    const auto* src = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < c.height; ++y) {
        const uint8_t* row = src + stride * (c.height - 1 - y);
        // Palette index 0 is black here while PBM has 1 for black, so each byte is inverted.
        for (std::size_t i = 0; i < rowBytes; ++i) out[y * rowBytes + i] = static_cast<uint8_t>(~row[i]);
        // The inversion also touches the padding bits; at width 100 the mask is 0xF0, which keeps
        // the last four pixels and clears the rest.
        if (c.width % 8) out[y * rowBytes + rowBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - c.width % 8));
    }
    SelectObject(dc, old);
    DeleteObject(KV_OBJ(bitmap));
    DeleteDC(dc);
    return out;
}

inline bool writePbm(const std::string& path, const Case& c, const std::vector<uint8_t>& rows) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P4\n%d %d\n", c.width, c.height);
    const bool ok = std::fwrite(rows.data(), 1, rows.size(), f) == rows.size();
    // fclose comes first so that the file is closed even after a short write, and a failed final
    // flush also returns false.
    return std::fclose(f) == 0 && ok;
}

}  // namespace probe
