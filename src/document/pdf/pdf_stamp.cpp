#include "document/pdf/pdf_stamp.h"

#define POINTERHOLDER_TRANSITION 4  // std::shared_ptr throughout
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <new>
#include <optional>

#include "document/pdf/document_source.h"
#include "document/pdf/incremental_update.h"
#include "document/pdf/page_content.h"
#include "document/pdf/page_tree.h"
#include "document/pdf/pdf_sign.h"
#include "document/pdf/read_back.h"
#include "document/pdf/visible_ink.h"
#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPointsPerMm = 72.0 / 25.4;

struct Box {
    double x0, y0, x1, y1;
};

// The largest number written into a document: readers take a number
// written without a fraction as an integer, and many hold integers in 32
// bits (QPDF refuses one beyond 64); no page's coordinates come near it.
constexpr double kLargestNumber = 2147483647;

enum class BoxReading { Good, Missing, OutOfRange };

BoxReading readBox(QPDFObjectHandle array, Box& box) {
    if (!array.isArray() || array.getArrayNItems() != 4) return BoxReading::Missing;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (!item.isNumber()) return BoxReading::Missing;
        v[i] = item.getNumericValue();
        if (!std::isfinite(v[i]) || std::fabs(v[i]) > kLargestNumber) return BoxReading::OutOfRange;
    }
    box = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
    return BoxReading::Good;
}

[[noreturn]] void beyondLimits(int32_t page, const std::string& what) {
    badDocument("page " + std::to_string(page) + " " + what + ", beyond the numbers PDF readers take (at most " +
                "2147483647 either way): the page cannot be stamped");
}

void checkNumber(double value, int32_t page) {
    if (!std::isfinite(value) || std::fabs(value) > kLargestNumber) {
        beyondLimits(page, "would put the mark at " + messageNumber(value));
    }
}

// A number for a content stream, checked first: six decimals, ten below 1
// (a matrix's scale for a large user unit).
std::string pdfNumber(double value, int32_t page) {
    checkNumber(value, page);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::fabs(value) < 1 ? 10 : 6, std::fabs(value) < 1e-12 ? 0.0 : value);
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// A page as it is seen: its visible box (the crop box within the media
// box) turned by /Rotate, in user units.
struct PageFrame {
    Box box;
    int rotate = 0;        // 0, 90, 180 or 270, clockwise as seen
    double userUnit = 1;   // inches / 72 per unit
    double seenWidth() const { return rotate % 180 == 0 ? box.x1 - box.x0 : box.y1 - box.y0; }
    double seenHeight() const { return rotate % 180 == 0 ? box.y1 - box.y0 : box.x1 - box.x0; }

    // A seen point (x right, y down from the seen top left) in user space.
    std::array<double, 2> user(double x, double y) const {
        switch (rotate) {
            case 90: return {box.x0 + y, box.y0 + x};
            case 180: return {box.x1 - x, box.y0 + y};
            case 270: return {box.x1 - y, box.y1 - x};
            default: return {box.x0 + x, box.y1 - y};
        }
    }
};

PageFrame frameOf(const PageTree& tree, int32_t number) {
    PageFrame frame;
    Box media{}, crop{};
    switch (readBox(tree.inherited(number, "/MediaBox"), media)) {
        case BoxReading::Good: break;
        case BoxReading::Missing: badDocument("page " + std::to_string(number) + " has no valid MediaBox");
        case BoxReading::OutOfRange: beyondLimits(number, "has a MediaBox with a number");
    }
    switch (readBox(tree.inherited(number, "/CropBox"), crop)) {
        case BoxReading::Good: break;
        case BoxReading::Missing: crop = media; break;
        case BoxReading::OutOfRange: beyondLimits(number, "has a CropBox with a number");
    }
    frame.box = {std::max(media.x0, crop.x0), std::max(media.y0, crop.y0), std::min(media.x1, crop.x1),
                 std::min(media.y1, crop.y1)};
    if (frame.box.x1 <= frame.box.x0 || frame.box.y1 <= frame.box.y0) frame.box = media;
    QPDFObjectHandle rotate = tree.inherited(number, "/Rotate");
    if (rotate.isInteger()) frame.rotate = static_cast<int>(((rotate.getIntValue() % 360) + 360) % 360) / 90 * 90;
    QPDFObjectHandle unit = tree.page(number).getKey("/UserUnit");
    if (unit.isNumber() && unit.getNumericValue() > 0) frame.userUnit = unit.getNumericValue();
    // (Readers take a unit of up to 75,000 points.)
    if (!(frame.userUnit <= 75000)) beyondLimits(number, "has a /UserUnit of " + messageNumber(frame.userUnit));
    return frame;
}

