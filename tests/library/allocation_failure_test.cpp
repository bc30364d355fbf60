// Every export and host function survives a failed allocation at any point:
// the global operator new of this test program fails the Nth allocation
// made inside the call, for N = 1, 2, ... until a call makes fewer than N.
// Each such call must give its failure value with its outputs untouched (or,
// where the library absorbs the shortage, exactly what it gives with memory
// to spare), keep no allocation it made, and leave a library that then
// gives the same results as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "kelvarion.h"
#include "library/library.h"
#include "support/backend_inspection.h"
#include "support/scratch_store.h"

// The replaced operator new hands out malloc's memory, and delete frees it.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// The allocations made inside a window (one call of an export) that are not
// freed yet, in an open-addressed table of its own memory.
class WindowAllocations {
public:
    void clear() {
        for (std::size_t i = 0; i < kSlots; ++i) slots_[i] = nullptr;
        count_ = 0;
    }
    void add(void* p) {
        if (count_ + 1 >= kSlots) return;  // more than a window ever makes
        std::size_t i = slot(p);
        while (slots_[i] != nullptr) i = (i + 1) % kSlots;
        slots_[i] = p;
        ++count_;
    }
    void remove(void* p) {
        if (count_ == 0) return;
        for (std::size_t i = slot(p); slots_[i] != nullptr; i = (i + 1) % kSlots) {
            if (slots_[i] != p) continue;
            // Backward-shift deletion keeps every probe chain unbroken.
            std::size_t hole = i;
            for (std::size_t j = (i + 1) % kSlots; slots_[j] != nullptr; j = (j + 1) % kSlots) {
                const std::size_t home = slot(slots_[j]);
                if ((j > hole && (home <= hole || home > j)) || (j < hole && home <= hole && home > j)) {
                    slots_[hole] = slots_[j];
                    hole = j;
                }
            }
            slots_[hole] = nullptr;
            --count_;
            return;
        }
    }
    std::size_t count() const { return count_; }

private:
    static constexpr std::size_t kSlots = 1 << 16;
    static std::size_t slot(void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 4) % kSlots; }
    void* slots_[kSlots] = {};
    std::size_t count_ = 0;
};

// The allocation counter behind the replaced operator new. Only calls made
// in a window count towards the failure.
struct Allocations {
    bool inWindow = false;
    long countdown = 0;   // > 0: the countdown-th allocation from now fails
    long made = 0;        // allocations made in the window
    bool failed = false;  // the armed failure happened
};
Allocations g_allocations;
WindowAllocations g_windowAllocations;

