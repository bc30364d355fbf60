/*
 * Records a seal or a signature by running the ordinary drawing code on a vector DC of twice the
 * image's size, then copying the DC's record into a VectorSeal with the image size, dpi and
 * colour. VectorCanvas owns the DC and releases it on every return path. The result is built in a
 * local and moved out at the end, so a false return leaves the caller's seal unchanged.
 */
#include "document/vector_seal.h"

#include <limits>

#include "base/numeric.h"
#include "drawing/recording.h"
#include "ink/ink_canvas.h"
#include "seal/render_seal.h"

namespace kelvarion::document {
namespace {

using namespace gdi;

// A vector DC that is freed with everything selected into it.
class VectorCanvas {
public:
    VectorCanvas(int32_t width, int32_t height) : dc_(gdi::CreateVectorDC(width, height)) {}
    ~VectorCanvas() {
        if (dc_ == nullptr) return;
        // The last pen and font the drawing selected are the canvas's to free.
        for (const int stock : {BLACK_PEN, SYSTEM_FONT}) {
            // An object has to be out of the DC before it is deleted, so the stock one takes its
            // place first. If the stock object was already selected, it comes back as the last one
            // and is not deleted.
            const HGDIOBJ stockObject = gdi::GetStockObject(stock);
            const HGDIOBJ last = gdi::SelectObject(dc_, stockObject);
            if (last != nullptr && last != stockObject) gdi::DeleteObject(last);
        }
        gdi::DeleteDC(dc_);
    }
    VectorCanvas(const VectorCanvas&) = delete;
    VectorCanvas& operator=(const VectorCanvas&) = delete;

    HDC dc() const { return dc_; }
    bool keep(VectorSeal& out) const {
        const vector::Record* record = gdi::GetVectorRecord(dc_);
        if (record == nullptr) return false;
        // Copied, so that the result does not depend on the DC, which is deleted with the canvas.
        out.record = *record;
        return true;
    }

private:
    HDC dc_;
};

}  // namespace

bool recordSeal(HDC emblemDc, const seal::EmblemList& emblems, int32_t shape,
                const parameters::SealParameters& parameters, VectorSeal& out,
                const parameters::SealExtension* extension) {
    seal::SealGeometry geometry = seal::convertGeometry(parameters, nullptr, extension);
    const int32_t width = half(geometry.canvasWidth);
    const int32_t height = half(geometry.canvasHeight);
    // The sizes renderSeal's image takes.
    if (width <= 0 || height <= 0 || width > INT32_MAX / 2 || height > INT32_MAX / 2) return false;
    VectorCanvas canvas(geometry.canvasWidth, geometry.canvasHeight);
    if (canvas.dc() == nullptr) return false;
    // The DC can be set only now, because its size comes from the geometry converted above.
    geometry.dc = canvas.dc();
    geometry.emblemDc = emblemDc;
    geometry.emblems = &emblems;
    if (!seal::drawSeal(geometry, shape)) return false;
    VectorSeal result;
    if (!canvas.keep(result)) return false;
    result.imageWidth = width;
    result.imageHeight = height;
    result.dpi = parameters.dpi;
    result.colour = parameters.colour;
    out = std::move(result);
    return true;
}

bool recordSignature(int32_t width, int32_t height, uint32_t colour, uint32_t dpi,
                     std::span<const SignatureSegment> segments, VectorSeal& out) {
    // The bound keeps the doubling below within int32_t: 1073741823 * 2 = 2147483646. A dpi of 0
    // would make the millimetre and point sizes divide by zero.
    if (width <= 0 || height <= 0 || width > INT32_MAX / 2 || height > INT32_MAX / 2 || dpi == 0) return false;
    VectorCanvas canvas(2 * width, 2 * height);
    if (canvas.dc() == nullptr) return false;
    const RECT whole{0, 0, 2 * width, 2 * height};
    // The canvas starts as white paper over its whole area, before any segment is drawn.
    gdi::FillRect(canvas.dc(), &whole, reinterpret_cast<HBRUSH>(gdi::GetStockObject(WHITE_BRUSH)));
    // Each segment as AddLine draws it on the canvas of twice the size.
    int64_t selected = -1;
    for (const SignatureSegment& s : segments) handwriting::drawSegment(canvas.dc(), s, selected);
    VectorSeal result;
    if (!canvas.keep(result)) return false;
    result.imageWidth = width;
    result.imageHeight = height;
    result.dpi = dpi;
    result.colour = colour;
    out = std::move(result);
    return true;
}

}  // namespace kelvarion::document
