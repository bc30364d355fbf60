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

}  // namespace kelvarion::store
