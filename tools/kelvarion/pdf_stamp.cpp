#include "pdf_stamp.h"

#define POINTERHOLDER_TRANSITION 4  // std::shared_ptr throughout
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <set>

#include "cli_error.h"
#include "output_file.h"

namespace kelvarion::cli {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPointsPerMm = 72.0 / 25.4;

struct Box {
    double x0, y0, x1, y1;
};

bool readBox(QPDFObjectHandle array, Box& box) {
    if (!array.isArray() || array.getArrayNItems() != 4) return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (!item.isNumber()) return false;
        v[i] = item.getNumericValue();
    }
    box = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
    return true;
}

std::string pdfNumber(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", std::fabs(value) < 1e-9 ? 0.0 : value);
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

PageFrame frameOf(QPDFPageObjectHelper& page, int number) {
    PageFrame frame;
    Box media{}, crop{};
    if (!readBox(page.getAttribute("/MediaBox", false), media)) {
        throw UsageError("page " + std::to_string(number) + " has no valid MediaBox");
    }
    if (!readBox(page.getAttribute("/CropBox", false), crop)) crop = media;
    frame.box = {std::max(media.x0, crop.x0), std::max(media.y0, crop.y0), std::min(media.x1, crop.x1),
                 std::min(media.y1, crop.y1)};
    if (frame.box.x1 <= frame.box.x0 || frame.box.y1 <= frame.box.y0) frame.box = media;
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger()) frame.rotate = static_cast<int>(((rotate.getIntValue() % 360) + 360) % 360) / 90 * 90;
    QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
    if (unit.isNumber() && unit.getNumericValue() > 0) frame.userUnit = unit.getNumericValue();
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

// Every new indirect object reachable from `h`: those the input's
// cross-reference table does not hold.
void collectNew(QPDFObjectHandle h, const std::set<QPDFObjGen>& existing, std::set<QPDFObjGen>& seen,
                std::vector<QPDFObjectHandle>& out, bool root = false) {
    if (h.isIndirect() && !root) {
        const QPDFObjGen og = h.getObjGen();
        if (existing.count(og) != 0 || !seen.insert(og).second) return;
        out.push_back(h);
    }
    if (h.isStream()) {
        collectNew(h.getDict(), existing, seen, out);
    } else if (h.isDictionary()) {
        for (const std::string& key : h.getKeys()) collectNew(h.getKey(key), existing, seen, out);
    } else if (h.isArray()) {
        for (int i = 0; i < h.getArrayNItems(); ++i) collectNew(h.getArrayItem(i), existing, seen, out);
    }
}

std::string serialised(QPDFObjectHandle h) {
    if (!h.isStream()) return h.unparseResolved();
    const std::shared_ptr<Buffer> data = h.getRawStreamData();
    QPDFObjectHandle dictionary = h.getDict().shallowCopy();
    dictionary.replaceKey("/Length", QPDFObjectHandle::newInteger(static_cast<long long>(data->getSize())));
    std::string text = dictionary.unparse();
    text += "\nstream\n";
    text.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    text += "\nendstream";
    return text;
}

// Where the file's header is: a file may start with other bytes, and its
// offsets then count from the header, as QPDF (and other readers) read
// them: the first "%PDF-" of the first 1024 bytes followed by a version
// number (digits, a point, digits), else 0.
long long headerOffset(std::FILE* file) {
    std::string head(1024, '\0');
    if (std::fseek(file, 0, SEEK_SET) != 0) return 0;
    head.resize(std::fread(head.data(), 1, head.size(), file));
    for (std::size_t at = head.find("%PDF-"); at != std::string::npos; at = head.find("%PDF-", at + 1)) {
        std::size_t i = at + 5;
        auto digits = [&] {
            const std::size_t start = i;
            while (i < head.size() && head[i] >= '0' && head[i] <= '9') ++i;
            return i > start;
        };
        if (digits() && i < head.size() && head[i] == '.' && (++i, digits())) return static_cast<long long>(at);
    }
    return 0;
}

// White space and delimiters as QPDF's tokenizer knows them.
bool pdfSpace(char c) { return c == '\0' || std::strchr(" \t\n\v\f\r", c) != nullptr; }
bool pdfDelimiter(char c) { return pdfSpace(c) || std::strchr("()<>[]{}/%", c) != nullptr; }

// The number after the last "startxref" of `end` that is followed by an
// integer, passing over white space and comments: the one QPDF reads (it
// passes over a "startxref" followed by anything else, and looks no
// further back than the file's last 1054 bytes).
bool startxrefValue(const std::string& end, long long& offset) {
    for (std::size_t at = end.rfind("startxref"); at != std::string::npos;
         at = at == 0 ? std::string::npos : end.rfind("startxref", at - 1)) {
        std::size_t i = at + 9;
        if (i < end.size() && !pdfDelimiter(end[i])) continue;  // a longer word
        while (i < end.size() && (pdfSpace(end[i]) || end[i] == '%')) {
            if (end[i] == '%') {
                while (i < end.size() && end[i] != '\n' && end[i] != '\r') ++i;
            } else {
                ++i;
            }
        }
        const std::size_t start = i;
        if (i < end.size() && (end[i] == '+' || end[i] == '-')) ++i;
        const std::size_t digits = i;
        while (i < end.size() && end[i] >= '0' && end[i] <= '9') ++i;
        if (i == digits || (i < end.size() && !pdfDelimiter(end[i]))) continue;  // no integer
        offset = std::atoll(end.c_str() + start);
        return true;
    }
    return false;
}

// The file's tail: where its last cross-reference section starts (counted
// from the header at `base`), and whether it is a table (else a stream);
// false when it has no startxref.
bool lastCrossReference(std::FILE* file, long long size, long long base, long long& offset, bool& table) {
    const long long tail = std::min<long long>(size, 1054);
    std::string end(static_cast<std::size_t>(tail), '\0');
    if (std::fseek(file, static_cast<long>(size - tail), SEEK_SET) != 0 ||
        std::fread(end.data(), 1, end.size(), file) != end.size()) {
        return false;
    }
    if (!startxrefValue(end, offset) || offset <= 0 || offset >= size - base) return false;
    char head[8] = {};
    if (std::fseek(file, static_cast<long>(base + offset), SEEK_SET) != 0 || std::fread(head, 1, 4, file) != 4) {
        return false;
    }
    table = std::memcmp(head, "xref", 4) == 0;
    return true;
}

class InputFile {
public:
    explicit InputFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
        if (file_ == nullptr) throw OperationError("cannot read " + inQuotes(path) + ": " + std::strerror(errno));
    }
    ~InputFile() { std::fclose(file_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    std::FILE* get() const { return file_; }

private:
    std::FILE* file_;
};

void writeAll(std::FILE* out, const char* data, std::size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, out) != size) throw OperationError("cannot write the output");
}

