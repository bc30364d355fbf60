/*
 * Takes a PDF apart into numbered object bodies, changes one thing and puts it together again. The
 * seed drives a single random generator, whose first draw picks one of eight kinds of change. The
 * kinds that alter objects work on the parsed model before it is written, so the fresh
 * cross-reference table fits the changed bodies. The others let the model be written untouched and
 * then edit the finished bytes, using the offsets that the writer recorded. An empty string means
 * that the chosen change found nothing to work on or that the result passed the limit.
 */
#include "pdf_mutations.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace kelvarion::fuzz {

namespace {

struct Model {
    std::string header = "%PDF-1.4";
    // Each body is the exact text between "obj" and "endobj", line breaks and stream data
    // included, so writing it back between the same words restores it.
    std::map<int, std::string> objects;  // number -> body
    int root = 0;
};

// `end` is set past the digits even when the answer is false. Runs of eight digits or more are
// refused, which keeps a following atoi within int.
bool digitsAt(const std::string& text, std::size_t at, std::size_t& end) {
    end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    return end > at && end - at < 8;
}

// The objects as the file lists them (a later one of a number replaces the
// earlier, as an update would).
Model parse(const std::string& pdf) {
    Model model;
    if (pdf.rfind("%PDF-", 0) == 0) model.header = pdf.substr(0, std::min<std::size_t>(pdf.find_first_of("\r\n"), 12));
    // The search looks for " obj" with its space, so "endobj" does not match. It resumes just
    // after each match rather than after the body, so the same text inside a stream is examined
    // too.
    for (std::size_t at = pdf.find(" obj"); at != std::string::npos; at = pdf.find(" obj", at + 4)) {
        // "N G obj": back over the generation and the number.
        std::size_t start = at;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(pdf[start - 1]))) --start;
        if (start == at || start < 2 || pdf[start - 1] != ' ') continue;
        std::size_t number = start - 1;
        while (number > 0 && std::isdigit(static_cast<unsigned char>(pdf[number - 1]))) --number;
        if (number == start - 1 || (number > 0 && !std::isspace(static_cast<unsigned char>(pdf[number - 1])))) continue;
        const std::size_t end = pdf.find("endobj", at);
        if (end == std::string::npos) break;
        const int n = std::atoi(pdf.c_str() + number);
        // The upper bound also bounds the output: write() emits a 20-byte row for every number up
        // to the highest, used or not.
        if (n <= 0 || n > 100000) continue;
        model.objects[n] = pdf.substr(at + 4, end - at - 4);
    }
    const std::size_t root = pdf.rfind("/Root");
    if (root != std::string::npos) {
        std::size_t at = root + 5, end = 0;
        while (at < pdf.size() && pdf[at] == ' ') ++at;
        if (digitsAt(pdf, at, end)) model.root = std::atoi(pdf.c_str() + at);
    }
    return model;
}

struct Written {
    std::string bytes;
    std::map<int, std::size_t> offsets;
    std::size_t table = 0;
};

// `size` must be above every object number in the model, since an object at or past it would be
// written without a row in the table. Generations are not kept: each object is written as
// generation 0.
Written write(const Model& model, int size) {
    Written out;
    out.bytes = model.header + "\n%\xe2\xe3\xcf\xd3\n";
    for (const auto& [number, body] : model.objects) {
        out.offsets[number] = out.bytes.size();
        out.bytes += std::to_string(number) + " 0 obj" + body + "endobj\n";
    }
    out.table = out.bytes.size();
    out.bytes += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    // Every row is exactly 20 bytes, the trailing space and newline included, as the PDF format
    // requires; the offset change below relies on it to compute a row's position. A number without
    // an object gets a free row, so the rows stay aligned with the numbers.
    for (int number = 1; number < size; ++number) {
        char line[32];
        const auto found = out.offsets.find(number);
        if (found == out.offsets.end()) {
            std::snprintf(line, sizeof line, "%010d 65535 f \n", 0);
        } else {
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", found->second);
        }
        out.bytes += line;
    }
    out.bytes += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(model.root) +
                 " 0 R >>\nstartxref\n" + std::to_string(out.table) + "\n%%EOF\n";
    return out;
}

int highest(const Model& model) { return model.objects.empty() ? 0 : model.objects.rbegin()->first; }

// The references "N G R" inside the object's /Kids array: their offsets in
// the body, and the array's end.
std::vector<std::pair<std::size_t, std::size_t>> kidReferences(const std::string& body) {
    std::vector<std::pair<std::size_t, std::size_t>> refs;
    const std::size_t kids = body.find("/Kids");
    if (kids == std::string::npos) return refs;
    const std::size_t open = body.find('[', kids), close = body.find(']', kids);
    if (open == std::string::npos || close == std::string::npos || close < open) return refs;
    for (std::size_t at = open + 1; at < close;) {
        std::size_t end = 0;
        if (!digitsAt(body, at, end)) {
            ++at;
            continue;
        }
        const std::size_t r = body.find(" R", end);
        // The distance from the number's end to " R" leaves room for a space and a generation of
        // up to three digits. For "12 0 R" it is 2. The pair's second offset is one past the R, so
        // the two delimit the whole reference.
        if (r == std::string::npos || r > close || r - end > 4) break;
        refs.emplace_back(at, r + 2);
        at = r + 2;
    }
    return refs;
}