// A name for a new resource that the dictionary does not use yet.
std::string freeName(QPDFObjectHandle dictionary, const std::string& base) {
    std::string name = base;
    for (int i = 1; dictionary.isDictionary() && dictionary.hasKey(name); ++i) name = base + std::to_string(i);
    return name;
}

// The page's resources as a dictionary of its own, with `subdictionary`
// a dictionary of its own too, so that adding to it changes no other page.
QPDFObjectHandle ownSubdictionary(QPDFObjectHandle resources, const std::string& key) {
    QPDFObjectHandle sub = resources.getKey(key);
    sub = sub.isDictionary() ? sub.shallowCopy() : QPDFObjectHandle::newDictionary();
    resources.replaceKey(key, sub);
    return sub;
}

// How much of a mark w x h (user units) centred at `centre` and turned by
// `degrees` lies on a page seen as width x height: the share of its box on
// the page and where the rest goes. Across pages only the strip at the
// right edge, `slice` wide, is this page's: the share counts within it.
struct Coverage {
    double onPage = 1;
    bool offSideways = false;  // more of it off the side edges than off the top and bottom
};

Coverage coverage(SeenPoint centre, double w, double h, double degrees, double width, double height, double slice) {
    constexpr int kSteps = 48;
    const double angle = degrees * kPi / 180, cosine = std::cos(angle), sine = std::sin(angle);
    int counted = 0, on = 0, offSides = 0, offEnds = 0;
    for (int i = 0; i < kSteps; ++i) {
        for (int j = 0; j < kSteps; ++j) {
            const double du = ((i + 0.5) / kSteps - 0.5) * w, dv = ((j + 0.5) / kSteps - 0.5) * h;
            // Counter-clockwise as seen, y running down the page.
            const double x = centre.x + du * cosine - dv * sine;
            const double y = centre.y - (du * sine + dv * cosine);
            if (slice > 0 && (x < width - slice || x > width)) continue;
            ++counted;
            const bool sideways = x < 0 || x > width, ends = y < 0 || y > height;
            if (!sideways && !ends) ++on;
            offSides += sideways ? 1 : 0;
            offEnds += ends ? 1 : 0;
        }
    }
    Coverage result;
    if (counted > 0) result.onPage = static_cast<double>(on) / counted;
    result.offSideways = offSides > offEnds;
    return result;
}

// The most pages a cross-page seal is cut across: beyond, slices are
// slivers no one can join.
constexpr std::size_t kMaxSlices = 20;

// Where a mark's ink lies across as it is seen turned by `degrees`: from
// `left` to `right` of its centre (points, x to the right).
struct InkExtent {
    double left, right;
};

InkExtent inkExtent(const InkMark& ink, double width, double height, double degrees) {
    const double angle = degrees * kPi / 180, cosine = std::cos(angle), sine = std::sin(angle);
    const double perPoint = ink.width / width;
    // (Half a pixel's turned width either side of its middle.)
    const double reach = 0.5 / perPoint * (std::fabs(cosine) + std::fabs(sine));
    InkExtent extent{HUGE_VAL, -HUGE_VAL};
    for (int32_t y = 0; y < ink.height; ++y) {
        for (int32_t x = 0; x < ink.width; ++x) {
            if (ink.ink(x, y) < 32) continue;
            const double du = (x + 0.5) / perPoint - width / 2, dv = height / 2 - (y + 0.5) / perPoint;
            const double seen = du * cosine - dv * sine;
            extent.left = std::min(extent.left, seen - reach);
            extent.right = std::max(extent.right, seen + reach);
        }
    }
    if (extent.left > extent.right) {
        const double half = turnedWidth(width, height, degrees) / 2;
        return {-half, half};
    }
    return extent;
}

