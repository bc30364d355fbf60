// A stored template's name and its preview painted into a DC.
#include <cstring>

#include "drawing/gdi.h"
#include "ink/ink_canvas.h"
#include "store/template_store.h"
#include "store/templates.h"

namespace kelvarion::store {

using namespace gdi;

int32_t getPreview(const char* storePath, int32_t index, char* name, HDC dc) {
    // A DC the drawing layer does not know (null, say, from a host that only
    // lists the names) is painted nothing: SetPixelV refuses it, as GDI
    // does, and the record is still read and named.
    if (name == nullptr || index < 0) return 0;
    const int64_t offset = static_cast<int64_t>(index) * static_cast<int64_t>(kRecordSize);
    if (offset > kMaxStoreSize) return 0;

    std::optional<TemplateStore> store = TemplateStore::open(storePath, TemplateStore::Mode::Read);
    if (!store) return 0;
    store->setPosition(offset);
    // Past the end, or a record cut short: nothing is handed out.
    TemplateRecord record;
    if (store->read(&record, sizeof record) != static_cast<int64_t>(sizeof record)) return 0;
    store->close();

    std::memcpy(name, record.name, sizeof record.name);
    const uint32_t colour = record.parameters.colour;
    for (std::size_t i = 0; i < kPreviewSide; ++i) {
        for (std::size_t j = 0; j < kPreviewSide; ++j) {
            const gdi::RGBQUAD tint = ink::tintedColour(colour, record.preview[i * kPreviewSide + j]);
            // The first stored row is the bottom of the picture.
            gdi::SetPixelV(dc, static_cast<int>(j), static_cast<int>(kPreviewSide - 1 - i),
                           RGB(tint.rgbRed, tint.rgbGreen, tint.rgbBlue));
        }
    }
    return 1;
}

}  // namespace kelvarion::store
