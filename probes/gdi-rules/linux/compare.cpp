// Compares two directories of canvases case by case (PBM files of the same
// names): compare_canvases REFDIR OTHERDIR [DIFFDIR] [NAME-PREFIX]
//
// For each case: ink pixels of each side, pixels that differ, the bounding
// boxes of the ink, the shift of OTHER (within 3 pixels) that leaves the
// fewest differing pixels, and the disagreement measure: a pixel disagrees
// when no pixel within one pixel of it (3 x 3) in the other image is within
// 64 ink levels of it; counted over the union of both directions, as a
// share of REF's ink. On the 1-bit canvases "within 64 levels" is "equal";
// on the 2 x 2-reduced images (ink level round(255 * black / 4)) one pixel
// more or less in a block is within 64.
// DIFFDIR gets a PNG per differing case: black where both ink, red where
// only REF does, blue where only OTHER does.
#include <dirent.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Measures how far the canvases in one directory differ from their namesakes in another and prints
// a line per case, then a line per group. main lists the reference directory, unpacks each pair
// with readPbm to one byte per pixel, and skips pairs that fail to load or differ in size; the
// functions that take two images rely on that equal size. The exact, shifted and neighbourhood
// counts all work on these unpacked images, and reduce supplies half-size copies for the tolerant
// count. Per-case counts are added into Totals, keyed by the start of the case name.
struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // 1 = ink (1-bit) or ink level 0..255 (reduced)
    uint8_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

bool readPbm(const std::string& path, Image& img) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char magic[3] = {};
    if (std::fscanf(f, "%2s %d %d", magic, &img.w, &img.h) != 3 || std::string(magic) != "P4") {
        std::fclose(f);
        return false;
    }
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to equal a space or newline.
    std::fgetc(f);
    const int rowBytes = (img.w + 7) / 8;
    std::vector<uint8_t> rows(static_cast<std::size_t>(rowBytes) * img.h);
    const bool ok = std::fread(rows.data(), 1, rows.size(), f) == rows.size();
    std::fclose(f);
    img.px.assign(static_cast<std::size_t>(img.w) * img.h, 0);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            img.px[static_cast<std::size_t>(y) * img.w + x] = (rows[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
    // A short file still fills the image, with zeros for the missing bytes, but returns false, so
    // main reports the case instead of comparing it.
    return ok;
}

// Expects 0/1 pixels. An odd last column or row is dropped: a width of 101 gives 50.
Image reduce(const Image& a) {
    Image r;
    r.w = a.w / 2, r.h = a.h / 2;
    r.px.resize(static_cast<std::size_t>(r.w) * r.h);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            const int k = a.at(2 * x, 2 * y) + a.at(2 * x + 1, 2 * y) + a.at(2 * x, 2 * y + 1) + a.at(2 * x + 1, 2 * y + 1);
            // Adding 2 rounds to nearest: 0 to 4 black pixels give 0, 64, 128, 191 and 255.
            // Neighbouring levels are at most 64 apart, which is what the tolerance of 64 in main
            // depends on.
            r.px[static_cast<std::size_t>(y) * r.w + x] = static_cast<uint8_t>((255 * k + 2) / 4);
        }
    return r;
}

// Pixels of a that have no pixel within one pixel in b within `tolerance`.
std::vector<uint8_t> disagreeing(const Image& a, const Image& b, int tolerance) {
    std::vector<uint8_t> out(a.px.size(), 0);
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            const int v = a.at(x, y);
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    // Positions outside b are skipped, not taken as blank, so a corner pixel has
                    // only four candidates.
                    if (xx < 0 || yy < 0 || xx >= b.w || yy >= b.h) continue;
                    near = std::abs(b.at(xx, yy) - v) <= tolerance;
                }
            out[static_cast<std::size_t>(y) * a.w + x] = !near;
        }
    return out;
}

// Both directions are needed. A lone dot in b on blank paper goes unnoticed from a, whose blank
// pixel finds blank neighbours in b; only the pass from b finds no ink nearby. The OR counts a
// pixel that fails both ways once, and pairs the two results by index, so the images must have the
// same dimensions.
long countDisagree(const Image& a, const Image& b, int tolerance) {
    const auto ab = disagreeing(a, b, tolerance), ba = disagreeing(b, a, tolerance);
    long n = 0;
    for (std::size_t i = 0; i < ab.size(); ++i) n += ab[i] | ba[i];
    return n;
}

// The sum equals the number of ink pixels only for 0/1 images, so main calls it on the unreduced
// ones.
long inkOf(const Image& a) {
    long n = 0;
    for (uint8_t v : a.px) n += v;
    return n;
}

struct Box {
    // The start values lose to the first ink pixel in min and max. A blank image keeps them, and
    // its box prints as 1073741824--1 on both axes.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box boxOf(const Image& a) {
    Box b;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            if (a.at(x, y)) b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
    return b;
}

// Moves b by (dx, dy), so the pixel at (x, y) comes from (x - dx, y - dy) in b. Places b does not
// reach count as blank, and ink of b pushed outside a's frame is not counted.
long shiftedXor(const Image& a, const Image& b, int dx, int dy) {
    long n = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            const int xx = x - dx, yy = y - dy;
            const int v = (xx >= 0 && yy >= 0 && xx < b.w && yy < b.h) ? b.at(xx, yy) : 0;
            n += a.at(x, y) != v;
        }
    return n;
}