// Calls each(first, count, begin, end) for every run of consecutive object
// numbers among `entries` (a map ordered by object number): a
// cross-reference section's subsections.
template <typename Entries, typename Each>
void forEachRun(const Entries& entries, Each each) {
    for (auto it = entries.begin(); it != entries.end();) {
        auto end = it;
        int count = 0;
        while (end != entries.end() && end->first == it->first + count) {
            ++end;
            ++count;
        }
        each(it->first, count, it, end);
        it = end;
    }
}

void stampDocument(PdfStamp stamp) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        pdf.processFile(stamp.input.c_str());
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() == qpdf_e_password) {
            throw UsageError(inQuotes(stamp.input) + " is encrypted with a password; decrypt it first "
                             "(qpdf --decrypt --password=...) to stamp it");
        }
        throw UsageError(inQuotes(stamp.input) + " is not a PDF that can be read: " + error.what());
    } catch (const std::exception& error) {
        throw UsageError(inQuotes(stamp.input) + " is not a PDF that can be read: " + error.what());
    }
    if (pdf.isEncrypted()) {
        throw UsageError(inQuotes(stamp.input) + " is encrypted; decrypt it first (qpdf --decrypt) to stamp it");
    }
    // A rebuilt cross-reference table leaves nothing to append to.
    const bool rebuilt = pdf.anyWarnings();

    QPDF seal;
    seal.setSuppressWarnings(true);
    seal.processMemoryFile("the seal", stamp.sealPdf.data(), stamp.sealPdf.size());
    QPDFObjectHandle sealPage = seal.getAllPages().at(0);
    QPDFObjectHandle sealForm = sealPage.getKey("/Resources").getKey("/XObject").getKey("/Seal");
    Box sealBox{};
    if (!sealForm.isStream() || !readBox(sealForm.getDict().getKey("/BBox"), sealBox)) {
        throw OperationError("the library's seal document has no /Seal form");
    }
    const double sealWidth = sealBox.x1 - sealBox.x0, sealHeight = sealBox.y1 - sealBox.y0;  // points

    std::vector<QPDFPageObjectHelper> pages;
    try {
        pages = QPDFPageDocumentHelper(pdf).getAllPages();
    } catch (const std::exception& error) {
        throw UsageError(inQuotes(stamp.input) + ": its pages cannot be read: " + error.what());
    }
    const auto pageCount = static_cast<int32_t>(pages.size());
    // (--pages all would choose none, and the update would be empty.)
    if (pageCount == 0) throw UsageError(inQuotes(stamp.input) + " has no pages to stamp");
    try {
        stamp.pages = stamp.across ? acrossPages(stamp.pagesText, pageCount)
                                   : pageList(stamp.pagesText, pageCount, stamp.pagesOption);
    } catch (const UsageError& error) {
        throw UsageError(std::string(error.what()) + " in " + inQuotes(stamp.input));
    }

    std::set<QPDFObjGen> existing;
    int size = 1;
    for (const auto& [og, entry] : pdf.getXRefTable()) {
        existing.insert(og);
        size = std::max(size, og.getObj() + 1);
    }
    QPDFObjectHandle trailer = pdf.getTrailer();
    if (trailer.getKey("/Size").isInteger()) size = std::max<int>(size, static_cast<int>(trailer.getKey("/Size").getIntValue()));

    QPDFObjectHandle form = pdf.copyForeignObject(sealForm);
    QPDFObjectHandle blend = QPDFObjectHandle::newDictionary();
    blend.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
    blend.replaceKey("/BM", QPDFObjectHandle::newName("/Multiply"));
    blend.replaceKey("/ca", QPDFObjectHandle::newReal(stamp.placement.opacity, 4));
    blend.replaceKey("/CA", QPDFObjectHandle::newReal(stamp.placement.opacity, 4));
    blend = pdf.makeIndirectObject(blend);
    QPDFObjectHandle open = pdf.newStream("q\n");

    std::vector<QPDFObjectHandle> changedPages;
    for (std::size_t i = 0; i < stamp.pages.size(); ++i) {
        const int32_t number = stamp.pages[i];
        QPDFPageObjectHelper& page = pages[static_cast<std::size_t>(number - 1)];
        const PageFrame frame = frameOf(page, number);
        Placement placement = stamp.placement;
        if (stamp.across) {
            placement.slices = static_cast<int32_t>(stamp.pages.size());
            placement.slice = static_cast<int32_t>(i);
        }
        // Millimetres and the seal's points in this page's user units.
        const double unitsPerMm = kPointsPerMm / frame.userUnit;
        const double w = sealWidth / frame.userUnit, h = sealHeight / frame.userUnit;
        const double seenWidth = turnedWidth(w, h, placement.rotation);
        const SeenPoint centre = sealCentre(placement, frame.seenWidth(), frame.seenHeight(), unitsPerMm, seenWidth);
        if (centre.y < 0 || centre.y > frame.seenHeight() ||
            (!stamp.across && (centre.x < 0 || centre.x > frame.seenWidth()))) {
            throw UsageError("the seal's centre falls off page " + std::to_string(number) + " (" +
                             formatNumber(frame.seenWidth() / unitsPerMm) + " x " +
                             formatNumber(frame.seenHeight() / unitsPerMm) + " mm): check --corner, --x and --y");
        }
        const std::array<double, 2> at = frame.user(centre.x, centre.y);
        // Turned as asked, and by the page's rotation, so that it is seen
        // upright; about its centre, scaled to the page's user unit.
        const double angle = (placement.rotation + frame.rotate) * kPi / 180;
        const double s = 1 / frame.userUnit;
        const double a = s * std::cos(angle), b = s * std::sin(angle), c = -b, d = a;
        const double e = at[0] - (a * sealWidth / 2 + c * sealHeight / 2);
        const double f = at[1] - (b * sealWidth / 2 + d * sealHeight / 2);

        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        resources = resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
        QPDFObjectHandle xobjects = ownSubdictionary(resources, "/XObject");
        QPDFObjectHandle states = ownSubdictionary(resources, "/ExtGState");
        const std::string formName = freeName(xobjects, "/KelvarionSeal");
        const std::string stateName = freeName(states, "/KelvarionInk");
        xobjects.replaceKey(formName, form);
        states.replaceKey(stateName, blend);

        std::string content = "\nQ\nq\n";
        if (stamp.across) {
            // Only this page's slice: the strip at the seen right edge.
            const double slice = seenWidth / placement.slices;
            const auto p0 = frame.user(frame.seenWidth() - slice, 0);
            const auto p1 = frame.user(frame.seenWidth(), frame.seenHeight());
            content += pdfNumber(std::min(p0[0], p1[0])) + " " + pdfNumber(std::min(p0[1], p1[1])) + " " +
                       pdfNumber(std::fabs(p1[0] - p0[0])) + " " + pdfNumber(std::fabs(p1[1] - p0[1])) + " re W n\n";
        }
        content += stateName + " gs\n" + pdfNumber(a) + " " + pdfNumber(b) + " " + pdfNumber(c) + " " + pdfNumber(d) + " " +
                   pdfNumber(e) + " " + pdfNumber(f) + " cm\n" + formName + " Do\nQ\n";

        QPDFObjectHandle contents = QPDFObjectHandle::newArray();
        contents.appendItem(open);
        QPDFObjectHandle existing = page.getObjectHandle().getKey("/Contents");
        if (existing.isArray()) {
            for (int k = 0; k < existing.getArrayNItems(); ++k) contents.appendItem(existing.getArrayItem(k));
        } else if (existing.isStream()) {
            contents.appendItem(existing);
        }
        contents.appendItem(pdf.newStream(content));
        QPDFObjectHandle dictionary = page.getObjectHandle();
        dictionary.replaceKey("/Contents", contents);
        dictionary.replaceKey("/Resources", resources);
        changedPages.push_back(dictionary);
    }

    OutputFile file(stamp.output);
    if (rebuilt) {
        warn(inQuotes(stamp.input) + " has a damaged cross-reference table, which QPDF rebuilt: the output is written "
             "anew (every object kept, earlier incremental updates merged)");
        QPDFWriter writer(pdf);
        writer.setOutputFile(stamp.output.c_str(), file.stream(), false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.write();
        file.commit();
        return;
    }

    InputFile input(stamp.input);
    long long inputSize = 0;
    if (std::fseek(input.get(), 0, SEEK_END) != 0 || (inputSize = std::ftell(input.get())) < 0) {
        throw OperationError("cannot read " + inQuotes(stamp.input));
    }
    // Offsets in the update count from the header, as the input's own do.
    const long long base = headerOffset(input.get());
    long long previous = 0;
    bool table = true;
    if (!lastCrossReference(input.get(), inputSize, base, previous, table)) {
        throw UsageError(inQuotes(stamp.input) + " has no cross-reference section at its end");
    }
    // The input, byte for byte.
    std::FILE* out = file.stream();
    std::rewind(input.get());
    std::vector<char> buffer(1 << 20);
    char last = '\n';
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), input.get())) > 0;) {
        writeAll(out, buffer.data(), n);
        last = buffer[n - 1];
    }
    if (std::ferror(input.get())) throw OperationError("cannot read " + inQuotes(stamp.input));
    long long offset = inputSize - base;
    auto put = [&](const std::string& text) {
        writeAll(out, text.data(), text.size());
        offset += static_cast<long long>(text.size());
    };
    if (last != '\n' && last != '\r') put("\n");

    std::vector<QPDFObjectHandle> objects = changedPages;
    std::set<QPDFObjGen> seen;
    for (const QPDFObjectHandle& page : changedPages) collectNew(page, existing, seen, objects, true);
    std::map<int, std::pair<long long, int>> entries;  // object -> offset, generation
    int highest = size - 1;
    for (QPDFObjectHandle& object : objects) {
        const QPDFObjGen og = object.getObjGen();
        entries[og.getObj()] = {offset, og.getGen()};
        highest = std::max(highest, og.getObj());
        put(std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n" + serialised(object) +
            "\nendobj\n");
    }

    // The trailer's keys that carry on, and the document's identifier with
    // a new second half.
    std::string keys;
    for (const char* key : {"/Root", "/Info"}) {
        if (trailer.hasKey(key)) keys += std::string(" ") + key + " " + trailer.getKey(key).unparse();
    }
    std::string first = QUtil::hex_encode(std::to_string(inputSize) + stamp.input);
    QPDFObjectHandle id = trailer.getKey("/ID");
    if (id.isArray() && id.getArrayNItems() == 2 && id.getArrayItem(0).isString()) {
        first = QUtil::hex_encode(id.getArrayItem(0).getStringValue());
    }
    const std::string second = QUtil::hex_encode(std::to_string(std::time(nullptr)) + std::to_string(offset) +
                                                 std::to_string(objects.size()));
    keys += " /ID [<" + first + "> <" + second + ">] /Prev " + std::to_string(previous);

    const long long xref = offset;
    if (table) {
        std::string section = "xref\n";
        forEachRun(entries, [&](int first, int count, auto begin, auto end) {
            section += std::to_string(first) + " " + std::to_string(count) + "\n";
            for (auto it = begin; it != end; ++it) {
                char line[32];
                std::snprintf(line, sizeof line, "%010lld %05d n \n", it->second.first, it->second.second);
                section += line;
            }
        });
        section += "trailer\n<< /Size " + std::to_string(highest + 1) + keys + " >>\n";
        put(section);
    } else {
        // A cross-reference stream, as the input's last section is: its own
        // entry included, each entry 1 + 8 + 2 bytes.
        const int self = highest + 1;
        entries[self] = {offset, 0};
        std::string index, data;
        forEachRun(entries, [&](int first, int count, auto begin, auto end) {
            index += std::to_string(first) + " " + std::to_string(count) + " ";
            for (auto it = begin; it != end; ++it) {
                data.push_back('\x01');
                for (int shift = 56; shift >= 0; shift -= 8) data.push_back(static_cast<char>(it->second.first >> shift));
                data.push_back(static_cast<char>(it->second.second >> 8));
                data.push_back(static_cast<char>(it->second.second));
            }
        });
        index.pop_back();
        put(std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(self + 1) + " /Index [" + index +
            "] /W [1 8 2]" + keys + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
            "\nendstream\nendobj\n");
    }
    put("startxref\n" + std::to_string(xref) + "\n%%EOF\n");
    file.commit();
}

}  // namespace

void stampPdfDocument(PdfStamp stamp) {
    const std::string input = stamp.input;
    try {
        stampDocument(std::move(stamp));
    } catch (const UsageError&) {
        throw;
    } catch (const OperationError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const QPDFExc& error) {
        // QPDF reads each object when it is first used: damage QPDF could
        // not repair shows here, as the pages are stamped or the document
        // is written.
        if (error.getErrorCode() == qpdf_e_system) throw OperationError(std::string("cannot stamp: ") + error.what());
        throw UsageError(inQuotes(input) + " is not a PDF that can be stamped: " + error.what());
    } catch (const std::exception& error) {
        // QPDF's logic_error and runtime_error for objects of the wrong type.
        throw UsageError(inQuotes(input) + " is not a PDF that can be stamped: " + error.what());
    }
}

}  // namespace kelvarion::cli
