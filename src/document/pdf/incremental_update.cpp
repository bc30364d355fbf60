#include "document/pdf/incremental_update.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "document/stamping/stamp_error.h"

namespace kelvarion::document {

namespace {

// Where the file's header is: a file may start with other bytes, and its
// offsets then count from the header, as QPDF (and other readers) read
// them: the first "%PDF-" of the first 1024 bytes followed by a version
// number (digits, a point, digits), else 0.
long long headerOffset(const InputDocument& input) {
    const std::string head = input.read(0, 1024);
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

// Where the last cross-reference section starts (counted from the header
// at `base`), and whether it is a table (else a stream); false when the
// file has no startxref.
bool lastCrossReference(const InputDocument& input, long long base, long long& offset, bool& table) {
    const long long size = input.size();
    const long long tail = std::min<long long>(size, 1054);
    const std::string end = input.read(size - tail, static_cast<std::size_t>(tail));
    if (end.size() != static_cast<std::size_t>(tail)) return false;
    if (!startxrefValue(end, offset) || offset <= 0 || offset >= size - base) return false;
    const std::string head = input.read(base + offset, 4);
    if (head.size() != 4) return false;
    table = head == "xref";
    return true;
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

}  // namespace

IncrementalUpdate::IncrementalUpdate(QPDF& pdf, const InputDocument& input) : pdf_(pdf), input_(input) {
    // Offsets in the update count from the header, as the input's own do.
    base_ = headerOffset(input);
    if (!lastCrossReference(input, base_, previous_, table_)) {
        badDocument(input.name() + " has no cross-reference section at its end");
    }
    for (const auto& [og, entry] : pdf.getXRefTable()) {
        existing_.insert(og);
        size_ = std::max(size_, og.getObj() + 1);
    }
    QPDFObjectHandle trailer = pdf.getTrailer();
    if (trailer.getKey("/Size").isInteger()) {
        size_ = std::max<int>(size_, static_cast<int>(trailer.getKey("/Size").getIntValue()));
    }
}

void IncrementalUpdate::change(QPDFObjectHandle object) { changed_.push_back(object); }

IncrementalUpdate::Written IncrementalUpdate::write(OutputDocument& out) {
    Written written;
    written.headerOffset = base_;
    // The input, byte for byte.
    input_.rewind();
    std::vector<char> buffer(1 << 20);
    char last = '\n';
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), input_.stream())) > 0;) {
        out.write(buffer.data(), n);
        last = buffer[n - 1];
    }
    if (std::ferror(input_.stream())) stampFailure(KELVARION_ERROR_IO, "input: cannot read " + input_.name());
    long long offset = input_.size() - base_;
    auto put = [&](const std::string& text) {
        out.write(text.data(), text.size());
        offset += static_cast<long long>(text.size());
    };
    if (last != '\n' && last != '\r') put("\n");

    std::vector<QPDFObjectHandle> objects;
    std::set<QPDFObjGen> seen;
    for (const QPDFObjectHandle& object : changed_) {
        if (object.isIndirect() && seen.insert(object.getObjGen()).second) objects.push_back(object);
    }
    for (const QPDFObjectHandle& object : changed_) collectNew(object, existing_, seen, objects, true);
    std::map<int, std::pair<long long, int>> entries;  // object -> offset, generation
    int highest = size_ - 1;
    for (QPDFObjectHandle& object : objects) {
        const QPDFObjGen og = object.getObjGen();
        entries[og.getObj()] = {offset, og.getGen()};
        written.offsets[og] = offset;
        highest = std::max(highest, og.getObj());
        put(std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n" + serialised(object) +
            "\nendobj\n");
    }

    // The trailer's keys that carry on, and the document's identifier with
    // a new second half.
    QPDFObjectHandle trailer = pdf_.getTrailer();
    std::string keys;
    for (const char* key : {"/Root", "/Info"}) {
        if (trailer.hasKey(key)) keys += std::string(" ") + key + " " + trailer.getKey(key).unparse();
    }
    std::string first = QUtil::hex_encode(std::to_string(input_.size()) + input_.description());
    QPDFObjectHandle id = trailer.getKey("/ID");
    if (id.isArray() && id.getArrayNItems() == 2 && id.getArrayItem(0).isString()) {
        first = QUtil::hex_encode(id.getArrayItem(0).getStringValue());
    }
    const std::string second = QUtil::hex_encode(std::to_string(std::time(nullptr)) + std::to_string(offset) +
                                                 std::to_string(objects.size()));
    keys += " /ID [<" + first + "> <" + second + ">] /Prev " + std::to_string(previous_);

    written.crossReference = offset;
    if (table_) {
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
    put("startxref\n" + std::to_string(written.crossReference) + "\n%%EOF\n");
    written.end = offset;
    return written;
}

}  // namespace kelvarion::document
