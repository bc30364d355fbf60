/*
 * Checks a stamp request and runs the stamping job, drawing the mark when the job asks for it.
 * describeStamp must come first: it validates the fields and gathers them in a StampRequest, which
 * runStamp copies into the job. The job calls back through markPdf for a vector mark or markInk
 * for pixels, both of which find the context and the request through one Mark. Failures inside a
 * callback are carried as a status and a message, and runStamp throws them again at the end.
 */
#include "api/stamping.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include "api/failure.h"
#include "api/image.h"
#include "api/render.h"
#include "api/seal_description.h"
#include "api/signing.h"
#include "api/utf8.h"
#include "document/stamp_module.h"

namespace kelvarion::api {

namespace {

constexpr double kMaxDistance = 10000;  // mm from a corner
constexpr double kMaxDpi = 2400;

// `size` as a caller of this version or a later one sets it: the fields a
// later version added must be unused (zero).
template <typename Struct>
void checkStructSize(const Struct& value, const char* name, const char* field) {
    // Both ends of the range are settled before the loop, which reads as many bytes as the caller
    // claims. With a size equal to sizeof(Struct) the loop does nothing.
    const uint32_t size = value.size;
    if (size < sizeof(Struct)) {
        badArgument(field, std::to_string(size) + ", but a " + name + " is " + std::to_string(sizeof(Struct)) +
                               " bytes");
    }
    if (size > kMaxDescriptionSize) badArgument(field, std::to_string(size) + " is not the size of a " + name);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    for (uint32_t i = sizeof(Struct); i < size; ++i) {
        if (bytes[i] != 0) {
            badArgument(field, std::to_string(size) + ": the " + name + " sets fields this version of the library "
                                                                       "does not know (byte " +
                                   std::to_string(i) + " is not 0)");
        }
    }
}

double finite(double value, const char* field, double low, double high) {
    // Comes before the range test because NaN compares false with both bounds and would slip
    // through it.
    if (!std::isfinite(value)) badArgument(field, "not a finite number");
    if (value < low || value > high) {
        badArgument(field, document::messageNumber(value) + " is out of range (" + document::messageNumber(low) +
                               " to " + document::messageNumber(high) + ")");
    }
    return value;
}

// The mark as the module asks for it, drawn on the context.
struct Mark {
    // Both are references, so a Mark must not outlive the runStamp call that makes it.
    SealContext& context;
    const StampRequest& request;
};

// Runs `draw`, turning what it throws into the failure the module reports.
template <typename Draw>
bool reporting(document::StampOutcome& failure, Draw&& draw) noexcept {
    // The order of the handlers matters: bad_alloc is a std::exception and would be reported as a
    // drawing error if the general handler stood first. The last one catches what is left, since
    // an exception leaving this noexcept function would end the program.
    try {
        draw();
        return true;
    } catch (const Failure& error) {
        failure.status = error.status();
        failure.message = error.what();
    } catch (const std::bad_alloc&) {
        failure.status = KELVARION_ERROR_OUT_OF_MEMORY;
        failure.message = "out of memory";
    } catch (const std::exception& error) {
        failure.status = KELVARION_ERROR_DRAWING;
        failure.message = error.what();
    } catch (...) {
        failure.status = KELVARION_ERROR_DRAWING;
        failure.message = "the mark could not be drawn";
    }
    return false;
}

// `self` is the Mark that runStamp put in the job. A seal is described afresh from the caller's
// struct, while a signature was already copied by describeStamp.
bool markPdf(void* self, std::string& out, document::StampOutcome& failure) noexcept {
    const Mark& mark = *static_cast<const Mark*>(self);
    return reporting(failure, [&] {
        if (mark.request.seal != nullptr) {
            out = renderDocument(mark.context, describeSeal(mark.request.seal), true);
            return;
        }
        out = signatureDocument(mark.request.signature, true);
    });
}

// `dpi` is the resolution the job wants. It governs a seal, which is redrawn for it, but not a
// signature, which has a fixed pixel size.
bool markInk(void* self, uint32_t dpi, document::InkMark& image, document::StampOutcome& failure) noexcept {
    const Mark& mark = *static_cast<const Mark*>(self);
    return reporting(failure, [&] {
        if (mark.request.seal != nullptr) {
            // The seal drawn for the document's resolution: the caller's
            // description (checked, so of a size the library takes) copied
            // as far as it goes, the fields it may lack left zero.
            const kelvarion_seal& given = *mark.request.seal;
            kelvarion_seal seal{};
            // The smaller of the two sizes is copied: a longer struct is cut at the fields known
            // here, and a shorter one fills only the start of `seal`.
            const std::size_t size = std::min<std::size_t>(given.size, sizeof seal);
            std::memcpy(static_cast<void*>(&seal), &given, size);
            // The size must tell what was copied, not what the caller claimed, because
            // describeSeal below judges `seal` by it. The dpi is replaced in the copy, so the
            // caller's struct stays unchanged.
            seal.size = static_cast<uint32_t>(size);
            seal.dpi = dpi;
            const RenderedSeal rendered = renderRequest(mark.context, describeSeal(&seal), 1);
            // The struct holds 0xRRGGBB while the mark takes a COLORREF: 0xFF0000 becomes
            // 0x0000FF.
            image = {rendered.pixels, rendered.width, rendered.height, colourRef(seal.colour), dpi};
            return;
        }
        // A signature at its own resolution, which the stamp scales, drawn
        // in one pass.
        const SignatureRequest& s = mark.request.signature;
        const RenderedSeal rendered = renderSignature(mark.context, s, 1);
        const uint8_t* pixels = rendered.pixels;
        // Here the colour is already a COLORREF, converted in describeSignature, and must not be
        // converted again. The dpi told is the signature's own, so the stamp can work out its size
        // on the page.
        image = {pixels, s.width, s.height, s.colour, s.dpi};
    });
}

}  // namespace

// Throws on the first bad field. The seal is kept as a pointer to the caller's struct, which must
// stay unchanged until runStamp is done; a signature is copied.
StampRequest describeStamp(const kelvarion_stamp* given) {
    if (given == nullptr) badArgument("stamp", "null");
    kelvarion_stamp whole{};
    const kelvarion_stamp* stamp = given;
    // A stamp of an earlier size: the fields added since read as zero.
    if (given->size == KELVARION_STAMP_SIZE_1 || given->size == KELVARION_STAMP_SIZE_2) {
        // Only as many bytes as the earlier struct has are read, since the caller's memory may end
        // there.
        std::memcpy(&whole, given, given->size);
        // Without this the check below would refuse the widened copy for its earlier, smaller
        // size.
        whole.size = sizeof whole;
        stamp = &whole;
    }
    checkStructSize(*stamp, "kelvarion_stamp", "size");
    StampRequest request;
    // The two sides are equal when both marks are null or both are set, so one test catches either
    // mistake; the message then tells them apart.
    if ((stamp->seal == nullptr) == (stamp->signature == nullptr)) {
        badArgument(stamp->seal == nullptr ? "seal" : "signature",
                    stamp->seal == nullptr ? "null, and so is signature: give the mark to stamp"
                                           : "set, and so is seal: give one mark to stamp");
    }
    if (stamp->seal != nullptr) {
        // The result is dropped; the call is made for what it throws. markPdf and markInk describe
        // the seal again when they draw.
        describeSeal(stamp->seal);  // checked before any document is read
        request.seal = stamp->seal;
    } else {
        request.signature = describeSignature(stamp->signature, "signature.");
    }
    request.across = stamp->across != 0;
    // Without pages an ordinary stamp keeps the request's default list, but a stamp across pages
    // has no default and is refused. Whichever list results goes through checkPageList, which is
    // told which of the two kinds it is for.
    if (stamp->pages != nullptr) {
        if (!isUtf8(stamp->pages)) badArgument("pages", "not UTF-8");
        request.pages = stamp->pages;
    } else if (request.across) {
        badArgument("pages", "null: a cross-page seal needs its pages (N-M)");
    }
    if (const auto problem = document::checkPageList(request.pages, request.across)) {
        badArgument("pages", problem->message);
    }
    if (request.across && stamp->signature != nullptr) badArgument("across", "a cross-page mark is a seal");
    // Must come before the cast below, which would turn any number into a Corner.
    if (stamp->corner < 0 || stamp->corner > 3) {
        badArgument("corner", std::to_string(stamp->corner) + " is not a kelvarion_corner");
    }
    request.placement.corner = static_cast<document::Corner>(stamp->corner);
    request.placement.x = finite(stamp->x, "x", -kMaxDistance, kMaxDistance);
    request.placement.y = finite(stamp->y, "y", -kMaxDistance, kMaxDistance);
    request.placement.rotation = finite(stamp->rotation, "rotation", -360, 360);
    request.placement.opacity = finite(stamp->opacity, "opacity", 0, 1);
    // 0 is let through unchanged as "not given"; otherwise the value must lie between 1 and 2400,
    // so 0.5 is refused.
    request.dpi = stamp->dpi == 0 ? 0 : finite(stamp->dpi, "dpi", 1, kMaxDpi);
    if (stamp->quality < 0 || stamp->quality > 100) {
        badArgument("quality", std::to_string(stamp->quality) + " is out of range (1 to 100, or 0 for the input's own)");
    }
    request.quality = stamp->quality;
    constexpr uint32_t kStampFlags =
        KELVARION_STAMP_ALLOW_REWRITE | KELVARION_STAMP_WRITE_INTO_LINKS | KELVARION_STAMP_OVER_ANNOTATIONS;
    // Unknown bits are refused rather than ignored, so a caller asking for something this library
    // lacks is told so.
    if (stamp->flags & ~kStampFlags) badArgument("flags", "unknown flags");
    request.allowRewrite = (stamp->flags & KELVARION_STAMP_ALLOW_REWRITE) != 0;
    request.copyIntoLinks = (stamp->flags & KELVARION_STAMP_WRITE_INTO_LINKS) != 0;
    request.overAnnotations = (stamp->flags & KELVARION_STAMP_OVER_ANNOTATIONS) != 0;
    // Left unset without a signer, which runStamp takes to mean that the document is not to be
    // signed.
    if (stamp->signer != nullptr) request.signing = describeSigner(stamp->signer, "signer");
    return request;
}

// Fills the job around the input and output its caller has already set, runs it, and leaves the
// results in it for the caller to read.
void runStamp(SealContext& context, const StampRequest& request, document::StampJob& job) {
    Mark mark{context, request};
    job.pages = request.pages;
    job.across = request.across;
    job.placement = request.placement;
    job.dpi = request.dpi;
    job.quality = request.quality;
    job.copyIntoLinks = request.copyIntoLinks;
    // The callbacks receive the address of `mark`, which lives on this stack frame for the whole
    // of runStampJob.
    job.mark = {&mark, &markPdf, &markInk};
    job.markName = request.seal != nullptr ? "seal" : "signature";
    job.allowRewrite = request.allowRewrite;
    job.overAnnotations = request.overAnnotations;
    // A copy of the signing request for the job to point at, since `request` is const and has to
    // stay as it was described.
    std::optional<document::SigningRequest> signing = request.signing;
    if (signing) job.signing = &*signing;
    document::runStampJob(job);
    // The copy ends with this function while the job goes on in the caller, so the pointer is
    // cleared.
    job.signing = nullptr;
    // Turns the outcome, including one filled in by a mark callback, back into a thrown Failure.
    // The caller therefore reads the output bytes and notices only after a stamp that succeeded.
    if (job.outcome.failed()) fail(job.outcome.status, job.outcome.message);
}

}  // namespace kelvarion::api