void* allocate(std::size_t size) noexcept {
    if (g_allocations.countdown > 0) {
        ++g_allocations.made;
        if (--g_allocations.countdown == 0) {
            g_allocations.failed = true;
            return nullptr;
        }
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr && g_allocations.inWindow) g_windowAllocations.add(p);
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    g_windowAllocations.remove(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace kelvarion {
namespace {

// What a call gave: whether it reported failure, and its outputs as bytes.
struct Outcome {
    bool failed = false;
    std::string outputs;

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << (outcome.failed ? "failed" : "succeeded") << " with " << outcome.outputs.size()
         << " bytes of outputs";
}

// One export under test. `call` makes the call (and only it) between
// begin() and end() of its Window, prefilling its outputs with sentinels.
struct Window {
    void begin(long failAt) {
        g_windowAllocations.clear();
        g_allocations = {true, failAt, 0, false};
    }
    void end() {
        g_allocations.countdown = 0;
        g_allocations.inWindow = false;
    }
};

using Call = std::function<Outcome(Window& window, long failAt)>;

std::string bytes(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

// How many allocations of the last window are still live once the library
// has freed everything it keeps (its drawing context, emblem list and the
// backend's caches): those are leaked. The library is loaded again
// afterwards, with the star as emblem 1.
HBITMAP g_star = nullptr;
std::size_t keptWhenUnloaded() {
    char storePath[store::kMaxPath];
    std::memcpy(storePath, library::g_library.storePath, sizeof storePath);
    library::processNotification(library::kProcessDetach);
    const std::size_t kept = g_windowAllocations.count();
    library::processNotification(library::kProcessAttach);
    std::memcpy(library::g_library.storePath, storePath, sizeof storePath);  // the scratch store
    AddImage(g_star);
    return kept;
}

// Runs the sweep for one export; `failureOutcome` is what a failed call
// leaves (its failure value with untouched outputs).
void sweep(const char* name, const Call& call, const Outcome& failureOutcome,
           const std::function<void()>& prepare = [] {}) {
    SCOPED_TRACE(name);
    Window window;
    // Twice with memory to spare: the first may fill the library's caches.
    prepare();
    call(window, 0);
    prepare();
    const Outcome baseline = call(window, 0);
    ASSERT_FALSE(baseline.failed) << "the call fails with memory to spare";
    for (long n = 1;; ++n) {
        prepare();
        const Outcome outcome = call(window, n);
        const bool injected = g_allocations.failed;
        const std::size_t kept = injected ? keptWhenUnloaded() : 0;
        if (!injected) {
            EXPECT_EQ(outcome, baseline) << "the call made only " << g_allocations.made << " allocations";
            if (std::getenv("SWEEP_VERBOSE")) std::printf("%s: %ld allocations\n", name, n - 1);
            return;
        }
        SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
        if (std::getenv("SWEEP_VERBOSE")) {
            // A sweep that never ends shows here: each call makes more allocations than the last.
            std::printf("%s: allocation %ld failed, the call %s\n", name, n, outcome.failed ? "failed" : "succeeded");
            std::fflush(stdout);
        }
        EXPECT_TRUE(outcome == failureOutcome || outcome == baseline)
            << "failed: " << outcome.failed << " outputs changed: " << (outcome.outputs != failureOutcome.outputs);
        // Caches may keep what the call put in them (and some objects, such
        // as a seal's new canvas, stay by design): only what outlives the
        // library's own state is a leak.
        EXPECT_EQ(kept, 0u) << "allocations kept by the failed call";
        prepare();
        EXPECT_EQ(call(window, 0), baseline) << "the library does not work as before";
        if (::testing::Test::HasFailure()) return;
    }
}

// The company seal of the README: a 12-character name on the arc, a star,
// a bar and a code on the lower arc.
const char* const kName =
    "\xd0\xc7\xba\xd3\xd4\xc6\xcd\xbc\xbf\xc6\xbc\xbc\xb7\xa2\xd5\xb9\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe";
const char* const kSong = "\xcb\xce\xcc\xe5";

HDC companySeal(uint8_t** pixels, int32_t* width, int32_t* height) {
    return MakeSeal(1, kSong, kName, "\xb2\xe2\xca\xd4", "1101081234567", 40, 40, 1.2, 5.4, 6.0, 0.9,
                    240, 0.5, 14, 15, 0.45, 0, 8.6, 4, 4, 1, 2.3, 2.6, 0.9, 72, 1, 0x0000FF, 300,
                    pixels, width, height);
}

class AllocationFailure : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Emblem 1 is the star, registered with memory to spare (again at
        // every reload of the library). On Windows, which has no star of
        // the library's, a host's bitmap.
#if defined(_WIN32)
        std::vector<uint32_t> square(200 * 200, 0xFFFFFF);
        for (int y = 50; y < 150; ++y) std::fill_n(square.begin() + y * 200 + 50, 100, 0x0000FF);
        star_ = test::createHostBitmap(200, 200, square.data());
#else
        star_ = CreateStarBitmap(200);
#endif
        g_star = star_;
        library::processNotification(library::kProcessDetach);
        library::processNotification(library::kProcessAttach);
        ASSERT_EQ(AddImage(star_), 1);
    }
    void SetUp() override { ASSERT_TRUE(scratch_.ready()); }

    // The ink image of the current seal, with its size.
    static std::string image(const uint8_t* pixels, int32_t width, int32_t height) {
        const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
        return std::to_string(width) + "x" + std::to_string(height) + ":" +
               bytes(pixels, stride * static_cast<std::size_t>(height));
    }

    static inline HBITMAP star_ = nullptr;
    test::ScratchStore scratch_;
};

TEST_F(AllocationFailure, Seals) {
    sweep("MakeSeal", [](Window& w, long n) {
        uint8_t* pixels = nullptr;
        int32_t width = -1, height = -1;
        w.begin(n);
        const HDC dc = companySeal(&pixels, &width, &height);
        w.end();
        if (dc == nullptr) return Outcome{true, bytes(&pixels, sizeof pixels) + bytes(&width, 4) + bytes(&height, 4)};
        return Outcome{false, image(pixels, width, height)};
    }, Outcome{true, [] {
        uint8_t* pixels = nullptr;
        int32_t untouched = -1;
        return bytes(&pixels, sizeof pixels) + bytes(&untouched, 4) + bytes(&untouched, 4);
    }()});

    sweep("AddImage", [](Window& w, long n) {
        w.begin(n);
        const int32_t added = AddImage(star_);
        w.end();
        return Outcome{added == 0, {}};
    }, Outcome{true, {}});

#if !defined(_WIN32)
    sweep("CreateStarBitmap", [](Window& w, long n) {
        w.begin(n);
        const HBITMAP star = CreateStarBitmap(64);
        w.end();
        DeleteHostBitmap(star);
        return Outcome{star == nullptr, {}};
    }, Outcome{true, {}});
#endif
}

TEST_F(AllocationFailure, Handwriting) {
    sweep("PrepareWrite", [](Window& w, long n) {
        uint8_t* pixels = nullptr;
        w.begin(n);
        const int32_t prepared = PrepareWrite(&pixels, 300, 100, 0xFF0000);
        w.end();
        return Outcome{prepared == 0, prepared == 0 ? bytes(&pixels, sizeof pixels) : image(pixels, 300, 100)};
    }, Outcome{true, [] {
        uint8_t* untouched = nullptr;
        return bytes(&untouched, sizeof untouched);
    }()});

    // A pen that cannot be made leaves the stroke to the previous pen, as
    // AddLine always does when its pen fails: then the image differs, so the
    // sweep starts every stroke from the same canvas and pen.
    uint8_t* canvas = nullptr;
    sweep("AddLine", [&](Window& w, long n) {
        uint8_t* pixels = nullptr;
        w.begin(n);
        const HDC dc = AddLine(&pixels, 10, 10, 290, 90, 3);
        w.end();
        if (dc == nullptr) return Outcome{true, bytes(&pixels, sizeof pixels)};
        return Outcome{false, image(pixels, 300, 100)};
    }, Outcome{true, [] {
        uint8_t* untouched = nullptr;
        return bytes(&untouched, sizeof untouched);
    }()}, [&] {
        ASSERT_EQ(PrepareWrite(&canvas, 300, 100, 0xFF0000), 1);
        AddLine(&canvas, 0, 50, 300, 50, 3);
    });
}

TEST_F(AllocationFailure, TemplatesAndExchange) {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    ASSERT_NE(companySeal(&pixels, &width, &height), nullptr);
    const std::vector<uint8_t> seal(pixels, pixels + ((width + 3) & ~3) * height);
    const std::string store = scratch_.path();
    const auto storeBytes = [&] {
        std::FILE* file = std::fopen(store.c_str(), "rb");
        std::string content;
        if (file == nullptr) return content;
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, n);
        std::fclose(file);
        return content;
    };
    const auto save = [&](const char* name) {
        return SaveToTemplate(1, name, kSong, kName, nullptr, "1101081234567", 40, 40, 1.2, 5.4, 6, 0.9,
                              240, 0, 14, 15, 0.45, 0, 8.6, 4, 4, 1, 2.3, 2.6, 0.9, 72, 1, 0xFF, 300,
                              seal.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    };
    ASSERT_EQ(save("first"), 1);

    // Saving: a failed save leaves the store as it was.
    sweep("SaveToTemplate", [&](Window& w, long n) {
        w.begin(n);
        const int32_t saved = save("second");
        w.end();
        return Outcome{saved == 0, storeBytes()};
    }, Outcome{true, [&] { return storeBytes(); }()}, [&] {
        // Back to the one-record store before each call.
        std::filesystem::resize_file(store, 6132);
    });
    std::filesystem::resize_file(store, 6132);

    // Every output location, sentinel-filled (padding included).
    struct Loaded {
        int32_t shape;
        char face[64], texts[3][512];
        double m[20];
        uint32_t integers[3];
        Loaded() { std::memset(static_cast<void*>(this), 0x5A, sizeof *this); }
        std::string outputs() const { return bytes(this, sizeof *this); }
    };
    sweep("LoadFromTemplate", [](Window& w, long n) {
        Loaded l;
        w.begin(n);
        const int32_t found = LoadFromTemplate(&l.shape, "first", l.face, l.texts[0], l.texts[1], l.texts[2],
                                               &l.m[0], &l.m[1], &l.m[2], &l.m[3], &l.m[4], &l.m[5], &l.m[6],
                                               &l.m[7], &l.m[8], &l.m[9], &l.m[10], &l.m[11], &l.m[12],
                                               &l.m[13], &l.m[14], &l.m[15], &l.m[16], &l.m[17], &l.m[18],
                                               &l.m[19], &l.integers[0], &l.integers[1], &l.integers[2]);
        w.end();
        return Outcome{found == 0, l.outputs()};
    }, Outcome{true, Loaded().outputs()});

    const HDC dc = test::createHostDc(64, 64);
    ASSERT_NE(dc, nullptr);
    sweep("GetPreview", [&](Window& w, long n) {
        char name[256];
        std::memset(name, 0x5A, sizeof name);
        w.begin(n);
        const int32_t listed = GetPreview(0, name, dc);
        w.end();
        return Outcome{listed == 0, bytes(name, sizeof name)};
    }, Outcome{true, std::string(256, '\x5A')});
    test::deleteHostDc(dc);

    const std::string backup = (scratch_.root() / "backup.dat").string();
    sweep("BackupTemplate", [&](Window& w, long n) {
        w.begin(n);
        const int32_t copied = BackupTemplate(backup.c_str());
        w.end();
        const bool exists = std::filesystem::exists(backup);
        return Outcome{copied == 0, exists ? "exists" : "none"};
    }, Outcome{true, "none"}, [&] { std::filesystem::remove(backup); });

    ASSERT_NE(BackupTemplate(backup.c_str()), 0);
    ASSERT_EQ(save("second"), 1);
    const std::string twoRecords = storeBytes();
    sweep("RestoreTemplate", [&](Window& w, long n) {
        w.begin(n);
        const int32_t restored = RestoreTemplate(backup.c_str());
        w.end();
        return Outcome{restored == 0, storeBytes()};
    }, Outcome{true, twoRecords}, [&] {
        std::FILE* file = std::fopen(store.c_str(), "wb");
        std::fwrite(twoRecords.data(), 1, twoRecords.size(), file);
        std::fclose(file);
    });

    sweep("TemplateToBase64", [](Window& w, long n) {
        std::string text(2377, '\x5A');
        w.begin(n);
        TemplateToBase64(1, text.data(), kSong, kName, nullptr, "1101081234567", 40, 40, 1.2, 5.4, 6, 0.9,
                         240, 0, 14, 15, 0.45, 0, 8.6, 4, 4, 1, 2.3, 2.6, 0.9, 72, 1, 0xFF, 300);
        w.end();
        return Outcome{text == std::string(2377, '\x5A'), text};
    }, Outcome{true, std::string(2377, '\x5A')});

    std::string text(2377, '\0');
    TemplateToBase64(1, text.data(), kSong, kName, nullptr, "1101081234567", 40, 40, 1.2, 5.4, 6, 0.9, 240,
                     0, 14, 15, 0.45, 0, 8.6, 4, 4, 1, 2.3, 2.6, 0.9, 72, 1, 0xFF, 300);
    sweep("LoadFromBase64", [&](Window& w, long n) {
        Loaded l;
        w.begin(n);
        const int32_t loaded = LoadFromBase64(&l.shape, text.c_str(), l.face, l.texts[0], l.texts[1], l.texts[2],
                                              &l.m[0], &l.m[1], &l.m[2], &l.m[3], &l.m[4], &l.m[5], &l.m[6],
                                              &l.m[7], &l.m[8], &l.m[9], &l.m[10], &l.m[11], &l.m[12],
                                              &l.m[13], &l.m[14], &l.m[15], &l.m[16], &l.m[17], &l.m[18],
                                              &l.m[19], &l.integers[0], &l.integers[1], &l.integers[2]);
        w.end();
        return Outcome{loaded == 0, l.outputs()};
    }, Outcome{true, Loaded().outputs()});

    sweep("GetTemplateBase64Size", [](Window& w, long n) {
        w.begin(n);
        const int32_t size = GetTemplateBase64Size();
        w.end();
        return Outcome{size == 0, std::to_string(size)};
    }, Outcome{true, "0"});

    const std::string bmp = (scratch_.root() / "seal.bmp").string();
    sweep("SaveImageToBMP", [&](Window& w, long n) {
        w.begin(n);
        const int32_t written = SaveImageToBMP(bmp.c_str(), seal.data(), width, height, 300, 0xFF);
        w.end();
        return Outcome{written == 0, std::filesystem::exists(bmp) ? "exists" : "none"};
    }, Outcome{true, "none"}, [&] { std::filesystem::remove(bmp); });

    const uint32_t length = GetImageBase64Size(width, height);
    sweep("GetImageBase64", [&](Window& w, long n) {
        std::string image(length + 1, '\x5A');
        w.begin(n);
        GetImageBase64(image.data(), seal.data(), width, height, 300, 0xFF);
        w.end();
        return Outcome{image == std::string(length + 1, '\x5A'), image};
    }, Outcome{true, std::string(length + 1, '\x5A')});

    sweep("GetImageBase64Size", [&](Window& w, long n) {
        w.begin(n);
        const uint32_t size = GetImageBase64Size(width, height);
        w.end();
        return Outcome{size == 0, std::to_string(size)};
    }, Outcome{true, "0"});
}

// The Linux host functions (Windows hosts have GDI).
#if !defined(_WIN32)
TEST_F(AllocationFailure, HostFunctions) {
    const std::vector<uint32_t> colours(40 * 30, 0x123456);
    sweep("CreateHostBitmap", [&](Window& w, long n) {
        w.begin(n);
        const HBITMAP bitmap = CreateHostBitmap(40, 30, colours.data());
        w.end();
        DeleteHostBitmap(bitmap);
        return Outcome{bitmap == nullptr, {}};
    }, Outcome{true, {}});

    const std::string path = (scratch_.root() / "emblem.bmp").string();
    std::vector<uint8_t> ink(40 * 30, 255);
    ASSERT_EQ(SaveImageToBMP(path.c_str(), ink.data(), 40, 30, 96, 0), 1);
    sweep("LoadHostBitmap", [&](Window& w, long n) {
        w.begin(n);
        const HBITMAP bitmap = LoadHostBitmap(path.c_str());
        w.end();
        DeleteHostBitmap(bitmap);
        return Outcome{bitmap == nullptr, {}};
    }, Outcome{true, {}});

    sweep("CreateHostDc", [](Window& w, long n) {
        w.begin(n);
        const HDC dc = CreateHostDc(64, 64);
        w.end();
        const Outcome outcome{dc == nullptr, dc == nullptr ? "" : std::to_string(GetHostPixel(dc, 3, 3))};
        DeleteHostDc(dc);
        return outcome;
    }, Outcome{true, {}});

    const HDC dc = CreateHostDc(8, 8);
    sweep("GetHostPixel", [&](Window& w, long n) {
        w.begin(n);
        const uint32_t colour = GetHostPixel(dc, 1, 1);
        w.end();
        return Outcome{colour == 0xFFFFFFFF, std::to_string(colour)};
    }, Outcome{true, std::to_string(0xFFFFFFFFu)});
    DeleteHostDc(dc);

    sweep("DeleteHostBitmap and DeleteHostDc", [&](Window& w, long n) {
        const HBITMAP bitmap = CreateHostBitmap(40, 30, colours.data());
        const HDC host = CreateHostDc(4, 4);
        const std::size_t live = standin::liveObjectCount();
        w.begin(n);
        DeleteHostBitmap(bitmap);
        DeleteHostDc(host);
        w.end();
        return Outcome{false, std::to_string(live - standin::liveObjectCount())};
    }, Outcome{true, {}});
}
#endif

}  // namespace
}  // namespace kelvarion
