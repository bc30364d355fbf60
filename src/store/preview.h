// The 64 x 64 preview kept in each template record: an ink image reduced by
// area-weighted means (or centred unscaled when it fits), in double
// precision, so that the same image always gives the same bytes.
#pragma once

#include <array>
#include <cstdint>

#include "store/template_record.h"

namespace kelvarion::store {

// The source indices one preview column or row covers: `first` with weight
// `firstWeight`, every index strictly between with weight 1, and `last`
// with weight `lastWeight`. Indices may lie outside the image; those pixels
// count as no ink.
struct PreviewSpan {
    int64_t first;
    double firstWeight;
    int64_t last;
    double lastWeight;
};

using SpanTable = std::array<PreviewSpan, kPreviewSide>;

struct SpanTables {
    SpanTable columns;
    SpanTable rows;
};

// Images of at most 64 x 64 get one-pixel spans around a centred picture
// (any odd margin pixel on the high side); larger ones one scale factor for
// both directions, filling the square along the longer side and centred
// along the shorter one.
SpanTables buildSpanTables(uint32_t width, uint32_t height);

using Preview = std::array<uint8_t, kPreviewSize>;

// The preview of an 8-bit bottom-up image with rows padded to 4 bytes;
// preview row 0 corresponds to the image's first row in memory. `pixels`
// is not read when the image is empty.
Preview computePreview(const uint8_t* pixels, uint32_t width, uint32_t height);

}  // namespace kelvarion::store
