/*
 * Exercises the library's load and unload notifications, the drawing context they create and
 * release, and the building of the store path. The context is a global, so the Lifecycle fixture
 * detaches and attaches around its tests and uses the count of live GDI objects to notice leaks.
 * Failures injected with failOperation stop the creation at a chosen step, and ReleaseOrder
 * records deletions through the draw observer. The StorePath fixture changes environment
 * variables, rebuilds the global path from them and restores both afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame/draw_observer.h"
#include "frame/drawing_context.h"
#include "frame/gdi_objects.h"
#include "frame/library.h"
#include "frame/store_path.h"
#include "kelvarion.h"

namespace kelvarion::frame {
namespace {

using gdi::Operation;

// MakeSeal takes addresses for these results; the tests here look only at the handle it returns.
uint8_t* g_pixels;
int32_t g_width, g_height;

// Uses null face and texts and a size of 10 by 10 at 96 dpi. The result is null when the context
// is empty, which the failure test relies on.
HDC makeBlankSeal(int32_t shape = 0) {
    return MakeSeal(shape, nullptr, nullptr, nullptr, nullptr, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 96, &g_pixels, &g_width, &g_height);
}

// Each test starts from a freshly loaded library and leaves one behind.
class Lifecycle : public ::testing::Test {
protected:
    // Detaches first because a context from before the test may still exist. The count of zero
    // then proves that the objects counted later belong to this test.
    void SetUp() override {
        processNotification(kProcessDetach);
        ASSERT_EQ(gdi::liveObjectCount(), 0u);
        ASSERT_EQ(processNotification(kProcessAttach), 1);
    }
    // The observer and the injected failure are cleared before the last attach, so that neither
    // affects the context left for later tests.
    void TearDown() override {
        gdi::setDrawObserver({});
        gdi::failOperation(Operation::CreatePen, -1);
        processNotification(kProcessDetach);
        processNotification(kProcessAttach);
    }
};

TEST_F(Lifecycle, LoadSelectsPlaceholdersRedPenAndSongFont) {
    const DrawingContext& c = g_drawingContext;
    ASSERT_TRUE(c.ready());
    ASSERT_NE(c.canvasDc, nullptr);
    ASSERT_NE(c.emblemDc, nullptr);
    ASSERT_NE(c.outputBits, nullptr);
    ASSERT_NE(c.canvasBits, nullptr);
    // What a new memory DC holds is what was saved.
    EXPECT_EQ(c.savedOutputBitmap, gdi::GetStockObject(gdi::DEFAULT_BITMAP));
    EXPECT_EQ(c.savedOutputPen, gdi::GetStockObject(gdi::BLACK_PEN));
    EXPECT_EQ(c.savedOutputFont, gdi::GetStockObject(gdi::SYSTEM_FONT));
    EXPECT_EQ(c.savedCanvasBitmap, gdi::GetStockObject(gdi::DEFAULT_BITMAP));

    const gdi::DeviceContext* output = gdi::findDc(c.outputDc);
    ASSERT_NE(output, nullptr);
    // A GDI colour keeps red in its lowest byte, so 0x0000FF is pure red.
    EXPECT_EQ(output->pen->colour, 0x0000FFu);
    EXPECT_EQ(output->pen->width, 1);
    EXPECT_EQ(output->font->description.face, u"宋体");
    EXPECT_EQ(output->font->description.height, 4);
    EXPECT_EQ(output->font->description.width, 2);
    EXPECT_EQ(output->font->description.weight, 400);
    EXPECT_EQ(output->font->description.charSet, 134);
    EXPECT_EQ(output->bitmap->bitCount, 32);
    EXPECT_EQ(output->bitmap->width, 1);
    // The pointer kept in the context must be the memory of the bitmap selected into the DC, or
    // pixels accessed through it would not be those being drawn.
    EXPECT_EQ(output->bitmap->bits, c.outputBits);
    // Three DCs, two placeholders, the pen and the font.
    EXPECT_EQ(gdi::liveObjectCount(), 7u);
}

TEST_F(Lifecycle, UnloadFreesEveryObjectAfterASeal) {
    ASSERT_NE(makeBlankSeal(1), nullptr);
    // Makes sure there was something to release, so that the zero after the detach means
    // something.
    EXPECT_GT(gdi::liveObjectCount(), 0u);
    EXPECT_EQ(processNotification(kProcessDetach), 1);
    EXPECT_EQ(gdi::liveObjectCount(), 0u);
    EXPECT_FALSE(g_drawingContext.ready());
    // Detaching twice releases nothing more.
    EXPECT_EQ(processNotification(kProcessDetach), 1);
}

TEST_F(Lifecycle, ASecondAttachStartsAFreshContext) {
    ASSERT_NE(makeBlankSeal(1), nullptr);
    EXPECT_EQ(processNotification(kProcessAttach), 1);
    EXPECT_EQ(gdi::liveObjectCount(), 7u);  // the first context is gone, not leaked
}

TEST_F(Lifecycle, ThreadNotificationsChangeNothing) {
    // The handles and the bits pointer are compared by value, so a context that was released and
    // built anew is likely to show even if it looks the same otherwise.
    const DrawingContext before = g_drawingContext;
    EXPECT_EQ(processNotification(kThreadAttach), 0);
    EXPECT_EQ(processNotification(kThreadDetach), 0);
    EXPECT_EQ(g_drawingContext.outputDc, before.outputDc);
    EXPECT_EQ(g_drawingContext.outputBits, before.outputBits);
}

// A failure at any creation step releases everything made so far; the
// library then stays loaded with an empty context and draws nothing.
TEST_F(Lifecycle, FailedCreationReleasesEverything) {
    // The steps stand in creation order. skip is the number of calls of that operation that
    // succeed before one fails, so {CreateDIBSection, 1} lets the output placeholder through and
    // fails the canvas placeholder.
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
        // Starts from an empty context, so that the count of zero below speaks only for the
        // objects of the failed attach.
        processNotification(kProcessDetach);
        gdi::failOperation(step.operation, step.skip);
        EXPECT_EQ(processNotification(kProcessAttach), 0);
        // Disarmed before the seal is tried, so the null handle comes from the empty context and
        // not from the injected failure.
        gdi::failOperation(step.operation, -1);
        EXPECT_EQ(gdi::liveObjectCount(), 0u);
        EXPECT_FALSE(g_drawingContext.ready());
        EXPECT_EQ(makeBlankSeal(), nullptr);
        EXPECT_EQ(processNotification(kProcessDetach), 1);
    }
}

// What is deleted, in order: "bitmap", "pen", "font", or the DC's number in
// creation order ("dc1" is outputDc).
class ReleaseOrder {
public:
    // Must be constructed before the attach under test, because a DC gets its number when its
    // creation is observed; a DC created earlier would be deleted without an entry. The observer
    // captures this object, so the destructor has to remove it.
    ReleaseOrder() {
        gdi::setDrawObserver([this](const gdi::DrawCall& call) {
            if (call.operation == Operation::CreateCompatibleDC) dcs_.push_back(call.dc);
            if (call.operation == Operation::DeleteDC) {
                for (std::size_t i = 0; i < dcs_.size(); ++i) {
                    if (dcs_[i] == call.dc) deleted.push_back("dc" + std::to_string(i + 1));
                }
            }
            if (call.operation == Operation::DeleteObject) {
                // For DeleteObject the observer's value field carries the kind of object, which is
                // all the lists below need.
                const auto kind = static_cast<gdi::ObjectKind>(call.value);
                deleted.push_back(kind == gdi::ObjectKind::Bitmap ? "bitmap"
                                  : kind == gdi::ObjectKind::Pen  ? "pen"
                                  : kind == gdi::ObjectKind::Font ? "font"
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
    // Detaching before the observer is set keeps the release of the fixture's own context out of
    // the list.
    processNotification(kProcessDetach);
    ReleaseOrder order;
    gdi::failOperation(Operation::CreateDIBSection, 1);  // the canvas placeholder, the last step
    EXPECT_EQ(processNotification(kProcessAttach), 0);
    gdi::failOperation(Operation::CreateDIBSection, -1);
    // Only one bitmap appears, since the canvas placeholder was never made. The DCs go last, in
    // the reverse of their creation.
    EXPECT_EQ(order.deleted,
              (std::vector<std::string>{"bitmap", "pen", "font", "dc3", "dc2", "dc1"}));
}

TEST_F(Lifecycle, UnloadDeletesTheOutputObjectsThenTheCanvasThenTheDcs) {
    processNotification(kProcessDetach);
    ReleaseOrder order;
    ASSERT_EQ(processNotification(kProcessAttach), 1);
    ASSERT_TRUE(order.deleted.empty());
    processNotification(kProcessDetach);
    // Here the font goes before the pen, the opposite of the failure path above. The first bitmap
    // is the output's, the second the canvas's.
    EXPECT_EQ(order.deleted,
              (std::vector<std::string>{"font", "pen", "bitmap", "bitmap", "dc3", "dc2", "dc1"}));
}

class StorePath : public ::testing::Test {
protected:
    // The values are copied into strings because setenv may invalidate what getenv returned. The
    // flag keeps an unset variable apart from an empty one.
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            saved_.push_back({name, v ? std::string(v) : std::string(), v != nullptr});
        }
    }
    void TearDown() override {
        for (const auto& s : saved_) {
            if (s.present) setenv(s.name, s.value.c_str(), 1);
            else unsetenv(s.name);
        }
        // Rebuilt only after the variables are back, so that the global path again matches the
        // real environment.
        buildStorePath();
    }
    struct Saved {
        const char* name;
        std::string value;
        bool present;
    };
    std::vector<Saved> saved_;
};

TEST_F(StorePath, FollowsXdgThenHome) {
    // One trailing slash is dropped, and an empty, unset or relative XDG_DATA_HOME falls back to
    // HOME. For "/" the dropped slash leaves an empty base, so the path starts at /kelvarion.
    const struct {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/data", "/home/u", "/data/kelvarion/ZUMKelvarion.dat"},
        {"/data/", "/home/u", "/data/kelvarion/ZUMKelvarion.dat"},
        {"", "/home/u", "/home/u/.local/share/kelvarion/ZUMKelvarion.dat"},
        {nullptr, "/home/u/", "/home/u/.local/share/kelvarion/ZUMKelvarion.dat"},
        {"relative/dir", "/home/u", "/home/u/.local/share/kelvarion/ZUMKelvarion.dat"},
        {"/", "/home/u", "/kelvarion/ZUMKelvarion.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1);
        else unsetenv("XDG_DATA_HOME");
        setenv("HOME", c.home, 1);
        buildStorePath();
        EXPECT_STREQ(g_storePath, c.expected);
    }
    // Still refers to the last case of the loop, and gives its path without the file name.
    EXPECT_EQ(storeDirectory(), "/kelvarion");
}

TEST_F(StorePath, WithoutHomeUsesThePasswordDatabase) {
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    buildStorePath();
    const std::string path = g_storePath;
    ASSERT_FALSE(path.empty());
    // The home directory depends on the machine, so only the end of the path is checked: the last
    // match has to start exactly the suffix's length before the end.
    EXPECT_EQ(path.rfind("/.local/share/kelvarion/ZUMKelvarion.dat"),
              path.size() - std::string("/.local/share/kelvarion/ZUMKelvarion.dat").size());
}

TEST_F(StorePath, APathThatDoesNotFitLeavesTheStoreUnusable) {
    // 1 + 240 + 27 makes 268 bytes, which is too long. The result is an empty path rather than a
    // shortened one, which would name a different file.
    setenv("XDG_DATA_HOME", ("/" + std::string(240, 'd')).c_str(), 1);
    buildStorePath();
    EXPECT_STREQ(g_storePath, "");
    EXPECT_EQ(storeDirectory(), "");
    // Just short enough: 1 + 231 + "/kelvarion/ZUMKelvarion.dat" (27) = 259 bytes.
    setenv("XDG_DATA_HOME", ("/" + std::string(231, 'd')).c_str(), 1);
    // The earlier refusal does not stick: building again with a shorter directory fills the path.
    buildStorePath();
    EXPECT_EQ(std::string(g_storePath).size(), 259u);
}

}  // namespace
}  // namespace kelvarion::frame
