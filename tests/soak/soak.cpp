// The soak test: one process makes a million random calls of every export
// (and of the Linux host functions), with arguments a host may pass, and
// checks that the memory it holds at the end is within a few percent of
// what it held after the first thousand calls, when the library's caches
// have been filled. Meant to run under AddressSanitizer, which also
// reports any leak at exit:
//
//     cmake -S . -B build-sanitize -DKELVARION_SANITIZE=ON && cmake --build build-sanitize --target soak
//     build-sanitize/kelvarion_soak 200000        # fewer calls
//
// The memory compared is the heap in use as the allocator counts it (the
// sanitizer's count under ASan, glibc's otherwise), not the resident size,
// which the sanitizer's quarantine of freed memory inflates. Face names
// come from a fixed list and texts from a fixed set of characters: every
// face and glyph the library opens it keeps until unload or a cache limit,
// which is not what this test measures; for the same reason lengths come in
// steps and resolutions from a short list.
#include <malloc.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "drawing/standin/text/font_cache.h"
#include "kelvarion.h"
#include "support/scratch_store.h"

#if defined(__SANITIZE_ADDRESS__)
#define KELVARION_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVARION_SOAK_ASAN 1
#endif
#endif
#if defined(KELVARION_SOAK_ASAN)
// The sanitizer runtime's count of heap bytes in use (declared in its
// sanitizer/allocator_interface.h, which GCC does not install).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

std::size_t heapInUse() {
#if defined(KELVARION_SOAK_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // small blocks and those mapped on their own
#endif
}

class Soak {
public:
    explicit Soak(const std::filesystem::path& scratch) : scratch_(scratch), random_(20240611) {
        for (int i = 0; i < 4; ++i) {
            std::vector<uint32_t> pixels(static_cast<std::size_t>(16 + i) * (16 + i), i % 2 ? 0u : 0xFFFFFFu);
            for (std::size_t k = 0; k < pixels.size(); k += 3) pixels[k] = 0x102030u * static_cast<uint32_t>(i);
            bitmaps_.push_back(CreateHostBitmap(16 + i, 16 + i, pixels.data()));
        }
        bitmaps_.push_back(CreateStarBitmap(64));
        const std::vector<uint8_t> bmp(100, 0x42);
        std::FILE* file = std::fopen((scratch_ / "bad.bmp").c_str(), "wb");
        if (file != nullptr) {
            std::fwrite(bmp.data(), 1, bmp.size(), file);
            std::fclose(file);
        }
    }
    ~Soak() {
        for (HBITMAP bitmap : bitmaps_) DeleteHostBitmap(bitmap);
    }

    void call() {
        switch (pick(16)) {
            case 0: makeSeal(); break;
            case 1: addImage(); break;
            case 2: saveToTemplate(); break;
            case 3: loadFromTemplate(); break;
            case 4: getPreview(); break;
            case 5: BackupTemplate(backupPath().c_str()); break;
            case 6: RestoreTemplate(backupPath().c_str()); break;
            case 7: templateToBase64(); break;
            case 8: loadFromBase64(); break;
            case 9: GetTemplateBase64Size(); break;
            case 10: saveImageToBmp(); break;
            case 11: imageBase64(); break;
            case 12: prepareWrite(); break;
            case 13: case 14: addLine(); break;
            default: hostFunctions(); break;
        }
    }

private:
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    // Lengths and angles in steps (half millimetres, five degrees), so that
    // the sizes of text, and so the glyphs the library keeps, are a bounded
    // set that the first thousand calls mostly cover.
    double between(double low, double high) {
        const double step = high - low > 100 ? 5.0 : 0.5;
        return low + step * pick(static_cast<int>((high - low) / step) + 1);
    }

    // GBK texts from a fixed set of characters (the characters of company
    // seals and some ASCII).
    std::string text(int longest) {
        static const char* const kPieces[] = {"\xb1\xb1", "\xbe\xa9", "\xd0\xc7", "\xba\xd3", "\xbf\xc6", "\xbc\xbc",
                                              "\xd3\xd0", "\xcf\xde", "\xb9\xab", "\xcb\xbe", "\xb2\xc6", "\xce\xf1",
                                              "\xd7\xa8", "\xd3\xc3", "\xd5\xc2", "A", "7", " ", "-"};
        std::string result;
        const int length = pick(longest + 1);
        for (int i = 0; i < length; ++i) result += kPieces[pick(static_cast<int>(std::size(kPieces)))];
        return result;
    }
    const char* face() {
        static const char* const kFaces[] = {"\xcb\xce\xcc\xe5", "\xba\xda\xcc\xe5", "", "SimSun"};
        return kFaces[pick(4)];
    }
    std::string name() { return "seal " + std::to_string(pick(50)); }
    std::filesystem::path backupPath() { return scratch_ / ("backup-" + std::to_string(pick(3)) + ".dat"); }

