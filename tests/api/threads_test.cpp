// Many threads at once, each with a context of its own: rendering different
// seals, registering emblems, encoding images, and one thread using the
// fifteen exports on the process-wide context. Every image must be the one
// the same seal gives rendered alone. The suite's ThreadSanitizer build
// runs this with no report.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "api_support.h"
#include "drawing/gdi.h"
#include "library/library.h"

namespace kelvarion::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 4;

// A black square on transparent paper, with a grey ring.
std::vector<uint8_t> emblemPixels(uint32_t side) {
    std::vector<uint8_t> rgba(side * side * 4, 0);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t* p = &rgba[(y * side + x) * 4];
            const bool inner = x > side / 4 && x < 3 * side / 4 && y > side / 4 && y < 3 * side / 4;
            const bool ring = x == side / 8 || y == side / 8;
            if (inner || ring) {
                p[0] = p[1] = p[2] = inner ? 0 : 128;
                p[3] = 255;
            }
        }
    }
    return rgba;
}

struct Job {
    std::string name, code;
    kelvarion_seal seal;
};

// Seals that differ in shape, face, texts, emblem and size, some with
// characters no other seal uses, so that threads resolve new glyphs at once.
std::vector<Job> jobs() {
    const char* presets[] = {"company", "contract", "finance", "invoice"};
    const char* names[] = {"北京星河科技有限公司", "上海云帆贸易有限公司", "广州南海食品有限公司", "深圳鹏程电子有限公司",
                           "𠮷野家餐饮有限公司", "杭州西湖茶叶有限公司", "成都蜀锦丝绸有限公司", "武汉长江航运有限公司"};
    std::vector<Job> all(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        Job& job = all[static_cast<std::size_t>(i)];
        job.name = names[i];
        job.code = "91110108MA0" + std::to_string(1000 + i);
        job.seal = presetSeal(presets[i % 4], {"name", job.name.c_str(), i % 4 == 3 ? "tax-number" : "code",
                                               job.code.c_str()});
        job.seal.face = i % 2 ? "黑体" : "宋体";
        if (i == 5) job.seal.emblem = 1;  // the thread's own registered emblem
        if (i == 6) job.seal.shape = KELVARION_SHAPE_TRIANGLE;
        if (i == 7) job.seal.dpi = 200;
    }
    return all;
}

TEST(Threads, ManyContextsRenderAtOnceAsEachDoesAlone) {
    const std::vector<Job> all = jobs();
    const std::vector<uint8_t> emblem = emblemPixels(64);
    std::vector<InkRows> expected;
    {
        const ContextHandle alone = makeContext();
        ASSERT_TRUE(alone);
        uint32_t number = 0;
        ASSERT_EQ(kelvarion_emblem_add_rgba(alone.get(), 64, 64, emblem.data(), 64 * 4, &number), KELVARION_OK);
        for (const Job& job : all) {
            expected.push_back(renderInk(alone.get(), job.seal));
            ASSERT_FALSE(expected.back().pixels.empty()) << kelvarion_context_message(alone.get());
        }
    }
    // MakeSeal's own image of the first seal, for the thread on the
    // process-wide context.
    library::processNotification(library::kProcessDetach);
    ASSERT_EQ(library::processNotification(library::kProcessAttach), 1);
    // The star the interface draws: the emblem square's canvas size (14 mm
    // at 300 dpi: twice 165 pixels).
    const HBITMAP star = CreateStarBitmap(330);
    ASSERT_EQ(AddImage(star), 1);
    const InkRows makeSealExpected = makeSealInk(all[0].seal, 1);
    ASSERT_EQ(makeSealExpected, expected[0]);

    // Every thread starts from an empty font cache: the first glyphs are
    // resolved by several threads at the same time.
    gdi::releaseCaches();
    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                // A new context now and then: contexts come and go while
                // other threads draw.
                const ContextHandle context = makeContext();
                if (!context) {
                    ++failures;
                    return;
                }
                uint32_t number = 0;
                if (kelvarion_emblem_add_rgba(context.get(), 64, 64, emblem.data(), 64 * 4, &number) != KELVARION_OK) {
                    ++failures;
                }
                for (int k = 0; k < 2; ++k) {
                    const std::size_t index = static_cast<std::size_t>(t + round + k) % all.size();
                    kelvarion_image* image = nullptr;
                    if (kelvarion_render(context.get(), &all[index].seal, KELVARION_FORMAT_RGBA, &image) != KELVARION_OK) {
                        ++failures;
                        continue;
                    }
                    const ImageHandle owned(image);
                    if (rowsOf(*image) != expected[index]) ++mismatches;
                    uint8_t* png = nullptr;
                    std::size_t size = 0;
                    if (kelvarion_image_encode(context.get(), image, KELVARION_FILE_PNG, &png, &size) != KELVARION_OK) {
                        ++failures;
                    }
                    kelvarion_bytes_free(png);
                }
            }
        });
    }
    // Meanwhile the fifteen exports on the process-wide context.
    std::vector<HBITMAP> extras;
    threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round) {
            extras.push_back(CreateStarBitmap(32));
            AddImage(extras.back());
            if (makeSealInk(all[0].seal, 1) != makeSealExpected) ++mismatches;
        }
    });
    go = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    library::processNotification(library::kProcessDetach);
    library::processNotification(library::kProcessAttach);
    DeleteHostBitmap(star);
    for (const HBITMAP extra : extras) DeleteHostBitmap(extra);
}

}  // namespace
}  // namespace kelvarion::test
