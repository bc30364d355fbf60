// PDFs written object by object, for documents no PDF library would write:
// page trees of any shape, numbers of any size, cross-reference tables that
// lie. Objects are given as their text; the table and trailer follow.
//
//     test::RawPdf pdf;
//     pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
//     pdf.add(2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>");
//     pdf.add(3, test::RawPdf::page("2 0 R"));
//     const std::string bytes = pdf.bytes();
#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace kelvarion::test {

class RawPdf {
public:
    void add(int number, const std::string& body) { objects_[number] = body; }

    // An A4 page under `parent` with a grey square at (150, 150) pt,
    // painted by object `contents` (see contentStream).
    static std::string page(const std::string& parent, int contents = 0, const std::string& extra = "") {
        return "<< /Type /Page /Parent " + parent + " /MediaBox [0 0 595 842]" +
               (contents > 0 ? " /Contents " + std::to_string(contents) + " 0 R" : "") + extra + " >>";
    }
    static std::string contentStream(const std::string& content = "0.5 g 150 150 60 60 re f") {
        return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }

    // The file: header, objects in number order, a table whose entries are
    // their offsets moved by `shift[number]` bytes, the trailer.
    std::string bytes(const std::map<int, long long>& shift = {}, int root = 1) const {
        std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
        std::map<int, long long> offsets;
        for (const auto& [number, body] : objects_) {
            offsets[number] = static_cast<long long>(out.size());
            out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        }
        const int size = objects_.empty() ? 1 : objects_.rbegin()->first + 1;
        const std::size_t table = out.size();
        out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
        for (int number = 1; number < size; ++number) {
            char line[32];
            const auto found = offsets.find(number);
            if (found == offsets.end()) {
                std::snprintf(line, sizeof line, "%010d 65535 f \n", 0);
            } else {
                const auto moved = shift.find(number);
                std::snprintf(line, sizeof line, "%010lld 00000 n \n",
                              found->second + (moved == shift.end() ? 0 : moved->second));
            }
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root) + " 0 R >>\nstartxref\n" +
               std::to_string(table) + "\n%%EOF\n";
        return out;
    }

private:
    std::map<int, std::string> objects_;
};

}  // namespace kelvarion::test
