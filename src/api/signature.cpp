/*
 * Checks a caller's signature, copies it into a request, and turns that request into pixels or
 * into a vector document. describeSignature runs first and throws on the first bad field, so
 * renderSignature and signatureDocument rely on its ranges and check only what depends on their
 * own output. The image path draws through the context and hands on a pointer to the pixels; the
 * document path records the same segments and writes them as PDF or SVG without a context.
 */
#include "api/signature.h"

#include <cstdlib>

#include "api/failure.h"
#include "api/seal_description.h"
#include "document/vector_seal.h"

namespace kelvarion::api {

namespace {

constexpr uint32_t kMaxSide = 1'000'000;
// Twice this bound is 2,000,000,000, still below the 2,147,483,647 an int32_t holds; a bound past
// 1,073,741,823 would let a doubled coordinate overflow.
constexpr int64_t kMaxCoordinate = 1'000'000'000;
constexpr int32_t kMaxPen = 1'000'000;
constexpr uint32_t kMaxDpi = 2400;

// `size` as a caller of this version or a later one sets it: the fields a
// later version adds must be unused (zero).
void checkSize(const kelvarion_signature& signature, const std::string& field) {
    const uint32_t size = signature.size;
    // The caller's size decides how far the loop below reads, so it is bounded on both sides
    // before any byte is looked at.
    if (size < sizeof signature) {
        badArgument(field, std::to_string(size) + ", but a kelvarion_signature is " +
                               std::to_string(sizeof signature) + " bytes");
    }
    if (size > kMaxDescriptionSize) badArgument(field, std::to_string(size) + " is not the size of a kelvarion_signature");
    const auto* bytes = reinterpret_cast<const uint8_t*>(&signature);
    // Starts just past the fields known here, so a size equal to sizeof scans nothing. The
    // caller's memory must really hold `size` bytes.
    for (uint32_t i = sizeof signature; i < size; ++i) {
        if (bytes[i] != 0) {
            badArgument(field, std::to_string(size) + ": the kelvarion_signature sets fields this version of the "
                                                      "library does not know (byte " +
                                   std::to_string(i) + " is not 0)");
        }
    }
}

void checkCoordinate(int32_t value, const std::string& field) {
    // llabs works on a long long, so even -2147483648, whose absolute value no int32_t holds, is
    // measured correctly.
    if (std::llabs(value) > kMaxCoordinate) {
        badArgument(field, std::to_string(value) + " is out of range (-1000000000 to 1000000000 pixels)");
    }
}

}  // namespace

// The size is checked before the other fields, since only then are they known to lie inside the
// caller's struct. Segments are copied one by one, so the request no longer needs the caller's
// array once this returns.
SignatureRequest describeSignature(const kelvarion_signature* signature, const std::string& prefix) {
    // A prefix ends in a dot, which is cut off to name the struct itself: "signature." gives
    // "signature".
    if (signature == nullptr) badArgument(prefix.empty() ? "signature" : prefix.substr(0, prefix.size() - 1), "null");
    const kelvarion_signature& s = *signature;
    checkSize(s, prefix + "size");
    if (s.width == 0 || s.height == 0) badArgument(prefix + (s.width == 0 ? "width" : "height"), "0 pixels");
    // Bytes in a row at one byte a pixel, rounded up to a multiple of 4: a width of 5 gives (5 +
    // 3) & ~3 = 8. It is worked out in 64 bits so that a width near the top of uint32_t does not
    // wrap.
    const uint64_t stride = (uint64_t{s.width} + 3) & ~uint64_t{3};
    // The side limits are tested first, which keeps the product at or below 10^12. They also make
    // the casts to int32_t below lossless.
    if (s.width > kMaxSide || s.height > kMaxSide || stride * s.height > kMaxImageBytes) {
        fail(KELVARION_ERROR_SIZE_LIMIT, (prefix.empty() ? "signature" : prefix.substr(0, prefix.size() - 1)) + ": " +
                                             std::to_string(s.width) + " x " + std::to_string(s.height) +
                                             " pixels; its image would pass 1 GiB");
    }
    if (s.dpi == 0 || s.dpi > kMaxDpi) badArgument(prefix + "dpi", std::to_string(s.dpi) + " is out of range (1 to 2400)");
    if (s.colour > 0xFFFFFF) badArgument(prefix + "colour", "past 0xFFFFFF");
    // A null array is accepted when the count is 0; the loop below then never touches it.
    if (s.segments == nullptr && s.segment_count != 0) badArgument(prefix + "segments", "null");
    SignatureRequest request;
    request.width = static_cast<int32_t>(s.width);
    request.height = static_cast<int32_t>(s.height);
    request.colour = colourRef(s.colour);
    request.dpi = s.dpi;
    request.segments.reserve(s.segment_count);
    for (std::size_t i = 0; i < s.segment_count; ++i) {
        const kelvarion_signature_segment& segment = s.segments[i];
        const std::string field = prefix + "segments[" + std::to_string(i) + "].";
        checkCoordinate(segment.x1, field + "x1");
        checkCoordinate(segment.y1, field + "y1");
        checkCoordinate(segment.x2, field + "x2");
        checkCoordinate(segment.y2, field + "y2");
        if (segment.width < 0 || segment.width > kMaxPen) {
            badArgument(field + "width", std::to_string(segment.width) + " is out of range (a pen is 0 to 1000000 pixels)");
        }
        request.segments.push_back({segment.x1, segment.y1, segment.x2, segment.y2, segment.width});
    }
    return request;
}

RenderedSeal renderSignature(SealContext& context, const SignatureRequest& request, uint32_t bytesPerPixel) {
    // Tested before the sizes, so a context without surfaces fails as a drawing error whatever the
    // request holds.
    if (!context.context.ready()) fail(KELVARION_ERROR_DRAWING, "the context has no drawing surfaces");
    // The canvas is twice the image either way, 1 bit a pixel.
    const uint64_t canvasBytes = (2 * uint64_t(request.width) + 31) / 32 * 4 * 2 * uint64_t(request.height);
    // describeSignature counted one byte a pixel, so a wider format needs its own check: 20000 x
    // 20000 passes there with 400,000,000 bytes, but at 4 bytes a pixel it takes 1,600,000,000 and
    // is refused here.
    const uint64_t resultBytes = uint64_t(request.width) * uint64_t(request.height) * bytesPerPixel;
    if (canvasBytes > kMaxImageBytes || resultBytes > kMaxImageBytes) {
        fail(KELVARION_ERROR_SIZE_LIMIT, "signature: " + std::to_string(request.width) + " x " +
                                             std::to_string(request.height) +
                                             " pixels; one of its images would pass 1 GiB");
    }
    RenderedSeal rendered;
    uint8_t* pixels = nullptr;
    // A false result is reported as lack of memory. On success `pixels` points at the drawn image,
    // and the result below carries that pointer without copying the bytes.
    if (!handwriting::drawSignature(context.context, request.width, request.height, request.colour, request.segments,
                                    &pixels)) {
        fail(KELVARION_ERROR_OUT_OF_MEMORY, "the signature's canvas could not be made");
    }
    rendered.pixels = pixels;
    rendered.width = request.width;
    rendered.height = request.height;
    return rendered;
}

// The size and the segments pass to the recording as they are; dpi goes along too, which the image
// path does not hand to its drawing.
std::string signatureDocument(const SignatureRequest& request, bool pdf) {
    document::VectorSeal recorded;
    if (!document::recordSignature(request.width, request.height, request.colour, request.dpi, request.segments,
                                   recorded)) {
        fail(KELVARION_ERROR_DRAWING, "the signature could not be recorded");
    }
    return pdf ? document::writePdf(recorded) : document::writeSvg(recorded);
}

}  // namespace kelvarion::api
