// Glyph outlines from GDI: the text drawn into a path on a memory DC of its
// own, sixteen times larger so that the path's integer points keep
// sixteenths of a pixel, and scaled back.
#include "windows/windows_gdi.h"

namespace kelvarion::windows {
namespace {

// A path coordinate of 37 comes back as 37 / 16 = 2.3125 pixels.
constexpr int kScale = 16;

}  // namespace

bool TextOutlines(const LOGFONTW& font, UINT align, int x, int y, const char16_t* string, int count,
                  TextOutline& out) {
    // Reset before the first early return, so a false result leaves both vectors empty and the
    // cell zeroed.
    out.glyphs.clear();
    out.evenOdd.clear();
    for (PathPoint& p : out.cell) p = {};
    if (string == nullptr || count <= 0) return false;
    const HDC dc = ::CreateCompatibleDC(nullptr);
    if (dc == nullptr) return false;
    LOGFONTW large = font;
    large.lfHeight *= kScale;
    // A width of 0 stays 0, so GDI still chooses the width that suits the height.
    large.lfWidth *= kScale;
    const HFONT handle = ::CreateFontIndirectW(&large);
    bool drawn = false;
    if (handle != nullptr) {
        const HGDIOBJ previous = ::SelectObject(dc, handle);
        ::SetTextAlign(dc, align);
        ::SetBkMode(dc, TRANSPARENT);
        if (::BeginPath(dc) && ::TextOutW(dc, x * kScale, y * kScale, reinterpret_cast<const wchar_t*>(string), count) &&
            ::EndPath(dc)) {
            // With a size of 0, GetPath only returns the number of points, which sizes both
            // arrays; -1 means failure.
            const int n = ::GetPath(dc, nullptr, nullptr, 0);
            if (n > 0) {
                std::vector<POINT> points(static_cast<std::size_t>(n));
                std::vector<BYTE> types(static_cast<std::size_t>(n));
                if (::GetPath(dc, points.data(), types.data(), n) == n) {
                    Path path;
                    auto at = [&](int i) {
                        return PathPoint{static_cast<double>(points[i].x) / kScale,
                                         static_cast<double>(points[i].y) / kScale};
                    };
                    for (int i = 0; i < n; ++i) {
                        // The close flag is combined with the line or curve type, so it is masked
                        // off here and tested separately below.
                        const BYTE type = types[i] & ~PT_CLOSEFIGURE;
                        if (type == PT_MOVETO) {
                            path.moveTo(at(i));
                        } else if (type == PT_LINETO) {
                            path.lineTo(at(i));
                        } else if (type == PT_BEZIERTO && i + 2 < n) {
                            path.cubicTo(at(i), at(i + 1), at(i + 2));
                            // A curve takes three entries: from i = 4 it uses 4, 5 and 6. Stopping
                            // at 6 lets the test below read the close flag on the curve's end
                            // point, and the loop then moves on to 7.
                            i += 2;
                        }
                        if (types[i] & PT_CLOSEFIGURE) path.close();
                    }
                    if (!path.empty()) {
                        out.glyphs.push_back(std::move(path));
                        // One entry per path keeps the two vectors in step; 0 selects the nonzero
                        // rule.
                        out.evenOdd.push_back(0);
                        drawn = true;
                    }
                }
            }
        }
        ::SelectObject(dc, previous);
        ::DeleteObject(handle);
    }
    ::DeleteDC(dc);
    return drawn;
}

}  // namespace kelvarion::windows
