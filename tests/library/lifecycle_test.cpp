#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "drawing/draw_observer.h"
#include "library/library.h"
#include "kelvarion.h"
#include "support/backend_inspection.h"

namespace kelvarion::library {
namespace {

using namespace gdi;  // the constants (macros of <windows.h> on Windows)
using gdi::Operation;

uint8_t* g_pixels;
int32_t g_width, g_height;

HDC makeBlankSeal(int32_t shape = 0) {
    return MakeSeal(shape, nullptr, nullptr, nullptr, nullptr, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 96, &g_pixels, &g_width, &g_height);
}

// The bitmap a new memory DC holds. The stand-in names it DEFAULT_BITMAP;
// Windows' headers give that stock object no name, so a new DC shows it.
gdi::HGDIOBJ defaultBitmap() {
#if defined(_WIN32)
    const HDC dc = ::CreateCompatibleDC(nullptr);
    const HGDIOBJ bitmap = ::GetCurrentObject(dc, OBJ_BITMAP);
    ::DeleteDC(dc);
    return bitmap;
#else
    return gdi::GetStockObject(DEFAULT_BITMAP);
#endif
}

// The GDI objects the process holds beyond those it held unloaded, where
// the backend counts them (test::liveGdiObjects: not under Wine).
std::optional<std::size_t> g_unloadedObjects;
std::optional<std::size_t> objectsOfTheLibrary() {
    const std::optional<std::size_t> live = test::liveGdiObjects();
    if (!live || !g_unloadedObjects) return std::nullopt;
    return *live - *g_unloadedObjects;
}
#define EXPECT_LIBRARY_OBJECTS(n)                                            \
    do {                                                                     \
        if (const std::optional<std::size_t> count = objectsOfTheLibrary()) { \
            EXPECT_EQ(*count, n);                                            \
        }                                                                    \
    } while (0)

// Each test starts from a freshly loaded library and leaves one behind.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        processNotification(kProcessDetach);
        g_unloadedObjects = test::liveGdiObjects();
#if !defined(_WIN32)
        // The stand-in's objects are the library's alone.
        ASSERT_EQ(g_unloadedObjects, std::optional<std::size_t>(0));
#endif
        ASSERT_EQ(processNotification(kProcessAttach), 1);
    }
    void TearDown() override {
        gdi::setDrawObserver({});
        gdi::failOperation(Operation::CreatePen, -1);
        processNotification(kProcessDetach);
        processNotification(kProcessAttach);
    }
};

