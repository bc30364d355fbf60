// LoadFromTemplate: hands a stored seal back by name, field by field.
#include <cstring>

#include "kelvarion.h"
#include "store/template_store.h"
#include "store/templates.h"

namespace kelvarion::store {

int32_t loadFromTemplate(const char* name, int32_t* shape, const seal::SealOutputs& outputs) {
    if (name == nullptr || shape == nullptr || !outputs.complete()) return 0;
    std::optional<TemplateStore> store = TemplateStore::open(TemplateStore::Mode::Read);
    if (!store || store->findTemplateRecord(name) != Lookup::Found) return 0;
    // The whole record is read before anything is handed out, so a record
    // cut short by the end of the store writes no output at all.
    TemplateRecord record;
    if (store->read(&record, sizeof record) != static_cast<int64_t>(sizeof record)) return 0;
    store->close();
    seal::writeSealOutputs(record.parameters, outputs);
    *shape = record.shape;
    return 1;
}

}  // namespace kelvarion::store

extern "C" KELVARION_API int32_t LoadFromTemplate(
    int32_t* shape, const char* name, char* face, char* text1, char* text2, char* text3,
    double* width, double* height, double* borderWidth, double* text1CharWidth,
    double* text1CharHeight, double* text1Offset, double* text1ArcAngle, double* innerBorderGap,
    double* emblemSize, double* barWidth, double* barPenWidth, double* barHeight,
    double* barOffset, double* text2CharWidth, double* text2CharHeight, double* text2Offset,
    double* text3CharWidth, double* text3CharHeight, double* text3Offset, double* text3ArcAngle,
    uint32_t* emblemNumber, uint32_t* colour, uint32_t* dpi) {
    try {
        const kelvarion::seal::SealOutputs outputs{
            face,
            text1,
            text2,
            text3,
            {width, height, borderWidth, text1CharWidth, text1CharHeight, text1Offset,
             text1ArcAngle, innerBorderGap, emblemSize, barWidth, barPenWidth, barHeight,
             barOffset, text2CharWidth, text2CharHeight, text2Offset, text3CharWidth,
             text3CharHeight, text3Offset, text3ArcAngle},
            emblemNumber,
            colour,
            dpi};
        return kelvarion::store::loadFromTemplate(name, shape, outputs);
    } catch (...) {
        return 0;
    }
}