    struct Seal {
        int32_t shape;
        std::string face, t1, t2, t3;
        double m[20];
        uint32_t emblem, colour, dpi;
    };
    Seal randomSeal() {
        Seal s;
        s.shape = pick(9);
        s.face = face();
        s.t1 = text(12);
        s.t2 = text(6);
        s.t3 = text(14);
        const double size = between(5, 45);
        const double m[20] = {size, pick(3) ? size : between(5, 45), between(0, 2), between(0, 6), between(0, 7),
                              between(-1, 3), between(0, 360), between(0, 3), between(0, 20), between(0, 20),
                              between(0, 1), between(0, 5), between(-5, 10), between(0, 5), between(0, 6),
                              between(-5, 5), between(0, 4), between(0, 4), between(-1, 3), between(0, 360)};
        std::memcpy(s.m, m, sizeof m);
        s.emblem = static_cast<uint32_t>(pick(4));
        s.colour = static_cast<uint32_t>(random_()) & 0xFFFFFF;
        static const uint32_t kResolutions[] = {72, 96, 150, 300};
        s.dpi = kResolutions[pick(4)];
        return s;
    }

    void makeSeal() {
        const Seal s = randomSeal();
        const double* m = s.m;
        uint8_t* pixels = nullptr;
        int32_t w = 0, h = 0;
        if (MakeSeal(s.shape, s.face.c_str(), s.t1.c_str(), s.t2.c_str(), s.t3.c_str(), m[0], m[1], m[2], m[3], m[4],
                     m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15], m[16], m[17], m[18],
                     m[19], s.emblem, s.colour, s.dpi, &pixels, &w, &h) != nullptr) {
            image_ = pixels;
            width_ = w;
            height_ = h;
        }
    }

    void addImage() {
        // The emblem list only grows, as it should: registrations are kept
        // few, so that its growth does not pass for a leak.
        if (registered_ < 200) registered_ += AddImage(bitmaps_[static_cast<std::size_t>(pick(5))]);
    }

    void saveToTemplate() {
        const Seal s = randomSeal();
        const double* m = s.m;
        const std::string n = name();
        std::vector<uint8_t> pixels(static_cast<std::size_t>(pick(3) * 40 * 40), static_cast<uint8_t>(pick(256)));
        const uint32_t side = pixels.empty() ? 0 : 40;
        SaveToTemplate(s.shape, n.c_str(), s.face.c_str(), s.t1.c_str(), s.t2.c_str(), s.t3.c_str(), m[0], m[1], m[2],
                       m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15], m[16], m[17],
                       m[18], m[19], s.emblem, s.colour, s.dpi, pixels.empty() ? nullptr : pixels.data(), side, side);
    }

    void loadFromTemplate() {
        int32_t shape;
        char f[64], t1[512], t2[512], t3[512];
        double m[20];
        uint32_t emblem, colour, dpi;
        const std::string n = name();
        LoadFromTemplate(&shape, n.c_str(), f, t1, t2, t3, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7],
                         &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15], &m[16], &m[17], &m[18], &m[19],
                         &emblem, &colour, &dpi);
    }

    void getPreview() {
        char n[256];
        HDC dc = pick(2) ? CreateHostDc(64, 64) : nullptr;
        GetPreview(pick(60) - 2, n, dc);
        DeleteHostDc(dc);
    }

    void templateToBase64() {
        const Seal s = randomSeal();
        const double* m = s.m;
        TemplateToBase64(s.shape, lastText_, s.face.c_str(), s.t1.c_str(), s.t2.c_str(), s.t3.c_str(), m[0], m[1],
                         m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15],
                         m[16], m[17], m[18], m[19], s.emblem, s.colour, s.dpi);
    }

    void loadFromBase64() {
        // The last text written, sometimes with a character changed.
        char text[sizeof lastText_];
        std::memcpy(text, lastText_, sizeof text);
        if (pick(3) == 0) text[pick(2376)] = "A+/=#"[pick(5)];
        int32_t shape;
        char f[64], t1[512], t2[512], t3[512];
        double m[20];
        uint32_t emblem, colour, dpi;
        LoadFromBase64(&shape, text, f, t1, t2, t3, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8],
                       &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15], &m[16], &m[17], &m[18], &m[19], &emblem,
                       &colour, &dpi);
    }

    // The image of the last seal or canvas, or one of the soak's own.
    void saveImageToBmp() {
        if (image_ == nullptr) return;
        SaveImageToBMP((scratch_ / "image.bmp").c_str(), image_, width_, height_, 300, 255);
    }

    void imageBase64() {
        const int32_t w = pick(2) ? width_ : pick(50);
        const int32_t h = pick(2) ? height_ : pick(50);
        const std::vector<uint8_t> own(static_cast<std::size_t>((w + 3) & ~3) * static_cast<std::size_t>(h), 9);
        const uint8_t* pixels = w == width_ && h == height_ && image_ != nullptr ? image_ : own.data();
        std::string text(GetImageBase64Size(w, h) + 1, '\0');
        GetImageBase64(text.data(), pixels, w, h, 96, 0);
    }

    void prepareWrite() {
        uint8_t* pixels = nullptr;
        const int32_t w = pick(10) == 0 ? -1 : 10 + pick(300);
        const int32_t h = 10 + pick(150);
        if (PrepareWrite(&pixels, w, h, static_cast<uint32_t>(random_())) == 1) {
            image_ = pixels;
            width_ = w;
            height_ = h;
        }
    }

    void addLine() {
        uint8_t* pixels = nullptr;
        AddLine(&pixels, pick(400) - 50, pick(200) - 50, pick(400) - 50, pick(200) - 50, pick(12));
    }

    void hostFunctions() {
        switch (pick(4)) {
            case 0: {
                HDC dc = CreateHostDc(1 + pick(80), 1 + pick(80));
                GetHostPixel(dc, pick(90), pick(90));
                DeleteHostDc(dc);
                break;
            }
            case 1: DeleteHostBitmap(LoadHostBitmap(pick(2) ? (scratch_ / "image.bmp").c_str() : (scratch_ / "bad.bmp").c_str())); break;
            case 2: DeleteHostBitmap(CreateStarBitmap(8 + pick(200))); break;
            default: {
                const std::vector<uint32_t> pixels(64, static_cast<uint32_t>(random_()));
                DeleteHostBitmap(CreateHostBitmap(8, 8, pixels.data()));
                break;
            }
        }
    }

    std::filesystem::path scratch_;
    std::mt19937 random_;
    std::vector<HBITMAP> bitmaps_;
    int registered_ = 0;
    const uint8_t* image_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    char lastText_[2377] = {};
};

}  // namespace

