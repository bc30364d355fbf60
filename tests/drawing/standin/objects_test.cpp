#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "standin/objects.h"
#include "standin/standin_gdi.h"
#include "support/standin_canvas.h"

namespace kelvarion::standin {
namespace {

TEST(GdiObjects, SelectReturnsThePreviousObjectAndTheDcOwnsNothingElse) {
    const HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const HPEN first = CreatePen(PS_SOLID, 3, 0);
    const HPEN second = CreatePen(PS_SOLID, 5, 0);
    // A new DC already holds the stock black pen, so the first selection returns that and not
    // null. Each later selection returns the pen chosen just before it.
    EXPECT_EQ(SelectObject(dc, asObject(first)), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, asObject(second)), asObject(first));
    // A selected object cannot be deleted under the DC; a deselected one can.
    EXPECT_EQ(DeleteObject(asObject(second)), FALSE);
    EXPECT_EQ(DeleteObject(asObject(first)), TRUE);
    // Putting the stock pen back releases the second pen; without this the deletion below would be
    // refused like the earlier one.
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), asObject(second));
    EXPECT_EQ(DeleteObject(asObject(second)), TRUE);
    // Stock objects and null are never deleted.
    EXPECT_EQ(DeleteObject(GetStockObject(WHITE_BRUSH)), TRUE);
    EXPECT_EQ(DeleteObject(nullptr), FALSE);
    EXPECT_EQ(DeleteDC(dc), TRUE);
}

TEST(GdiObjects, StaleForeignAndNullHandlesAreRefused) {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HPEN pen = CreatePen(PS_SOLID, 1, 0);
    ASSERT_EQ(DeleteObject(asObject(pen)), TRUE);
    // The address of a local variable is a non-null handle that no create call returned, so a
    // plain null check would not refuse it.
    int foreign = 0;
    const auto foreignObject = reinterpret_cast<HGDIOBJ>(&foreign);
    EXPECT_EQ(SelectObject(dc, asObject(pen)), nullptr);  // stale
    EXPECT_EQ(SelectObject(dc, foreignObject), nullptr);
    EXPECT_EQ(SelectObject(nullptr, GetStockObject(BLACK_PEN)), nullptr);
    EXPECT_EQ(DeleteObject(foreignObject), FALSE);
    EXPECT_EQ(GetPixel(reinterpret_cast<HDC>(&foreign), 0, 0), CLR_INVALID);
    EXPECT_EQ(SetPixelV(reinterpret_cast<HDC>(&foreign), 0, 0, 0), FALSE);
    EXPECT_EQ(LineTo(reinterpret_cast<HDC>(&foreign), 1, 1), FALSE);
    EXPECT_EQ(TextOutW(nullptr, 0, 0, u"x", 1), FALSE);
    // A null reference DC is accepted, as in the first line of this test, but a foreign one is
    // not.
    EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(&foreign)), nullptr);
    ASSERT_EQ(DeleteDC(dc), TRUE);
    EXPECT_EQ(DeleteDC(dc), FALSE);  // already gone
    EXPECT_EQ(SetTextAlign(dc, TA_CENTER), GDI_ERROR);
    // A DC is not an object for DeleteObject, nor a pen for SelectObject.
    const HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(DeleteObject(reinterpret_cast<HGDIOBJ>(other)), FALSE);
    EXPECT_EQ(SelectObject(other, reinterpret_cast<HGDIOBJ>(other)), nullptr);
    DeleteDC(other);
}

