// Seals and signatures as vector documents: the drawing recorded on a
// vector DC (drawing/recording.h) and written as SVG text or as a one-page
// PDF, in the seal colour, at the seal's size in millimetres.
//
// The record keeps the canvas's painting order: ink (black on the canvas)
// and paper (white, which erases the ink under it: a figure's inside, the
// centre box, an emblem's white pixels). Both writers paint it in that
// order into something that is then laid over the page as ink:
//   - SVG: a luminance mask (ink white, paper black) over a rectangle of the
//     seal colour, blended as multiply, so the file is the seal colour with
//     the ink as its opacity, like the command's PNG;
//   - PDF: an isolated transparency group (ink in the seal colour, paper
//     white), a form XObject named /Seal, painted with multiply blending,
//     under which white changes nothing and text shows through.
//
//     document::VectorSeal seal;
//     if (document::recordSeal(context.emblemDc, emblems, 1, block, seal)) {
//         const std::string svg = document::writeSvg(seal);
//     }
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "drawing/gdi.h"
#include "handwriting/handwriting_canvas.h"
#include "parameters/seal_extension.h"
#include "parameters/seal_parameters.h"
#include "seal/emblem.h"
#include "vector/vector_record.h"

namespace kelvarion::document {

struct VectorSeal {
    vector::Record record;  // canvas pixels: twice the image's resolution
    int32_t imageWidth = 0;  // the raster image's size for the same seal, pixels
    int32_t imageHeight = 0;
    uint32_t dpi = 0;
    uint32_t colour = 0;  // COLORREF

    // The size the writers give the document: the raster image's, so that
    // rasterising at `dpi` lands on the image's pixel grid.
    double widthMillimetres() const { return imageWidth * 25.4 / dpi; }
    double heightMillimetres() const { return imageHeight * 25.4 / dpi; }
    double widthPoints() const { return imageWidth * 72.0 / dpi; }
    double heightPoints() const { return imageHeight * 72.0 / dpi; }
};

// Draws the seal as renderSeal does (emblems read through `emblemDc`, what
// an extension adds to the block drawn too) on a vector DC of the canvas's
// size and keeps the record. False when the seal has no size (as
// renderSeal's image cannot be made) or a pen or font cannot be made.
bool recordSeal(HDC emblemDc, const seal::EmblemList& emblems, int32_t shape,
                const parameters::SealParameters& parameters, VectorSeal& out,
                const parameters::SealExtension* extension = nullptr);

// One segment of a signature, in image pixels, as AddLine takes it.
using SignatureSegment = handwriting::Segment;

// A signature of width x height image pixels drawn as the handwriting
// canvas draws each AddLine, recorded. False for a size that is not
// positive (or too large to double) or a dpi of 0.
bool recordSignature(int32_t width, int32_t height, uint32_t colour, uint32_t dpi,
                     std::span<const SignatureSegment> segments, VectorSeal& out);

// The SVG document (UTF-8).
std::string writeSvg(const VectorSeal& seal);

// The PDF document: one page of the seal's size holding the /Seal form.
std::string writePdf(const VectorSeal& seal);

}  // namespace kelvarion::document