TEST_F(Lifecycle, LoadSelectsPlaceholdersRedPenAndSongFont) {
    const ink::DrawingContext& c = g_library.context;
    ASSERT_TRUE(c.ready());
    ASSERT_NE(c.canvasDc, nullptr);
    ASSERT_NE(c.emblemDc, nullptr);
    ASSERT_NE(c.outputBits, nullptr);
    ASSERT_NE(c.canvasBits, nullptr);
    // What a new memory DC holds is what was saved.
    EXPECT_EQ(c.savedOutputBitmap, defaultBitmap());
    EXPECT_EQ(c.savedOutputPen, gdi::GetStockObject(BLACK_PEN));
    EXPECT_EQ(c.savedOutputFont, gdi::GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(c.savedCanvasBitmap, defaultBitmap());

    const test::PenFacts pen = test::selectedPen(c.outputDc);
    ASSERT_TRUE(pen.valid);
    EXPECT_EQ(pen.colour, 0x0000FFu);
    EXPECT_EQ(pen.width, 1);
    const gdi::FontDescription font = test::selectedFont(c.outputDc);
    EXPECT_EQ(font.face, u"宋体");
    EXPECT_EQ(font.height, 4);
    EXPECT_EQ(font.width, 2);
    EXPECT_EQ(font.weight, 400);
    EXPECT_EQ(font.charSet, 134);
    const test::SelectedBitmap bitmap = test::selectedBitmap(c.outputDc);
    ASSERT_TRUE(bitmap.valid);
    EXPECT_EQ(bitmap.bitCount, 32);
    EXPECT_EQ(bitmap.width, 1);
    EXPECT_EQ(bitmap.bits, c.outputBits);
    // Three DCs, two placeholders, the pen and the font.
    EXPECT_LIBRARY_OBJECTS(7u);
}

TEST_F(Lifecycle, UnloadFreesEveryObjectAfterASeal) {
    ASSERT_NE(makeBlankSeal(1), nullptr);
    if (const std::optional<std::size_t> count = objectsOfTheLibrary()) {
        EXPECT_GT(*count, 0u);
    }
    // Each object the context held is gone (the one check of it under
    // Wine, which keeps no count).
    const ink::DrawingContext& c = g_library.context;
    const std::vector<const void*> held = {
        c.outputDc, c.canvasDc, c.emblemDc, gdi::GetCurrentObject(c.outputDc, OBJ_BITMAP),
        gdi::GetCurrentObject(c.canvasDc, OBJ_BITMAP), gdi::GetCurrentObject(c.outputDc, OBJ_PEN),
        gdi::GetCurrentObject(c.outputDc, OBJ_FONT)};
    for (const void* handle : held) ASSERT_TRUE(test::isLiveGdiObject(handle));
    EXPECT_EQ(processNotification(kProcessDetach), 1);
    EXPECT_LIBRARY_OBJECTS(0u);
    for (const void* handle : held) EXPECT_FALSE(test::isLiveGdiObject(handle)) << handle;
    EXPECT_FALSE(g_library.context.ready());
    // Detaching twice releases nothing more.
    EXPECT_EQ(processNotification(kProcessDetach), 1);
}

TEST_F(Lifecycle, ASecondAttachStartsAFreshContext) {
    ASSERT_NE(makeBlankSeal(1), nullptr);
    EXPECT_EQ(processNotification(kProcessAttach), 1);
    EXPECT_LIBRARY_OBJECTS(7u);  // the first context is gone, not leaked
}

TEST_F(Lifecycle, ThreadNotificationsChangeNothing) {
    const ink::DrawingContext before = g_library.context;
    EXPECT_EQ(processNotification(kThreadAttach), 0);
    EXPECT_EQ(processNotification(kThreadDetach), 0);
    EXPECT_EQ(g_library.context.outputDc, before.outputDc);
    EXPECT_EQ(g_library.context.outputBits, before.outputBits);
}

// A failure at any creation step releases everything made so far; the
// library then stays loaded with an empty context and draws nothing.
TEST_F(Lifecycle, FailedCreationReleasesEverything) {
    const struct {
        Operation operation;
        int skip;
    } steps[] = {
        {Operation::CreateCompatibleDC, 0}, {Operation::CreateCompatibleDC, 1},
        {Operation::CreateCompatibleDC, 2}, {Operation::CreateDIBSection, 0},
        {Operation::CreatePen, 0},          {Operation::CreateFontW, 0},
        {Operation::CreateDIBSection, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.operation) * 10 + step.skip);
        processNotification(kProcessDetach);
        gdi::failOperation(step.operation, step.skip);
        EXPECT_EQ(processNotification(kProcessAttach), 0);
        gdi::failOperation(step.operation, -1);
        EXPECT_LIBRARY_OBJECTS(0u);
        EXPECT_FALSE(g_library.context.ready());
        EXPECT_EQ(makeBlankSeal(), nullptr);
        EXPECT_EQ(processNotification(kProcessDetach), 1);
    }
}

// What is deleted, in order: "bitmap", "pen", "font", or the DC's number in
// creation order ("dc1" is outputDc).
class ReleaseOrder {
public:
    ReleaseOrder() {
        gdi::setDrawObserver([this](const gdi::DrawCall& call) {
            if (call.operation == Operation::CreateCompatibleDC) dcs_.push_back(call.dc);
            if (call.operation == Operation::DeleteDC) {
                for (std::size_t i = 0; i < dcs_.size(); ++i) {
                    if (dcs_[i] == call.dc) deleted.push_back("dc" + std::to_string(i + 1));
                }
            }
            if (call.operation == Operation::DeleteObject) {
                deleted.push_back(call.value == OBJ_BITMAP ? "bitmap"
                                  : call.value == OBJ_PEN  ? "pen"
                                  : call.value == OBJ_FONT ? "font"
                                                           : "other");
            }
        });
    }
    ~ReleaseOrder() { gdi::setDrawObserver({}); }
    std::vector<std::string> deleted;

private:
    std::vector<HDC> dcs_;
};

TEST_F(Lifecycle, CreationFailureReleasesObjectsInCreationOrderThenTheDcs) {
    processNotification(kProcessDetach);
    ReleaseOrder order;
    gdi::failOperation(Operation::CreateDIBSection, 1);  // the canvas placeholder, the last step
    EXPECT_EQ(processNotification(kProcessAttach), 0);
    gdi::failOperation(Operation::CreateDIBSection, -1);
    EXPECT_EQ(order.deleted,
              (std::vector<std::string>{"bitmap", "pen", "font", "dc3", "dc2", "dc1"}));
}

TEST_F(Lifecycle, UnloadDeletesTheOutputObjectsThenTheCanvasThenTheDcs) {
    processNotification(kProcessDetach);
    ReleaseOrder order;
    ASSERT_EQ(processNotification(kProcessAttach), 1);
    ASSERT_TRUE(order.deleted.empty());
    processNotification(kProcessDetach);
    EXPECT_EQ(order.deleted,
              (std::vector<std::string>{"font", "pen", "bitmap", "bitmap", "dc3", "dc2", "dc1"}));
}

}  // namespace
}  // namespace kelvarion::library