// The version a document declares: its header's, or its catalog's /Version
// where that is later; as major * 10 + minor (14 for 1.4).
int declaredVersion(QPDF& pdf) {
    auto parse = [](const std::string& text) {
        const std::size_t dot = text.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size()) return 0;
        int major = 0, minor = 0;
        for (std::size_t i = 0; i < dot; ++i) {
            if (text[i] < '0' || text[i] > '9') return 0;
            major = std::min(major * 10 + (text[i] - '0'), 99);
        }
        if (text[dot + 1] < '0' || text[dot + 1] > '9') return 0;
        minor = text[dot + 1] - '0';
        return major * 10 + minor;
    };
    int version = parse(pdf.getPDFVersion());
    QPDFObjectHandle catalog = pdf.getRoot();
    QPDFObjectHandle named = catalog.getKey("/Version");
    if (named.isName()) version = std::max(version, parse(named.getName().substr(1)));
    return version;
}

std::string repeated(const std::string& text, int64_t times) {
    std::string result;
    result.reserve(text.size() * static_cast<std::size_t>(times));
    for (int64_t i = 0; i < times; ++i) result += text;
    return result;
}

void readDocument(QPDF& pdf, const InputDocument& input) {
    pdf.setSuppressWarnings(true);
    try {
        pdf.processInputSource(documentSource(&input, {}, input.description()));
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() == qpdf_e_password) {
            badDocument(input.name() + " is encrypted with a password; decrypt it first "
                        "(qpdf --decrypt --password=...) to stamp it");
        }
        badDocument(input.name() + " is not a PDF that can be read: " + error.what());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        badDocument(input.name() + " is not a PDF that can be read: " + error.what());
    }
    if (pdf.isEncrypted()) badDocument(input.name() + " is encrypted; decrypt it first (qpdf --decrypt) to stamp it");
}

// Stamps (and signs) the document `pdf` read from `input` as an update of
// it. `damage` is what a document written anew had (empty for one stamped
// as it came), for the messages.
void stampRead(StampJob& job, QPDF& pdf, const InputDocument& input, const PageTree& walked, const std::string& damage);

// A document readers must repair (`damage` says how): written anew by QPDF
// (in memory), then stamped or signed as an update of what QPDF wrote, so
// that readers read one cross-reference table that holds.
void rewriteAndStamp(StampJob& job, QPDF& pdf, const InputDocument& input, const std::string& damage) {
    StampJob scratch;
    try {
        OutputDocument memory(scratch);
        QPDFWriter writer(pdf);
        writer.setOutputFile("the rewritten document", memory.stream(), false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        memory.commit();
    } catch (const StampError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        badDocument(input.name() + " is not a PDF that can be stamped: it is damaged (" + damage +
                    ") and QPDF cannot write it anew: " + error.what());
    }
    StampJob inner = job;
    inner.inputPath.clear();
    inner.inputData = reinterpret_cast<const uint8_t*>(scratch.outputBytes.data());
    inner.inputSize = scratch.outputBytes.size();
    const InputDocument rewritten(inner);
    QPDF again;
    readDocument(again, rewritten);
    // QPDF's own writing has offsets that hold; what it still warns about
    // (a trailer it kept without /Size) is no table to rebuild.
    again.getWarnings();
    const PageTree tree(again, input.name());
    stampRead(inner, again, rewritten, tree, damage);
    job.outputBytes = std::move(inner.outputBytes);
    job.outcome = inner.outcome;
    job.outcome.notice(KELVARION_NOTICE_REWRITTEN,
                       input.name() + " is damaged (" + damage + "), so that readers must repair it: it was written "
                       "anew (every object kept, earlier incremental updates merged" +
                           (job.signing != nullptr ? std::string(", earlier signatures lost") : std::string()) +
                           ") and " + (job.signing != nullptr ? "signed" : "stamped") + " as an update of that");
}

void stampDocument(StampJob& job, const InputDocument& input) {
    QPDF pdf;
    readDocument(pdf, input);
    // A table that readers rebuild leaves nothing to append to.
    const std::string damage = IncrementalUpdate::damage(pdf, input);
    // What the document allows, before anything is drawn or changed.
    checkDocumentAllows(pdf, job, !damage.empty(), input.name());
    // The pages, walked before anything else of QPDF's walks them (QPDF
    // recurses through the tree and copies each page listed again).
    PageTree tree(pdf, input.name());
    if (!damage.empty()) {
        rewriteAndStamp(job, pdf, input, damage);
        return;
    }
    stampRead(job, pdf, input, tree, damage);
}

// What a page shows where the seal goes, in user space.
struct PlacedMark {
    std::array<double, 6> matrix;  // the mark's box to the page's user space
    std::string clip;              // a cross-page slice's clip path, or empty
    InkProbe probe;                // where it is seen, for the check that it shows
    bool asAnnotation = false;     // put above the page's annotations as one of its own
};

// The user-space box of the mark's box placed by `m` (w x h points), within
// `strip` across pages.
Box placedExtent(const std::array<double, 6>& m, double w, double h, const std::optional<Box>& strip) {
    Box box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
        const double x = m[0] * u + m[2] * v + m[4], y = m[1] * u + m[3] * v + m[5];
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    }
    if (strip) {
        box = {std::max(box.x0, strip->x0), std::max(box.y0, strip->y0), std::min(box.x1, strip->x1),
               std::min(box.y1, strip->y1)};
    }
    return box;
}

