// The SVG form of a record: every item painted in order into a luminance
// mask (ink white, paper black, nothing transparent black), which shows a
// rectangle of the seal colour, blended as multiply. Coordinates are canvas
// pixels (the viewBox); the width and height are millimetres.
#include <variant>

#include "document/item_paths.h"
#include "document/number_text.h"
#include "document/vector_seal.h"

namespace kelvarion::document {
namespace {

// Written twice, as the mask's id and in the rectangle's url(#...) reference, which must agree.
const char* const kMaskId = "kelvarion-ink";

void appendPoint(std::string& out, PathPoint p) {
    appendNumber(out, p.x);
    out.push_back(' ');
    appendNumber(out, p.y);
}

// Verbs and points are parallel streams: Move and Line take one point, Quadratic two, Cubic three,
// and a close none. Move, Line, Cubic, close thus uses 1 + 1 + 3 + 0 = 5 points and writes M, L, C
// and Z. The path must hold enough points for its verbs, as p is not checked against the end.
void appendPathData(std::string& out, const Path& path) {
    const PathPoint* p = path.points.data();
    for (const uint8_t verb : path.verbs) {
        switch (verb) {
            case Path::Move:
                out.push_back('M');
                appendPoint(out, *p++);
                break;
            case Path::Line:
                out.push_back('L');
                appendPoint(out, *p++);
                break;
            case Path::Quadratic:
                out.push_back('Q');
                appendPoint(out, p[0]);
                out.push_back(' ');
                appendPoint(out, p[1]);
                p += 2;
                break;
            case Path::Cubic:
                out.push_back('C');
                appendPoint(out, p[0]);
                out.push_back(' ');
                appendPoint(out, p[1]);
                out.push_back(' ');
                appendPoint(out, p[2]);
                p += 3;
                break;
            // Every other verb is written as a close and consumes no point.
            default:
                out.push_back('Z');
                break;
        }
    }
}

// Leaves the element open inside its d attribute, so that several shapes' path data can follow.
// The close lambda in writeSvg ends the attribute and the element.
void openPath(std::string& out, const vector::Shape& shape) {
    // In a luminance mask white lets the seal colour through and black hides it, so a later paper
    // shape erases the ink painted before it.
    const char* colour = shape.paint == vector::Paint::Ink ? "#fff" : "#000";
    out += "<path ";
    if (shape.kind == vector::Shape::Kind::Fill) {
        out += "fill=\"";
        out += colour;
        // Without the attribute SVG fills by the nonzero rule, so only even-odd shapes need to
        // name theirs.
        out += shape.evenOdd ? "\" fill-rule=\"evenodd\"" : "\"";
    } else {
        out += "fill=\"none\" stroke=\"";
        out += colour;
        out += "\" stroke-width=\"";
        appendNumber(out, shape.width);
        out += shape.roundEnds ? "\" stroke-linecap=\"round\" stroke-linejoin=\"round\""
                               : "\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\"";
    }
    out += " d=\"";
}

void appendImage(std::string& out, const vector::PixelBlock& block) {
    out += "<image x=\"";
    appendNumber(out, block.left);
    out += "\" y=\"";
    appendNumber(out, block.top);
    out += "\" width=\"";
    appendNumber(out, block.width);
    out += "\" height=\"";
    appendNumber(out, block.height);
    // One cell per canvas pixel, not smoothed: the pixels were stamped so.
    out += "\" preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" style=\"image-rendering:pixelated\" "
           "xlink:href=\"data:image/png;base64,";
    out += base64(maskPng(block));
    out += "\"/>\n";
}

// A COLORREF keeps red in its lowest byte, so the channels are taken from the low end upwards to
// give #rrggbb. For 0x00204080 they are 80, 40 and 20, which gives #804020.
void appendHexColour(std::string& out, uint32_t colour) {
    static const char digits[] = "0123456789abcdef";
    char text[8] = {'#'};
    int n = 1;
    for (const uint32_t channel : {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF}) {
        text[n++] = digits[channel >> 4];
        text[n++] = digits[channel & 15];
    }
    // The length is given as 7, the # and six digits.
    out.append(text, 7);
}

}  // namespace

std::string writeSvg(const VectorSeal& seal) {
    const vector::Record& record = seal.record;
    std::string out;
    out.reserve(64 * 1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "version=\"1.1\" width=\"";
    // The size is physical while the viewBox counts canvas pixels. A signature 300 image pixels
    // wide at 300 dpi is 300 * 25.4 / 300 = 25.4 mm wide, over a canvas of 600 pixels.
    appendFine(out, seal.widthMillimetres());
    out += "mm\" height=\"";
    appendFine(out, seal.heightMillimetres());
    out += "mm\" viewBox=\"0 0 ";
    appendNumber(out, record.width);
    out.push_back(' ');
    appendNumber(out, record.height);
    out += "\">\n<mask id=\"";
    out += kMaskId;
    // The mask's area is set to the whole canvas in user units, in place of SVG's default, which
    // is relative to the box of the masked object.
    out += "\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"";
    appendNumber(out, record.width);
    out += "\" height=\"";
    appendNumber(out, record.height);
    out += "\">\n";

    // The shape last added to the path element still open, or null when none is. It points into
    // record.items, which does not change during the loop.
    const vector::Shape* open = nullptr;
    auto close = [&] {
        if (open != nullptr) out += "\"/>\n";
        open = nullptr;
    };
    for (std::size_t i = firstVisibleItem(record); i < record.items.size(); ++i) {
        const vector::Item& item = record.items[i];
        if (const auto* block = std::get_if<vector::PixelBlock>(&item)) {
            // The open path must end before the image: a later item paints over an earlier one, so
            // the elements have to keep the record's order.
            close();
            appendImage(out, *block);
            continue;
        }
        const auto& shape = std::get<vector::Shape>(item);
        // Only neighbouring shapes are joined in one element, and each is compared with the shape
        // just before it, so joining never moves a shape past another item.
        if (open == nullptr || !canShare(*open, shape)) {
            close();
            openPath(out, shape);
        }
        appendPathData(out, shape.path);
        open = &shape;
    }
    close();
    out += "</mask>\n<rect width=\"";
    appendNumber(out, record.width);
    out += "\" height=\"";
    appendNumber(out, record.height);
    out += "\" fill=\"";
    appendHexColour(out, seal.colour);
    // The one rectangle carries the colour, and the mask decides where it shows.
    out += "\" mask=\"url(#";
    out += kMaskId;
    out += ")\" style=\"mix-blend-mode:multiply\"/>\n</svg>\n";
    return out;
}

}  // namespace kelvarion::document
