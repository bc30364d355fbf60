// The drawing layer's interface reports each call with its arguments and the
// state it used, and fails a call on request, whichever backend draws.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "drawing/draw_observer.h"
#include "drawing/gdi.h"

namespace kelvarion::gdi {
namespace {

// Draws on a small off-screen canvas and checks what a process-wide observer hears of it. Each
// test builds its DC state first, then calls record with the operations it cares about, then draws
// and compares the collected calls with the literal arguments. The observer and the requested
// failure are global to the drawing layer rather than tied to a DC, so the fixture resets both
// after each test.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// A white 1-bit canvas made through the interface.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height) {
        dc_ = gdi::CreateCompatibleDC(nullptr);
        DibDescription info = dibDescription(width, height, 1);
        info.bmiColors[1] = {255, 255, 255, 0};
        void* bits = nullptr;
        bitmap_ = gdi::CreateDIBSection(dc_, asBitmapInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0);
        // A new memory DC holds only a 1 x 1 bitmap, so the canvas must be selected before
        // FillRect for the white to reach it.
        oldBitmap_ = gdi::SelectObject(dc_, asObject(bitmap_));
        oldPen_ = gdi::GetCurrentObject(dc_, OBJ_PEN);
        oldFont_ = gdi::GetCurrentObject(dc_, OBJ_FONT);
        const RECT all{0, 0, width, height};
        gdi::FillRect(dc_, &all, reinterpret_cast<HBRUSH>(gdi::GetStockObject(WHITE_BRUSH)));
        gdi::SetBkMode(dc_, TRANSPARENT);
    }
    ~Canvas() {
        // SelectObject hands back the pen that was current, so restoring the initial one and
        // deleting the result frees the last pen usePen made. The bitmap is likewise deselected
        // before it is deleted, and the DC goes last.
        gdi::DeleteObject(gdi::SelectObject(dc_, oldPen_));
        gdi::DeleteObject(gdi::SelectObject(dc_, oldFont_));
        gdi::SelectObject(dc_, oldBitmap_);
        gdi::DeleteObject(asObject(bitmap_));
        gdi::DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }

    void usePen(int width) {
        const HPEN pen = gdi::CreatePen(PS_SOLID, width, RGB(0, 0, 0));
        const HGDIOBJ previous = gdi::SelectObject(dc_, asObject(pen));
        // Replaced pens are freed here, but the DC's initial pen is kept because the destructor
        // selects it again.
        if (previous != oldPen_) gdi::DeleteObject(previous);
    }
    void useFont(const char16_t* face, int height, int width, int escapement, int weight) {
        // The escapement is passed for the orientation too, since GDI's compatible graphics mode
        // expects the two to be equal.
        const HFONT font = gdi::CreateFontW(height, width, escapement, escapement, weight, 0, 0, 0,
                                            GB2312_CHARSET, 0, 0, 0, 0, face);
        const HGDIOBJ previous = gdi::SelectObject(dc_, asObject(font));
        if (previous != oldFont_) gdi::DeleteObject(previous);
    }
    int inkedPixels() const {
        int count = 0;
        for (int y = 0; y < height_; ++y) {
            // Only pure black counts as ink; the CLR_INVALID of a failed read is not 0 and adds
            // nothing.
            for (int x = 0; x < width_; ++x) count += gdi::GetPixel(dc_, x, y) == 0 ? 1 : 0;
        }
        return count;
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr, oldPen_ = nullptr, oldFont_ = nullptr;
};

class Recorded : public ::testing::Test {
protected:
    void record(std::vector<Operation> operations) {
        // The list is captured by value because the observer outlives this call. It also holds
        // this, so it must be removed before the fixture is destroyed. An operation listed twice
        // would be stored twice.
        setDrawObserver([this, operations](const DrawCall& call) {
            for (Operation op : operations) {
                if (call.operation == op) calls.push_back(call);
            }
        });
    }
    void TearDown() override {
        setDrawObserver({});
        failOperation(Operation::CreatePen, -1);
    }
    std::vector<DrawCall> calls;
};

TEST_F(Recorded, StrokesAndFiguresReportTheirArgumentsAsGivenAndThePenUsed) {
    Canvas canvas(20, 20);
    canvas.usePen(7);
    record({Operation::LineTo, Operation::Rectangle, Operation::Ellipse});
    // LineTo takes only an end point, so the start expected in x1 and y1 is the position set here.
    gdi::MoveToEx(canvas.dc(), kMin, 3, nullptr);
    gdi::LineTo(canvas.dc(), 4, kMax);
    // The corners are reversed, and the ellipse below has zero width: 9, 9, 2, 2 must arrive
    // unsorted and the empty figure must still be reported.
    gdi::Rectangle(canvas.dc(), 9, 9, 2, 2);
    gdi::Ellipse(canvas.dc(), 5, 5, 5, 8);
    ASSERT_EQ(calls.size(), 3u);
    const int32_t expected[3][4] = {{kMin, 3, 4, kMax}, {9, 9, 2, 2}, {5, 5, 5, 8}};
    const Operation operations[3] = {Operation::LineTo, Operation::Rectangle, Operation::Ellipse};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].operation, operations[i]);
        EXPECT_EQ(calls[i].dc, canvas.dc());
        EXPECT_EQ(calls[i].x1, expected[i][0]);
        EXPECT_EQ(calls[i].y1, expected[i][1]);
        EXPECT_EQ(calls[i].x2, expected[i][2]);
        EXPECT_EQ(calls[i].y2, expected[i][3]);
        EXPECT_EQ(calls[i].penWidth, 7);
    }
}