// A form field's full name: its own and its parents' /T, joined by dots.
std::string fieldName(QPDFObjectHandle field) {
    std::string name;
    std::set<QPDFObjGen> seen;
    for (int depth = 0; field.isDictionary() && depth < 64; ++depth) {
        if (field.isIndirect() && !seen.insert(field.getObjGen()).second) break;
        QPDFObjectHandle part = field.getKey("/T");
        if (part.isString()) name = part.getUTF8Value() + (name.empty() ? "" : "." + name);
        field = field.getKey("/Parent");
    }
    return name;
}

// The first annotation of the page that a reader draws over the page's
// content where `extent` lies, as messages name it; empty when none does.
// Only what draws counts: an annotation with an appearance, or a form
// field's widget (viewers draw a field without one from its value); not a
// hidden one, a popup (opened on demand) or a link without an appearance.
std::string coveringAnnotation(QPDFObjectHandle page, const Box& extent) {
    QPDFObjectHandle annotations = page.getKey("/Annots");
    if (!annotations.isArray()) return {};
    for (int i = 0; i < annotations.getArrayNItems(); ++i) {
        QPDFObjectHandle annotation = annotations.getArrayItem(i);
        if (!annotation.isDictionary()) continue;
        QPDFObjectHandle subtype = annotation.getKey("/Subtype");
        const std::string kind = subtype.isName() ? subtype.getName() : "";
        QPDFObjectHandle flags = annotation.getKey("/F");
        if (kind == "/Popup" || (flags.isInteger() && (flags.getIntValue() & 2) != 0)) continue;  // (2: Hidden)
        QPDFObjectHandle appearance = annotation.getKey("/AP");
        const bool draws = appearance.isDictionary() && !appearance.getKey("/N").isNull();
        if (!draws && kind != "/Widget") continue;
        Box rect{};
        if (readBox(annotation.getKey("/Rect"), rect) != BoxReading::Good) continue;
        if (rect.x1 <= extent.x0 || rect.x0 >= extent.x1 || rect.y1 <= extent.y0 || rect.y0 >= extent.y1) continue;
        if (kind == "/Widget") {
            const std::string name = fieldName(annotation);
            return name.empty() ? "a form field without a name" : "the form field \"" + name + "\"";
        }
        const std::string what = kind.empty() ? "an annotation" : "the " + kind.substr(1) + " annotation";
        return what + (annotation.isIndirect() ? " (object " + std::to_string(annotation.getObjectID()) + ")" : "");
    }
    return {};
}

