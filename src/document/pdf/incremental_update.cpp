#include "document/pdf/incremental_update.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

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

// Whether `text` starts with "N G obj" for `og`, after white space and
// comments, as QPDF's tokenizer reads an object's header.
bool objectHeaderAt(std::string_view text, QPDFObjGen og) {
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && (pdfSpace(text[i]) || text[i] == '%')) {
            if (text[i] == '%') {
                while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
            } else {
                ++i;
            }
        }
    };
    auto number = [&](long long expected) {
        const std::size_t start = i;
        long long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 12) value = value * 10 + (text[i++] - '0');
        return i > start && value == expected && (i == text.size() || pdfDelimiter(text[i]));
    };
    skipSpace();
    if (!number(og.getObj())) return false;
    skipSpace();
    if (!number(og.getGen())) return false;
    skipSpace();
    return text.substr(i, 3) == "obj" && (i + 3 == text.size() || pdfDelimiter(text[i + 3]));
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

std::string IncrementalUpdate::damage(QPDF& pdf, const InputDocument& input) {
    if (pdf.anyWarnings()) {
        // What was wrong, in QPDF's words, without what QPDF did about it.
        std::string what;
        int said = 0;
        for (const QPDFExc& warning : pdf.getWarnings()) {
            const std::string& detail = warning.getMessageDetail();
            if (detail == "file is damaged" || detail.rfind("Attempting to reconstruct", 0) == 0 || said == 2) continue;
            what += (said++ == 0 ? "" : "; ") + detail;
        }
        return what.empty() ? "QPDF rebuilt its cross-reference table" : what;
    }
    // The entries by offset, so that the file is read once from the start
    // in windows, not once an object.
    std::vector<std::pair<long long, QPDFObjGen>> entries;
    for (const auto& [og, entry] : pdf.getXRefTable()) {
        if (entry.getType() == 1) entries.emplace_back(entry.getOffset(), og);
    }
    std::sort(entries.begin(), entries.end());
    const long long base = headerOffset(input);
    constexpr std::size_t kWindow = 1 << 16, kHeader = 64;
    std::string window;
    long long windowAt = -1;
    for (const auto& [offset, og] : entries) {
        const long long at = base + offset;
        if (windowAt < 0 || at < windowAt || at + static_cast<long long>(kHeader) > windowAt + static_cast<long long>(window.size())) {
            window.resize(kWindow);
            window.resize(input.readInto(at, window.data(), kWindow));
            windowAt = at;
        }
        const std::size_t from = static_cast<std::size_t>(std::min<long long>(at - windowAt, static_cast<long long>(window.size())));
        if (!objectHeaderAt(std::string_view(window).substr(from, kHeader), og)) {
            return "the cross-reference entry of object " + std::to_string(og.getObj()) + " " +
                   std::to_string(og.getGen()) + " points at offset " + std::to_string(offset) +
                   ", where no such object starts";
        }
    }
    return {};
}

void IncrementalUpdate::change(QPDFObjectHandle object) { changed_.push_back(object); }

IncrementalUpdate::Written IncrementalUpdate::write(OutputDocument& out) {
    std::string update;
    const Written written = writeUpdate(update);
    input_.copyTo(out);  // byte for byte
    out.write(update.data(), update.size());
    return written;
}

IncrementalUpdate::Written IncrementalUpdate::writeUpdate(std::string& bytes) {
    Written written;
    written.headerOffset = base_;
    bytes.clear();
    long long offset = input_.size() - base_;
    auto put = [&](const std::string& text) {
        bytes += text;
        offset += static_cast<long long>(text.size());
    };
    const std::string last = input_.read(input_.size() - 1, 1);
    if (last != "\n" && last != "\r") put("\n");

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
