// PNG and JPEG images as stamping reads and writes them: any kind of PNG
// (libpng) or greyscale or RGB JPEG (libjpeg) becomes 8-bit RGBA held
// whole, its size checked from its header before anything is allocated;
// written back in the input's kind with its resolution, a PNG by the
// library's encoder (the job's), a JPEG by libjpeg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "document/stamp_job.h"
#include "document/stamping/document_files.h"

namespace kelvarion::document {

// The largest image stamping holds: 1 GiB as RGBA.
inline constexpr uint64_t kMaxRasterBytes = uint64_t{1} << 30;

enum class RasterKind { Png, Jpeg };

struct Raster {
    int32_t width = 0;
    int32_t height = 0;
    // Top row first. Not filled when allocated: the decoders write every
    // pixel, and a file whose data ends early fails having touched only
    // the rows it reached, however large an image its header declares.
    std::unique_ptr<uint8_t[]> rgba;
    double dpi = 0;  // 0: the file records none

    void allocate() { rgba = std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(width) * height * 4); }
    uint8_t* row(int32_t y) { return rgba.get() + static_cast<std::size_t>(y) * width * 4; }
    const uint8_t* row(int32_t y) const { return rgba.get() + static_cast<std::size_t>(y) * width * 4; }
};

// StampError (bad document, size limit) for an image that cannot be read;
// a warning of the decoder becomes a notice of `outcome`.
Raster readRaster(RasterKind kind, const InputDocument& input, StampOutcome& outcome);

// Writes the image in `kind` with `dpi` recorded; StampError when it cannot.
void writeRaster(RasterKind kind, const Raster& raster, uint32_t dpi, StampJob& job, OutputDocument& out);

}  // namespace kelvarion::document