// Only objects with at least one kid reference are listed, so callers may take a random index
// modulo the reference count without dividing by zero.
std::vector<int> nodes(const Model& model) {
    std::vector<int> found;
    for (const auto& [number, body] : model.objects) {
        if (!kidReferences(body).empty()) found.push_back(number);
    }
    return found;
}

// The first three literals have no comma between them and join into one very long number. The
// entries around 2147483647 lie on both sides of the 32-bit signed limits, and the one of twenty
// nines is too large for 64 bits.
const char* const kNumbers[] = {
    "1" "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000.5",
    "-2147483649", "2147483648", "2147483647", "0", "-0", "0.0000000001", "99999999999999999999", "-1", "360",
    "-90", "3.5", "75001", "1000000"};

// Replaces the number after `key` in some object.
bool changeNumber(Model& model, std::mt19937& random, const char* key) {
    std::vector<std::pair<int, std::size_t>> places;
    for (const auto& [number, body] : model.objects) {
        for (std::size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
            places.emplace_back(number, at + std::string(key).size());
        }
    }
    if (places.empty()) return false;
    // False means that the model is unchanged, either because the key is nowhere or because no
    // number follows it.
    auto [number, at] = places[random() % places.size()];
    std::string& body = model.objects[number];
    while (at < body.size() && (body[at] == ' ' || body[at] == '[')) ++at;
    // One of the box's four numbers, or the value.
    for (unsigned skip = random() % 4; skip > 0 && body.find(' ', at) != std::string::npos; --skip) {
        const std::size_t next = body.find(' ', at) + 1;
        if (next >= body.size() || !(std::isdigit(static_cast<unsigned char>(body[next])) || body[next] == '-')) break;
        at = next;
    }
    std::size_t end = at;
    while (end < body.size() && (std::isdigit(static_cast<unsigned char>(body[end])) || body[end] == '.' || body[end] == '-')) ++end;
    if (end == at) return false;
    body.replace(at, end - at, kNumbers[random() % (sizeof kNumbers / sizeof kNumbers[0])]);
    return true;
}

}  // namespace

