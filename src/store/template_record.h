// One record of the template store: a seal's name, shape code, parameter
// block and 64 x 64 preview, 6132 bytes at a fixed offset of the store file.
// The layout is written down here once and used by every reader and writer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "parameters/seal_parameters.h"

namespace kelvarion::store {

inline constexpr std::size_t kNameFieldSize = 256;  // at most 255 name bytes and a zero
inline constexpr std::size_t kPreviewSide = 64;
inline constexpr std::size_t kPreviewSize = kPreviewSide * kPreviewSide;

#pragma pack(push, 1)
struct TemplateRecord {
    // The host's name bytes, unconverted, then zeros.
    char name[kNameFieldSize];
    // The seal's shape code, stored unchanged.
    int32_t shape;
    // The block exactly as MakeSeal builds it.
    parameters::SealParameters parameters;
    // 64 rows of 64 ink levels, the bottom row of the picture first.
    uint8_t preview[kPreviewSize];
};
#pragma pack(pop)

static_assert(sizeof(TemplateRecord) == 6132);
static_assert(offsetof(TemplateRecord, name) == 0);
static_assert(offsetof(TemplateRecord, shape) == 256);
static_assert(offsetof(TemplateRecord, parameters) == 260);
static_assert(offsetof(TemplateRecord, preview) == 2036);
// The record is read and written as raw bytes; the store is little-endian.
static_assert(std::endian::native == std::endian::little);

inline constexpr std::size_t kRecordSize = sizeof(TemplateRecord);

// Whether the bytes of a record are one that a writer of the format makes:
// a name of at most 255 bytes ended by a zero, and a parameter block whose
// four texts each end in a zero unit with only zero units after it (every
// writer converts them into fields it has zeroed) and whose reserved bytes
// are zero. Nothing else of a record is fixed (any shape code, any doubles,
// any preview), and the bytes after the name's zero are not looked at, as
// readers ignore them. A file of some other kind put at a store's path
// fails this on its first record.
inline bool isTemplateRecord(const TemplateRecord& record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    const auto zero = [&](std::size_t offset, std::size_t size) {
        for (std::size_t k = 0; k < size; ++k) {
            if (bytes[offset + k] != 0) return false;
        }
        return true;
    };
    // `units` units of `unitSize` bytes at `offset`: the first zero unit,
    // `units` when there is none.
    const auto end = [&](std::size_t offset, std::size_t units, std::size_t unitSize) {
        std::size_t k = 0;
        while (k < units && !zero(offset + k * unitSize, unitSize)) ++k;
        return k;
    };
    const auto text = [&](std::size_t field, std::size_t units) {
        const std::size_t offset = offsetof(TemplateRecord, parameters) + field;
        const std::size_t k = end(offset, units, 2);
        return k < units && zero(offset + 2 * k, 2 * (units - k));
    };
    using parameters::SealParameters;
    return end(offsetof(TemplateRecord, name), kNameFieldSize, 1) < kNameFieldSize &&
           text(offsetof(SealParameters, fontFace), parameters::kFaceCapacity) &&
           text(offsetof(SealParameters, text1), parameters::kTextCapacity) &&
           text(offsetof(SealParameters, text2), parameters::kTextCapacity) &&
           text(offsetof(SealParameters, text3), parameters::kTextCapacity) &&
           zero(offsetof(TemplateRecord, parameters) + offsetof(SealParameters, reserved), sizeof record.parameters.reserved);
}

}  // namespace kelvarion::store