void writeDiff(const std::string& path, const Image& a, const Image& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, a.w, a.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<std::size_t>(a.w) * 3);
    for (int y = 0; y < a.h; ++y) {
        for (int x = 0; x < a.w; ++x) {
            const bool p = a.at(x, y), q = b.at(x, y);
            uint8_t* o = &row[static_cast<std::size_t>(x) * 3];
            // Ink only in a gives 230,0,0, ink only in b gives 0,0,230, and blank in both stays
            // white.
            o[0] = p && q ? 0 : (p ? 230 : (q ? 0 : 255));
            o[1] = p && q ? 0 : (p || q ? 0 : 255);
            o[2] = p && q ? 0 : (q ? 230 : (p ? 0 : 255));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Holds sums, so a group's percentages are weighted by ink and are not the mean of its cases'
// percentages. worstName stays empty while no case in the group disagrees.
struct Totals {
    int cases = 0, exact = 0;
    long ink = 0, diff = 0, disagree = 0, disagree2 = 0;
    double worst = 0;
    std::string worstName;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: compare_canvases REFDIR OTHERDIR [DIFFDIR] [NAME-PREFIX]\n");
        return 2;
    }
    const std::string ref = argv[1], other = argv[2];
    const std::string diffDir = argc > 3 ? argv[3] : "";
    // The prefix is the fourth argument; to use it without diff images, pass an empty DIFFDIR.
    const std::string only = argc > 4 ? argv[4] : "";
    if (!diffDir.empty()) mkdir(diffDir.c_str(), 0755);
    std::vector<std::string> names;
    // Names come from REFDIR alone, so a canvas present only in OTHERDIR is not listed.
    if (DIR* d = opendir(ref.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".pbm" && n.compare(0, only.size(), only) == 0)
                names.push_back(n.substr(0, n.size() - 4));
        }
        closedir(d);
    }
    // readdir gives no useful order; sorting keeps the output comparable between runs.
    std::sort(names.begin(), names.end());
    std::map<std::string, Totals> groups;
    std::printf("%-44s %7s %7s %6s %8s %8s  %-19s %-19s %s\n", "case", "inkRef", "inkOth", "xor",
                "disagr%", "disagr2%", "boxRef", "boxOther", "bestShift(dx,dy:xor)");
    for (const std::string& name : names) {
        Image a, b;
        if (!readPbm(ref + "/" + name + ".pbm", a) || !readPbm(other + "/" + name + ".pbm", b) || a.w != b.w ||
            a.h != b.h) {
            std::printf("%-44s missing or of another size\n", name.c_str());
            continue;
        }
        const long inkA = inkOf(a), inkB = inkOf(b);
        const long x = shiftedXor(a, b, 0, 0);
        const long dis = countDisagree(a, b, 0);
        const long dis2 = countDisagree(reduce(a), reduce(b), 64);
        int bdx = 0, bdy = 0;
        long best = x;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                // Identical images cannot be improved by a shift. The break leaves only the inner
                // loop, but each further dy stops at once too.
                if (x == 0) break;
                const long s = shiftedXor(a, b, dx, dy);
                // The strict comparison keeps 0,0 unless a shift is really better, and the first
                // one found among equals.
                if (s < best) best = s, bdx = dx, bdy = dy;
            }
        const Box ba = boxOf(a), bb = boxOf(b);
        // Without reference ink there is nothing to divide by, so any disagreement counts as 100.
        // Otherwise the share can pass 100 when the other side has much extra ink.
        const double share = inkA ? 100.0 * dis / inkA : (dis ? 100.0 : 0.0);
        // A reduced pixel covers four originals, so the ink is divided by 4: 3 disagreeing pixels
        // against 400 ink pixels give 3%.
        const double share2 = inkA ? 100.0 * dis2 / (inkA / 4.0) : (dis2 ? 100.0 : 0.0);
        char boxA[40], boxB[40];
        std::snprintf(boxA, sizeof boxA, "%d-%d,%d-%d", ba.x0, ba.x1, ba.y0, ba.y1);
        std::snprintf(boxB, sizeof boxB, "%d-%d,%d-%d", bb.x0, bb.x1, bb.y0, bb.y1);
        std::printf("%-44s %7ld %7ld %6ld %8.3f %8.3f  %-19s %-19s %d,%d:%ld\n", name.c_str(), inkA, inkB, x, share,
                    share2, boxA, boxB, bdx, bdy, best);
        // A name without a hyphen forms its own group, since substr then takes the whole name.
        const std::string group = name.substr(0, name.find('-'));
        Totals& t = groups[group];
        ++t.cases;
        t.exact += x == 0;
        t.ink += inkA, t.diff += x, t.disagree += dis, t.disagree2 += dis2;
        if (share > t.worst) t.worst = share, t.worstName = name;
        if (x != 0 && !diffDir.empty()) writeDiff(diffDir + "/" + name + ".png", a, b);
    }
    std::printf("\n%-8s %5s %5s %9s %8s %9s %9s  %s\n", "group", "cases", "exact", "ink", "xor", "disagr%",
                "disagr2%", "worst case (disagr%)");
    for (const auto& [group, t] : groups) {
        std::printf("%-8s %5d %5d %9ld %8ld %9.3f %9.3f  %s (%.3f)\n", group.c_str(), t.cases, t.exact, t.ink, t.diff,
                    t.ink ? 100.0 * t.disagree / t.ink : 0.0, t.ink ? 100.0 * t.disagree2 / (t.ink / 4.0) : 0.0,
                    t.worstName.c_str(), t.worst);
    }
    // Differing or skipped cases do not change the exit status; a caller has to read the table.
    return 0;
}