std::string mutatePdfStructure(const std::string& pdf, unsigned seed, std::size_t limit) {
    Model model = parse(pdf);
    if (model.objects.empty() || model.root == 0) return {};
    std::mt19937 random(seed);
    const std::vector<int> pageNodes = nodes(model);
    // The first unused object number, and the table's row count as row 0 is included.
    int size = highest(model) + 1;
    const unsigned kind = random() % 8;
    switch (kind) {
        case 0: {  // deeper: a chain of nodes between a node and a kid
            if (pageNodes.empty()) return {};
            const int node = pageNodes[random() % pageNodes.size()];
            const auto refs = kidReferences(model.objects[node]);
            const auto [at, end] = refs[random() % refs.size()];
            const std::string kid = model.objects[node].substr(at, end - at);
            const int depth = 1 + static_cast<int>(random() % 80);
            const bool parents = random() % 2 == 0;
            int first = size;
            // With size 10, depth 3, node 2 and kid "5 0 R", objects 10, 11 and 12 are added, each
            // pointing to the next and 12 to the kid; node 2 then refers to 10 and size becomes
            // 13. The kid's own /Parent is left as it was.
            for (int level = 0; level < depth; ++level) {
                const int number = size + level;
                const std::string below = level + 1 < depth ? std::to_string(number + 1) + " 0 R" : kid;
                const std::string parent = level == 0 ? std::to_string(node) : std::to_string(number - 1);
                model.objects[number] = "\n<< /Type /Pages /Kids [" + below + "] /Count 1" +
                                        (parents ? " /Parent " + parent + " 0 R" : "") + " >>\n";
            }
            model.objects[node].replace(at, end - at, std::to_string(first) + " 0 R");
            size += depth;
            break;
        }
        case 1: {  // another shape: a kid repeated, dropped, looping, missing or direct
            if (pageNodes.empty()) return {};
            const int node = pageNodes[random() % pageNodes.size()];
            std::string& body = model.objects[node];
            const auto refs = kidReferences(body);
            const auto [at, end] = refs[random() % refs.size()];
            const std::string kid = body.substr(at, end - at);
            switch (random() % 5) {
                case 0: body.insert(end, " " + kid); break;
                case 1: body.erase(at, end - at); break;
                case 2: body.replace(at, end - at, std::to_string(model.root == node ? node : pageNodes[0]) + " 0 R"); break;
                // No object has a number this high, so the reference leads nowhere.
                case 3: body.replace(at, end - at, std::to_string(size + 7) + " 0 R"); break;
                default: {
                    const int number = std::atoi(kid.c_str());
                    const auto found = model.objects.find(number);
                    // A stream cannot be written directly inside another object, so such a kid is
                    // passed over.
                    if (found == model.objects.end() || found->second.find("stream") != std::string::npos) return {};
                    const std::string direct = found->second;
                    body.replace(at, end - at, direct);
                }
            }
            break;
        }
        case 2:
            if (!changeNumber(model, random, random() % 2 ? "/MediaBox" : "/CropBox")) return {};
            break;
        case 3: {
            const char* const keys[] = {"/Count", "/Rotate", "/UserUnit", "/Length"};
            if (!changeNumber(model, random, keys[random() % 4])) return {};
            break;
        }
        case 4: {  // a stream's length moved
            std::vector<int> streams;
            for (const auto& [number, body] : model.objects) {
                if (body.find("/Length") != std::string::npos) streams.push_back(number);
            }
            if (streams.empty()) return {};
            std::string& body = model.objects[streams[random() % streams.size()]];
            std::size_t at = body.find("/Length") + 7;
            while (at < body.size() && body[at] == ' ') ++at;
            std::size_t end = at;
            while (end < body.size() && std::isdigit(static_cast<unsigned char>(body[end]))) ++end;
            // The cap keeps the sums below from overflowing. The move of -length gives 0, and
            // negative results are raised to 0: a length of 3 moved by -5 becomes 0. Where the
            // length is a reference such as "8 0 R", the object number 8 is what moves.
            const long length = std::min(std::atol(body.c_str() + at), 1L << 40);
            const long moves[] = {-1, 1, -length, 7, 1000000, -5};
            body.replace(at, end - at, std::to_string(std::max(0L, length + moves[random() % 6])));
            break;
        }
        default:
            break;
    }
    Written out = write(model, size);
    if (kind == 5) {  // offsets moved, or the table's start missed
        const unsigned entries = 1 + random() % 3;
        for (unsigned i = 0; i < entries && !out.offsets.empty(); ++i) {
            auto it = out.offsets.begin();
            std::advance(it, random() % out.offsets.size());
            // Row 0 is the free head, so object n's row starts 20 * n bytes after the first row.
            // With the table at 500 and size 13 the rows begin at 500 + 7 + 2 + 1 = 510, and
            // object 4's is at 590. Only the ten offset digits are overwritten, so nothing after
            // them shifts.
            const std::size_t line = out.table + std::string("xref\n0 ").size() + std::to_string(size).size() + 1 +
                                     20 * static_cast<std::size_t>(it->first);
            const long moved = static_cast<long>(it->second) + static_cast<long>(random() % 41) - 20;
            char text[16];
            std::snprintf(text, sizeof text, "%010ld", std::max(0L, moved));
            if (line + 10 <= out.bytes.size()) out.bytes.replace(line, 10, text);
        }
        if (random() % 4 == 0) {
            const std::size_t start = out.bytes.rfind("startxref\n") + 10;
            out.bytes.replace(start, out.bytes.find('\n', start) - start, std::to_string(out.table + 3));
        }
    } else if (kind == 6 || kind == 7) {  // an update redefining an object, as it was or with a box changed
        auto it = out.offsets.begin();
        std::advance(it, random() % out.offsets.size());
        int number = it->first;
        Model changed = model;
        if (kind == 7 && changeNumber(changed, random, "/MediaBox")) {
            // changeNumber does not say which object it altered, so the bodies are compared. If
            // the new number equals the old one, nothing differs and the object picked at random
            // is redefined as it was.
            for (const auto& [n, body] : changed.objects) {
                if (body != model.objects[n]) number = n;
            }
        }
        const std::size_t offset = out.bytes.size();
        out.bytes += std::to_string(number) + " 0 obj" + changed.objects[number] + "endobj\n";
        const std::size_t table = out.bytes.size();
        // In about a third of the updates the new row's offset is shifted by -15 to 14 bytes,
        // where 0 is possible.
        const long stale = random() % 3 == 0 ? static_cast<long>(random() % 30) - 15 : 0;
        char line[32];
        std::snprintf(line, sizeof line, "%010ld 00000 n \n", std::max(0L, static_cast<long>(offset) + stale));
        // The update's table has one row; /Prev leads to the first table for all other objects.
        // /Size can stay, since the number redefined is already below it.
        out.bytes += "xref\n" + std::to_string(number) + " 1\n" + line + "trailer\n<< /Size " + std::to_string(size) +
                     " /Root " + std::to_string(model.root) + " 0 R /Prev " + std::to_string(out.table) +
                     " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    }
    if (out.bytes.size() > limit) return {};
    return out.bytes;
}

}  // namespace kelvarion::fuzz
