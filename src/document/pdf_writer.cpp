// The PDF form of a record: one page of the seal's size whose content
// paints the form XObject /Seal with multiply blending (/ExtGState /Ink).
// /Seal is an isolated transparency group holding every item in order,
// ink in the seal colour and paper in white, in canvas pixels turned into
// points (y down); pixel blocks are their cells as rectangles, paper then
// ink (stencil-mask images came out half a pixel off in poppler). A
// host that places /Seal on a page of its own (the command's `stamp`)
// gets the seal at its true size as ink that lets the page show through.
#include <zlib.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <variant>
#include <vector>

#include "document/item_paths.h"
#include "document/number_text.h"
#include "document/vector_seal.h"

namespace kelvarion::document {
namespace {

// Streams of the seal are deflated at this level: a little larger than at
// 6, in a fraction of the time.
constexpr int kDeflateLevel = 1;

std::string deflate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string packed(size, '\0');
    const int result = compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                                 reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                                 kDeflateLevel);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK) throw std::runtime_error("deflate failed");
    packed.resize(size);
    return packed;
}

void appendPoint(std::string& out, PathPoint p) {
    appendNumber(out, p.x);
    out.push_back(' ');
    appendNumber(out, p.y);
    out.push_back(' ');
}

void appendPath(std::string& out, const Path& path) {
    const PathPoint* p = path.points.data();
    PathPoint current{};
    for (const uint8_t verb : path.verbs) {
        switch (verb) {
            case Path::Move:
                current = *p++;
                appendPoint(out, current);
                out += "m\n";
                break;
            case Path::Line:
                current = *p++;
                appendPoint(out, current);
                out += "l\n";
                break;
            case Path::Quadratic: {
                // PDF has cubic curves only: the quadratic's exact cubic.
                const PathPoint c = p[0], to = p[1];
                p += 2;
                appendPoint(out, {current.x + 2.0 / 3.0 * (c.x - current.x), current.y + 2.0 / 3.0 * (c.y - current.y)});
                appendPoint(out, {to.x + 2.0 / 3.0 * (c.x - to.x), to.y + 2.0 / 3.0 * (c.y - to.y)});
                appendPoint(out, to);
                out += "c\n";
                current = to;
                break;
            }
            case Path::Cubic:
                appendPoint(out, p[0]);
                appendPoint(out, p[1]);
                appendPoint(out, p[2]);
                current = p[2];
                p += 3;
                out += "c\n";
                break;
            default:
                out += "h\n";
                break;
        }
    }
}

// The cells of a block equal to `cell` as rectangles: runs along each row,
// a run that repeats the one above it lengthening that rectangle.
void appendCells(std::string& out, const vector::PixelBlock& block, uint8_t cell) {
    struct Run {
        int32_t x0, x1, y0, y1;  // cells x0 .. x1 - 1 of rows y0 .. y1 - 1
    };
    std::vector<Run> open, next;
    auto emit = [&](const Run& r) {
        appendNumber(out, block.left + r.x0);
        out.push_back(' ');
        appendNumber(out, block.top + r.y0);
        out.push_back(' ');
        appendNumber(out, r.x1 - r.x0);
        out.push_back(' ');
        appendNumber(out, r.y1 - r.y0);
        out += " re\n";
    };
    for (int32_t y = 0; y <= block.height; ++y) {
        next.clear();
        std::size_t k = 0;  // open runs are in order of x
        for (int32_t x = 0; y < block.height && x < block.width;) {
            if (block.at(x, y) != cell) {
                ++x;
                continue;
            }
            int32_t end = x;
            while (end < block.width && block.at(end, y) == cell) ++end;
            while (k < open.size() && open[k].x0 < x) emit(open[k++]);
            if (k < open.size() && open[k].x0 == x && open[k].x1 == end) {
                Run r = open[k++];
                r.y1 = y + 1;
                next.push_back(r);
            } else {
                next.push_back({x, end, y, y + 1});
            }
            x = end;
        }
        while (k < open.size()) emit(open[k++]);
        std::swap(open, next);
    }
}

struct Writer {
    std::string out;
    std::vector<std::size_t> offsets;  // of objects 1, 2, ...

    void begin(int number) {
        if (offsets.size() < static_cast<std::size_t>(number)) offsets.resize(static_cast<std::size_t>(number));
        offsets[static_cast<std::size_t>(number - 1)] = out.size();
        out += std::to_string(number);
        out += " 0 obj\n";
    }
    void object(int number, const std::string& body) {
        begin(number);
        out += body;
        out += "\nendobj\n";
    }
    void stream(int number, const std::string& dictionary, const std::string& data, bool deflated) {
        begin(number);
        out += "<<";
        out += dictionary;
        if (deflated) out += " /Filter /FlateDecode";
        out += " /Length ";
        out += std::to_string(data.size());
        out += ">>\nstream\n";
        out += data;
        out += "\nendstream\nendobj\n";
    }
};

}  // namespace

