// SaveToTemplate: stores a seal's shape, parameters and preview under a name.
#include <cstring>

#include "frame/store_path.h"
#include "kelvarion.h"
#include "store/preview.h"
#include "store/template_store.h"
#include "store/templates.h"

namespace kelvarion::store {

int32_t saveToTemplate(int32_t shape, const char* name, const seal::SealArguments& arguments,
                       const uint8_t* pixels, uint32_t width, uint32_t height) {
    // The name field holds 255 bytes and a terminator.
    if (name == nullptr || ::strnlen(name, kNameFieldSize) == kNameFieldSize) return 0;
    if (pixels == nullptr && width != 0 && height != 0) return 0;

    // Everything is built before the store is touched, so the lock is held
    // only for the lookup and the one write.
    TemplateRecord record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.name, name, std::strlen(name));
    record.shape = shape;
    record.parameters = seal::buildSealParameters(arguments);
    const Preview preview = computePreview(pixels, width, height);
    std::memcpy(record.preview, preview.data(), preview.size());

    std::optional<TemplateStore> store = TemplateStore::open(TemplateStore::Mode::Update);
    if (!store) return 0;
    // Found or not, the position is where the record belongs: the start of
    // the record with this name, or where a new one is appended.
    if (store->findTemplateRecord(name) == Lookup::Failed) return 0;
    if (!store->writeRecord(record)) return 0;
    if (store->created()) syncDirectory(frame::storeDirectory());
    return store->close() ? 1 : 0;
}

}  // namespace kelvarion::store

extern "C" KELVARION_API int32_t SaveToTemplate(
    int32_t shape, const char* name, const char* face, const char* text1, const char* text2,
    const char* text3, double width, double height, double borderWidth, double text1CharWidth,
    double text1CharHeight, double text1Offset, double text1ArcAngle, double innerBorderGap,
    double emblemSize, double barWidth, double barPenWidth, double barHeight, double barOffset,
    double text2CharWidth, double text2CharHeight, double text2Offset, double text3CharWidth,
    double text3CharHeight, double text3Offset, double text3ArcAngle, uint32_t emblemNumber,
    uint32_t colour, uint32_t dpi, const uint8_t* pixels, uint32_t imageWidth,
    uint32_t imageHeight) {
    try {
        kelvarion::seal::SealArguments arguments;
        arguments.face = face;
        arguments.text1 = text1;
        arguments.text2 = text2;
        arguments.text3 = text3;
        arguments.measurements = {width,          height,         borderWidth,   text1CharWidth,
                                  text1CharHeight, text1Offset,   text1ArcAngle, innerBorderGap,
                                  emblemSize,     barWidth,       barPenWidth,   barHeight,
                                  barOffset,      text2CharWidth, text2CharHeight, text2Offset,
                                  text3CharWidth, text3CharHeight, text3Offset,  text3ArcAngle};
        arguments.emblemNumber = emblemNumber;
        arguments.colour = colour;
        arguments.dpi = dpi;
        return kelvarion::store::saveToTemplate(shape, name, arguments, pixels, imageWidth,
                                                imageHeight);
    } catch (...) {
        return 0;
    }
}