TEST_F(Recorded, TextReportsTheFontAlignmentAndUnitsOfEachCall) {
    Canvas canvas(120, 120);
    canvas.useFont(u"楷体", 48, 12, -450, FW_HEAVY);
    gdi::SetTextAlign(canvas.dc(), TA_CENTER | TA_BOTTOM);
    record({Operation::TextOutW});
    // The middle unit is an unpaired surrogate, which must come through unchanged. The second call
    // passes a count of 1, so only the first unit is expected from it.
    const std::u16string units = u"公\xD800章";
    EXPECT_NE(gdi::TextOutW(canvas.dc(), 30, 70, units.c_str(), 3), FALSE);
    EXPECT_NE(gdi::TextOutW(canvas.dc(), 1, 2, units.c_str(), 1), FALSE);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].dc, canvas.dc());
    EXPECT_EQ(calls[0].x1, 30);
    EXPECT_EQ(calls[0].y1, 70);
    EXPECT_EQ(calls[0].text, units);
    EXPECT_EQ(calls[0].textAlign, TA_CENTER | TA_BOTTOM);
    EXPECT_EQ(calls[0].font.face, u"楷体");
    EXPECT_EQ(calls[0].font.height, 48);
    EXPECT_EQ(calls[0].font.width, 12);
    EXPECT_EQ(calls[0].font.escapement, -450);
    EXPECT_EQ(calls[0].font.weight, FW_HEAVY);
    EXPECT_EQ(calls[1].text, u"公");
    EXPECT_GT(canvas.inkedPixels(), 0);  // recorded and drawn
}

TEST_F(Recorded, ARequestedFailureRefusesThatCallOnlyAndReportsNothing) {
    record({Operation::CreatePen});
    failOperation(Operation::CreatePen, 1);  // the second pen from now
    const HPEN first = gdi::CreatePen(PS_SOLID, 3, 0);
    const HPEN second = gdi::CreatePen(PS_SOLID, 4, 0);
    const HPEN third = gdi::CreatePen(PS_SOLID, 5, 0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    // The refused pen leaves no entry, so calls[1] is the third pen, of width 5.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].penWidth, 3);
    EXPECT_EQ(calls[1].penWidth, 5);
    gdi::DeleteObject(asObject(first));
    gdi::DeleteObject(asObject(third));
}

}  // namespace
}  // namespace kelvarion::gdi