int main(int argc, char** argv) {
    const long calls = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    // Calls first made to fill the library's caches (faces, glyph outlines:
    // bounded, but they take some ten thousand calls to fill), then the
    // measured calls. The heap is sampled every 100 calls, and each figure
    // compared is the mean of ten samples. The glyph outlines and images
    // are let go of before each compared sample: they are bounded (16 MB of
    // images, 4096 outlines) and emptied when full, so with them the heap
    // saws between some 7 and 29 MB whatever else it holds.
    constexpr long kWarmUp = 20000;
    constexpr long kFirst = 1000;
    constexpr long kSample = 100;
    constexpr int kSamples = 10;
    kelvarion::test::ScratchStore store(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    if (!store.ready()) {
        std::fprintf(stderr, "soak: no scratch store\n");
        return 2;
    }
    const std::filesystem::path scratch = std::filesystem::path(store.path()).parent_path().parent_path().parent_path();
    double afterFirst = 0, atEnd = 0;
    std::size_t highest = 0;
    {
        Soak soak(scratch);
        for (long i = 0; i < kWarmUp; ++i) soak.call();
        for (long i = 1; i <= calls; ++i) {
            soak.call();
            if (i % kSample != 0) continue;
            const bool compared = (i > kFirst && i <= kFirst + kSamples * kSample) || i > calls - kSamples * kSample;
            if (compared) {
                if (kelvarion::standin::FontCache* fonts = kelvarion::standin::FontCache::get()) fonts->emptyGlyphCaches();
            }
            const std::size_t now = heapInUse();
            if (now > highest) highest = now;
            if (i > kFirst && i <= kFirst + kSamples * kSample) afterFirst += static_cast<double>(now) / kSamples;
            if (i > calls - kSamples * kSample) atEnd += static_cast<double>(now) / kSamples;
            if (i % 100000 == 0) {
                std::printf("soak: %ld calls, %zu bytes of heap in use\n", i, now);
                std::fflush(stdout);
            }
        }
    }
    const double change = 100.0 * (atEnd - afterFirst) / afterFirst;
    std::printf("soak: %ld calls after %ld to warm up; heap in use after the first %ld: %.0f bytes, at the end %.0f "
                "(%+.2f %%), highest %zu\n",
                calls, kWarmUp, kFirst, afterFirst, atEnd, change, highest);
    if (calls < kFirst + 2 * kSamples * kSample) return 0;
    if (change > 5.0) {
        std::printf("soak: FAILED, the heap grew by more than 5 %%\n");
        return 1;
    }
    return 0;
}