// The pages whose stamps are rendered to see that they show: every one of
// up to kAllRendered, else the first and the last, and each whose
// annotations could lie over it (rendering a page takes milliseconds, and
// every page paints the one form the same way).
constexpr std::size_t kAllRendered = 8;

bool rendered(const std::vector<PlacedMark>& placed, std::size_t i, QPDFObjectHandle page) {
    if (placed.size() <= kAllRendered || i == 0 || i + 1 == placed.size() || placed[i].asAnnotation) return true;
    QPDFObjectHandle annotations = page.getKey("/Annots");
    return annotations.isArray() && annotations.getArrayNItems() > 0;
}

void stampRead(StampJob& job, QPDF& pdf, const InputDocument& input, const PageTree& walked, const std::string& damage) {
    PageTree tree = walked;
    // The signer's key loads while the document is read and the mark drawn.
    std::optional<PreparedSigner> signer;
    if (job.signing != nullptr) signer.emplace(*job.signing);

    const int32_t pageCount = tree.count();
    // ("all" would choose none, and the update would be empty.)
    if (pageCount == 0) badDocument(input.name() + " has no pages to stamp");
    std::vector<int32_t> chosen;
    if (const auto problem = pageList(job.pages, pageCount, chosen)) {
        badStampArgument("pages", problem->message + " in " + input.name());
    }
    // A signature has one appearance, on one page (or none, beside a
    // cross-page seal's slices).
    if (job.signing != nullptr && !job.across && chosen.size() != 1) {
        badStampArgument("pages", "a signature's seal goes on one page; choose one");
    }
    SignatureAppearance appearance;

    // Where the mark goes on each page, checked before anything is drawn.
    std::string markPdf;
    if (!job.mark.pdf(job.mark.self, markPdf, job.outcome)) throw StampError(job.outcome.status, job.outcome.message);
    QPDF mark;
    mark.setSuppressWarnings(true);
    mark.processMemoryFile("the mark", markPdf.data(), markPdf.size());
    QPDFObjectHandle markPage = mark.getAllPages().at(0);
    QPDFObjectHandle markForm = markPage.getKey("/Resources").getKey("/XObject").getKey("/Seal");
    Box markBox{};
    if (!markForm.isStream() || readBox(markForm.getDict().getKey("/BBox"), markBox) != BoxReading::Good) {
        stampFailure(KELVARION_ERROR_DRAWING, "the library's document of the mark has no /Seal form");
    }
    const double markWidth = markBox.x1 - markBox.x0, markHeight = markBox.y1 - markBox.y0;  // points
    // The mark's ink, for the check that it shows (as many pixels across as
    // that rendering has) and for a cross-page seal's slices.
    InkMark ink;
    const uint32_t inkDpi =
        static_cast<uint32_t>(std::clamp(kInkProbePixels / std::max(markWidth, markHeight) * 72, 1.0, 2400.0));
    if (!job.mark.ink(job.mark.self, inkDpi, ink, job.outcome)) throw StampError(job.outcome.status, job.outcome.message);

    // A cross-page seal is cut from its ink as it is seen turned, not from
    // its turned box (whose corners a round seal turned 45 degrees leaves
    // empty): equal slices of the ink's extent across, at most kMaxSlices.
    const InkExtent extent = inkExtent(ink, markWidth, markHeight, job.placement.rotation);
    if (job.across) {
        if (chosen.size() < 2) {
            badStampArgument("pages", "a cross-page seal needs two pages or more; \"" + job.pages + "\" is " +
                                          std::to_string(chosen.size()) + " of " + input.name());
        }
        if (chosen.size() > kMaxSlices) {
            const double width = (extent.right - extent.left) / kPointsPerMm;
            badStampArgument("pages", "a cross-page seal is cut into at most " + std::to_string(kMaxSlices) +
                                          " slices: over " + std::to_string(chosen.size()) + " pages each slice of the " +
                                          messageNumber(std::round(width * 10) / 10) + " mm seal would be " +
                                          messageNumber(std::round(width / chosen.size() * 100) / 100) + " mm wide");
        }
    }

    std::vector<PlacedMark> placed;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const int32_t number = chosen[i];
        const PageFrame frame = frameOf(tree, number);
        Placement placement = job.placement;
        if (job.across) {
            placement.slices = static_cast<int32_t>(chosen.size());
            placement.slice = static_cast<int32_t>(i);
        }
        // Millimetres and the mark's points in this page's user units.
        const double unitsPerMm = kPointsPerMm / frame.userUnit;
        const double w = markWidth / frame.userUnit, h = markHeight / frame.userUnit;
        const double seenWidth =
            job.across ? (extent.right - extent.left) / frame.userUnit : turnedWidth(w, h, placement.rotation);
        const SeenPoint centre =
            job.across ? markCentre(placement, frame.seenWidth(), frame.seenHeight(), unitsPerMm, seenWidth,
                                    extent.left / frame.userUnit)
                       : markCentre(placement, frame.seenWidth(), frame.seenHeight(), unitsPerMm, seenWidth);
        const bool offAcross = !job.across && (centre.x < 0 || centre.x > frame.seenWidth());
        if (offAcross || centre.y < 0 || centre.y > frame.seenHeight()) {
            badStampArgument(offAcross ? "x" : "y", "the " + job.markName + "'s centre falls off page " +
                                                        std::to_string(number) + " (" +
                                                        messageNumber(frame.seenWidth() / unitsPerMm) + " x " +
                                                        messageNumber(frame.seenHeight() / unitsPerMm) + " mm)");
        }
        const std::array<double, 2> at = frame.user(centre.x, centre.y);
        // Turned as asked, and by the page's rotation, so that it is seen
        // upright; about its centre, scaled to the page's user unit.
        const double angle = (placement.rotation + frame.rotate) * kPi / 180;
        const double s = 1 / frame.userUnit;
        const double a = s * std::cos(angle), b = s * std::sin(angle), c = -b, d = a;
        const double e = at[0] - (a * markWidth / 2 + c * markHeight / 2);
        const double f = at[1] - (b * markWidth / 2 + d * markHeight / 2);
        PlacedMark mark{{a, b, c, d, e, f}, {}, {}, false};
        for (const double v : mark.matrix) checkNumber(v, number);
        // A mark mostly off the page is no stamp anyone asked for.
        const double slice = job.across ? seenWidth / placement.slices : 0;
        const Coverage covered = coverage(centre, w, h, placement.rotation, frame.seenWidth(), frame.seenHeight(), slice);
        if (covered.onPage < 0.5) {
            const bool sideways = !job.across && covered.offSideways;
            badStampArgument(sideways ? "x" : "y",
                             "the " + job.markName + " lies mostly off page " + std::to_string(number) + " (" +
                                 messageNumber(std::floor(covered.onPage * 100)) + "% of it on the " +
                                 messageNumber(frame.seenWidth() / unitsPerMm) + " x " +
                                 messageNumber(frame.seenHeight() / unitsPerMm) + " mm page); move it inwards");
        }
        std::optional<Box> strip;
        if (job.across) {
            // Only this page's slice: the strip at the seen right edge.
            const auto p0 = frame.user(frame.seenWidth() - slice, 0);
            const auto p1 = frame.user(frame.seenWidth(), frame.seenHeight());
            strip = Box{std::min(p0[0], p1[0]), std::min(p0[1], p1[1]), std::max(p0[0], p1[0]), std::max(p0[1], p1[1])};
            mark.clip = pdfNumber(strip->x0, number) + " " + pdfNumber(strip->y0, number) + " " +
                        pdfNumber(strip->x1 - strip->x0, number) + " " + pdfNumber(strip->y1 - strip->y0, number) +
                        " re W n\n";
        }
        // An annotation over the mark hides it: drawn above the page's
        // content, as every reader draws annotations. (A signature's own
        // appearance is an annotation put after the others, above them.)
        if (job.signing == nullptr || job.across) {
            const std::string cover = coveringAnnotation(tree.page(number), placedExtent(mark.matrix, markWidth, markHeight, strip));
            if (!cover.empty() && !job.overAnnotations) {
                badStampArgument(job.across ? "y" : "x",
                                 "the " + job.markName + " would lie under " + cover + " on page " +
                                     std::to_string(number) + ", which readers draw over the page's content, and not "
                                     "show: move it, or stamp it over annotations");
            }
            mark.asAnnotation = !cover.empty();
        }
        mark.probe = {number, centre, w, h, placement.rotation, slice, frame.seenWidth()};
        placed.push_back(mark);
    }

    IncrementalUpdate update(pdf, input);
    // (A tree put right, or a document written anew, is read back whole.)
    const bool wholeTree = tree.needsRepair() || !damage.empty();
    std::vector<QPDFObjectHandle> changed;
    const std::vector<QPDFObjectHandle> pages = tree.ownPages(pdf, chosen, changed);
    for (const QPDFObjectHandle& object : changed) update.change(object);

    QPDFObjectHandle form = pdf.copyForeignObject(markForm);
    QPDFObjectHandle blend = QPDFObjectHandle::newDictionary();
    blend.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
    blend.replaceKey("/BM", QPDFObjectHandle::newName("/Multiply"));
    blend.replaceKey("/ca", QPDFObjectHandle::newReal(job.placement.opacity, 4));
    blend.replaceKey("/CA", QPDFObjectHandle::newReal(job.placement.opacity, 4));
    blend = pdf.makeIndirectObject(blend);
    // Multiply and a constant alpha are PDF 1.4's: an older document says
    // it is of 1.4 now, in its catalog, as an update may.
    if (declaredVersion(pdf) < 14) {
        QPDFObjectHandle catalog = pdf.getRoot();
        catalog.replaceKey("/Version", QPDFObjectHandle::newName("/1.4"));
        update.change(catalog);
    }
    std::map<int64_t, QPDFObjectHandle> openings;  // the stream of n saves, made once for every page needing n

    ReadBack expected;
    expected.pages = pageCount;
    expected.wholeTree = wholeTree;
    const std::string formBytes = rawStreamBytes(form);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const int32_t number = chosen[i];
        QPDFObjectHandle page = pages[i];
        const std::array<double, 6>& m = placed[i].matrix;
        if (job.signing != nullptr) {
            if (!job.across) {
                // The mark is the signature's appearance, not page content.
                appearance = markAppearance(pdf, page, form, blend, m, markWidth, markHeight);
                expected.widgets.push_back({number, tree.path(number), rawStreamBytes(appearance.form)});
                continue;
            }
            if (i == 0) appearance.page = page;  // an invisible signature beside the slices
        }
        if (placed[i].asAnnotation) {
            // Above the annotations it would lie under: a stamp annotation of
            // its own, put last (drawn last), printed and locked in place.
            const SignatureAppearance own =
                markAppearance(pdf, page, form, blend, m, markWidth, markHeight, placed[i].clip);
            QPDFObjectHandle annotation = QPDFObjectHandle::newDictionary();
            annotation.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
            annotation.replaceKey("/Subtype", QPDFObjectHandle::newName("/Stamp"));
            QPDFObjectHandle rect = QPDFObjectHandle::newArray();
            for (const double v : own.rect) rect.appendItem(QPDFObjectHandle::newReal(v, 4));
            annotation.replaceKey("/Rect", rect);
            annotation.replaceKey("/F", QPDFObjectHandle::newInteger(4 | 128));  // Print, Locked
            annotation.replaceKey("/P", page);
            QPDFObjectHandle normal = QPDFObjectHandle::newDictionary();
            normal.replaceKey("/N", own.form);
            annotation.replaceKey("/AP", normal);
            QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
            QPDFObjectHandle existing = page.getKey("/Annots");
            for (int k = 0; existing.isArray() && k < existing.getArrayNItems(); ++k) {
                annotations.appendItem(existing.getArrayItem(k));
            }
            annotations.appendItem(pdf.makeIndirectObject(annotation));
            page.replaceKey("/Annots", annotations);
            update.change(page);
            expected.widgets.push_back({number, tree.path(number), rawStreamBytes(own.form)});
            continue;
        }

        QPDFObjectHandle resources = tree.inherited(number, "/Resources");
        resources = resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
        QPDFObjectHandle xobjects = ownSubdictionary(resources, "/XObject");
        QPDFObjectHandle states = ownSubdictionary(resources, "/ExtGState");
        const std::string formName = freeName(xobjects, "/KelvarionSeal");
        const std::string stateName = freeName(states, "/KelvarionInk");
        xobjects.replaceKey(formName, form);
        states.replaceKey(stateName, blend);

        // The page's content between saves and restores that bring the
        // state back to the page's own, whatever the content leaves open.
        ContentNesting nesting = contentNesting(pdf, page);
        // (What QPDF had to repair while the document was read, this
        // content among it, is damage too.)
        if (nesting.damage.empty() && pdf.anyWarnings()) nesting.damage = pdf.getWarnings().front().getMessageDetail();
        if (!nesting.damage.empty()) {
            badDocument(input.name() + " is damaged: the content of page " + std::to_string(number) +
                        " cannot be read as it is (QPDF: " + nesting.damage +
                        "), and readers would each show it their own way; repair it first (qpdf in.pdf out.pdf)");
        }
        QPDFObjectHandle& open = openings[nesting.before()];
        if (!open.isInitialized()) open = pdf.newStream(repeated("q\n", nesting.before()));
        std::string content = "\n" + repeated("Q\n", nesting.after()) + "q\n" + placed[i].clip + stateName + " gs\n";
        for (const double v : m) content += pdfNumber(v, number) + " ";
        content += "cm\n" + formName + " Do\nQ\n";

        QPDFObjectHandle contents = QPDFObjectHandle::newArray();
        contents.appendItem(open);
        QPDFObjectHandle existing = page.getKey("/Contents");
        if (existing.isArray()) {
            for (int k = 0; k < existing.getArrayNItems(); ++k) contents.appendItem(existing.getArrayItem(k));
        } else if (existing.isStream()) {
            contents.appendItem(existing);
        }
        contents.appendItem(pdf.newStream(content));
        page.replaceKey("/Contents", contents);
        page.replaceKey("/Resources", resources);
        update.change(page);
        expected.stamps.push_back({number, tree.path(number), content, formName, formBytes});
    }

    // The pages whose stamps are rendered, and the mark's ink to compare
    // (drawn as many pixels across as the rendering has).
    std::vector<InkProbe> probes;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (rendered(placed, i, pages[i])) probes.push_back(placed[i].probe);
    }
    const double opacity = job.placement.opacity;

    if (job.signing != nullptr) {
        signAndWrite(job, pdf, update, appearance, *signer, [&](std::string_view written) {
            checkReadBack(nullptr, written, expected, input.name());
            checkVisibleInk(written, probes, ink, opacity, job.across, input.name(), job.markName);
        });
        return;
    }
    std::string bytes;
    update.writeUpdate(bytes);
    checkReadBack(&input, bytes, expected, input.name());
    {
        std::string whole = input.read(0, static_cast<std::size_t>(input.size()));
        whole += bytes;
        checkVisibleInk(whole, probes, ink, opacity, job.across, input.name(), job.markName);
    }
    OutputDocument out(job);
    input.copyTo(out);
    out.write(bytes.data(), bytes.size());
    out.commit();
}

}  // namespace

void stampPdf(StampJob& job, const InputDocument& input) {
    try {
        stampDocument(job, input);
    } catch (const StampError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const QPDFExc& error) {
        // QPDF reads each object when it is first used: damage QPDF could
        // not repair shows here, as the pages are stamped or the document
        // is written.
        if (error.getErrorCode() == qpdf_e_system) {
            stampFailure(KELVARION_ERROR_IO, std::string("output: cannot stamp: ") + error.what());
        }
        badDocument(input.name() + " is not a PDF that can be stamped: " + error.what());
    } catch (const std::exception& error) {
        // QPDF's logic_error and runtime_error for objects of the wrong type.
        badDocument(input.name() + " is not a PDF that can be stamped: " + error.what());
    }
}

}  // namespace kelvarion::document