std::string writePdf(const VectorSeal& seal) {
    const vector::Record& record = seal.record;
    const double widthPoints = seal.widthPoints();
    const double heightPoints = seal.heightPoints();
    // Canvas pixels to points, y down from the top of the page.
    const double scale = record.width > 0 ? widthPoints / record.width : 0;

    std::string ink;
    for (const uint32_t channel : {seal.colour & 0xFF, (seal.colour >> 8) & 0xFF, (seal.colour >> 16) & 0xFF}) {
        appendFine(ink, channel / 255.0);
        ink.push_back(' ');
    }
    std::string content;
    content.reserve(64 * 1024);
    appendFine(content, scale);
    content += " 0 0 ";
    appendFine(content, -scale);
    content += " 0 ";
    appendFine(content, heightPoints);
    content += " cm\n0 0 ";
    appendNumber(content, record.width);
    content.push_back(' ');
    appendNumber(content, record.height);
    content += " re W n\n";
    content += ink + "rg " + ink + "RG\n";

    vector::Paint fillPaint = vector::Paint::Ink, strokePaint = vector::Paint::Ink;
    double lineWidth = -1;
    int ends = -1;
    const vector::Shape* open = nullptr;
    auto paint = [&] {
        if (open == nullptr) return;
        if (open->kind == vector::Shape::Kind::Fill) {
            content += open->evenOdd ? "f*\n" : "f\n";
        } else {
            content += "S\n";
        }
        open = nullptr;
    };
    auto setFill = [&](vector::Paint p) {
        if (p == fillPaint) return;
        content += p == vector::Paint::Ink ? ink + "rg\n" : std::string("1 g\n");
        fillPaint = p;
    };
    for (std::size_t i = firstVisibleItem(record); i < record.items.size(); ++i) {
        const vector::Item& item = record.items[i];
        if (const auto* block = std::get_if<vector::PixelBlock>(&item)) {
            // The stamped pixels as rectangles, paper then ink: exactly
            // the cells, at every scale a renderer draws them.
            paint();
            setFill(vector::Paint::Paper);
            appendCells(content, *block, vector::PixelBlock::PaperCell);
            content += "f\n";
            setFill(vector::Paint::Ink);
            appendCells(content, *block, vector::PixelBlock::InkCell);
            content += "f\n";
            continue;
        }
        const auto& shape = std::get<vector::Shape>(item);
        if (open != nullptr && canShare(*open, shape)) {
            appendPath(content, shape.path);
            open = &shape;
            continue;
        }
        paint();
        if (shape.kind == vector::Shape::Kind::Fill) {
            setFill(shape.paint);
        } else {
            if (shape.paint != strokePaint) {
                content += shape.paint == vector::Paint::Ink ? ink + "RG\n" : std::string("1 G\n");
                strokePaint = shape.paint;
            }
            if (shape.width != lineWidth) {
                appendNumber(content, shape.width);
                content += " w\n";
                lineWidth = shape.width;
            }
            const int wanted = shape.roundEnds ? 1 : 0;
            if (wanted != ends) {
                content += shape.roundEnds ? "1 J 1 j\n" : "0 J 0 j\n";
                ends = wanted;
            }
        }
        appendPath(content, shape.path);
        open = &shape;
    }
    paint();

    std::string size;
    appendFine(size, widthPoints);
    size.push_back(' ');
    appendFine(size, heightPoints);

    Writer w;
    w.out.reserve(content.size() / 2 + 4096);
    w.out += "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    w.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size +
                    "] /Resources << /XObject << /Seal 4 0 R >> /ExtGState << /Ink 5 0 R >> >> /Contents 6 0 R >>");
    w.stream(4,
             " /Type /XObject /Subtype /Form /BBox [0 0 " + size +
                 "] /Group << /S /Transparency /CS /DeviceRGB /I true /K false >> /Resources << >>",
             deflate(content), true);
    w.object(5, "<< /Type /ExtGState /BM /Multiply >>");
    w.stream(6, "", "q /Ink gs /Seal Do Q", false);
    const int count = 7;
    w.object(count, "<< /Producer (kelvarion) >>");

    const std::size_t xref = w.out.size();
    w.out += "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : w.offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        w.out += line;
    }
    w.out += "trailer\n<< /Size " + std::to_string(count + 1) + " /Root 1 0 R /Info " + std::to_string(count) +
             " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return w.out;
}

}  // namespace kelvarion::document
