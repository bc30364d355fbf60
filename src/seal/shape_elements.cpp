#include "seal/shape_elements.h"

#include "base/numeric.h"

namespace kelvarion::seal {

using namespace gdi;

std::vector<std::u16string_view> characters(std::u16string_view text) {
    std::vector<std::u16string_view> result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        result.push_back(text.substr(i, pair ? 2 : 1));
        if (pair) ++i;
    }
    return result;
}

bool drawTextLine(const SealGeometry& g, std::u16string_view text, int32_t charWidth,
                  int32_t charHeight, FontWeight weight, int32_t x, int32_t top) {
    if (text.empty()) return true;
    if (!selectFont(g, static_cast<uint32_t>(charWidth), static_cast<uint32_t>(charHeight), 0.0, weight)) {
        return false;
    }
    gdi::TextOutW(g.dc, x, top, text.data(), static_cast<int>(text.size()));
    return true;
}

bool drawTextColumn(const SealGeometry& g, std::u16string_view text, int32_t charWidth,
                    int32_t charHeight, int32_t x, int32_t top) {
    if (!selectFont(g, static_cast<uint32_t>(charWidth), static_cast<uint32_t>(charHeight), 0.0, FontWeight::Bold)) {
        return false;
    }
    const std::vector<std::u16string_view> each = characters(text);
    for (std::size_t k = 0; k < each.size(); ++k) {
        gdi::TextOutW(g.dc, x, wrapAdd(top, wrapMul(static_cast<int32_t>(k), charHeight)), each[k].data(),
                      static_cast<int>(each[k].size()));
    }
    return true;
}

bool drawCentreBox(const SealGeometry& g, int32_t cx, int32_t centreY) {
    if (g.parameters->barWidth == 0.0) return true;
    if (!selectPen(g, static_cast<uint32_t>(g.barPenWidth))) return false;
    const int32_t halfWidth = half(g.barWidth);
    const int32_t halfHeight = half(g.barHeight);
    const int32_t halfPen = half(g.barPenWidth);
    gdi::Rectangle(g.dc, wrapAdd(wrapSub(cx, halfWidth), halfPen), wrapAdd(wrapSub(centreY, halfHeight), halfPen),
              wrapSub(wrapAdd(cx, halfWidth), halfPen), wrapSub(wrapAdd(centreY, halfHeight), halfPen));
    return true;
}

}  // namespace kelvarion::seal