TEST(GdiObjects, ABitmapIsSelectedIntoOneDcAtATime) {
    const HDC a = CreateCompatibleDC(nullptr);
    const HDC b = CreateCompatibleDC(nullptr);
    const test::StandinDib info = test::standinDib(4, 4, 32);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(a, info.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bits, nullptr);
    EXPECT_NE(SelectObject(a, asObject(bitmap)), nullptr);
    EXPECT_EQ(SelectObject(b, asObject(bitmap)), nullptr);
    // The refused selection into b must leave the bitmap held by a, so it still cannot be deleted.
    EXPECT_EQ(DeleteObject(asObject(bitmap)), FALSE);
    // Deleting the DC frees the bitmap for another.
    DeleteDC(a);
    EXPECT_NE(SelectObject(b, asObject(bitmap)), nullptr);
    // Selecting the default bitmap releases ours while b is still alive.
    SelectObject(b, GetStockObject(DEFAULT_BITMAP));
    EXPECT_EQ(DeleteObject(asObject(bitmap)), TRUE);
    DeleteDC(b);
}

TEST(GdiObjects, DibSectionsHaveTheirLayoutAndRefuseBadOrHugeSizes) {
    const struct {
        int32_t width, height;
        uint16_t bitCount;
        // Bytes per row, rounded up to a multiple of 4: 33 pixels of 1 bit need 33 bits, hence two
        // 32-bit words or 8 bytes; 3 pixels of 24 bits need 72 bits, hence 12 bytes.
        std::size_t stride;  // 0: refused
    } cases[] = {
        {1, 1, 1, 4},        {33, 2, 1, 8},     {101, 3, 8, 104},    {3, 3, 24, 12},
        {5, 2, 32, 20},      {0, 5, 8, 0},      {-4, 5, 8, 0},       {4, 0, 8, 0},
        {5, 5, 7, 0},        {1 << 16, 1 << 15, 8, 0},  // 2 GiB
        {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), 32, 0},
        {32768, 32768, 1, 4096},  // 128 MiB: allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bitCount));
        const test::StandinDib info = test::standinDib(c.width, c.height, c.bitCount);
        // Starts non-null so that a refused call is seen to reset the pointer to null.
        void* bits = reinterpret_cast<void*>(1);
        const HBITMAP bitmap = CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (c.stride == 0) {
            EXPECT_EQ(bitmap, nullptr);
            EXPECT_EQ(bits, nullptr);
            continue;
        }
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(findBitmap(bitmap)->stride, c.stride);
        DeleteObject(asObject(bitmap));
    }
}

TEST(GdiObjects, TopDownSectionsReportANegativeHeight) {
    const HDC dc = CreateCompatibleDC(nullptr);
    const test::StandinDib info = test::standinDib(3, -2, 32);
    const HBITMAP bitmap = CreateDIBSection(dc, info.info(), DIB_RGB_COLORS, nullptr, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    BITMAPINFO query{};
    // With the bit count left at 0 and no pixel buffer, GetDIBits only fills in the header, whose
    // size of 40 bytes must be set first.
    query.bmiHeader.biSize = 40;
    ASSERT_NE(GetDIBits(dc, bitmap, 0, 0, nullptr, &query, DIB_RGB_COLORS), 0);
    EXPECT_EQ(query.bmiHeader.biWidth, 3);
    EXPECT_EQ(query.bmiHeader.biHeight, -2);
    EXPECT_EQ(query.bmiHeader.biBitCount, 32);
    DeleteObject(asObject(bitmap));
    DeleteDC(dc);
}

TEST(GdiObjects, FontsKeepTheirDescriptionAndAtMost31FaceUnits) {
    const std::u16string longFace(40, u'x');
    const HFONT font = CreateFontW(-12, 5, 900, 900, 700, 0, 0, 0, 134, 0, 0, 0, 0, longFace.c_str());
    ASSERT_NE(font, nullptr);
    // Refers into the font's own record, so the font is deleted only after the last check.
    const FontDescription& d = findFont(font)->description;
    EXPECT_EQ(d.height, -12);
    EXPECT_EQ(d.width, 5);
    EXPECT_EQ(d.escapement, 900);
    EXPECT_EQ(d.weight, 700);
    EXPECT_EQ(d.face.size(), 31u);
    DeleteObject(asObject(font));
}

}  // namespace
}  // namespace kelvarion::standin
