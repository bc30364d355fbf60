#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kelvarion.h"
#include "support/scratch_store.h"

#if defined(__i386__) || defined(__x86_64__)

namespace kelvarion::library {
namespace {

// The thread's floating-point state as a host leaves it.
struct FloatingPointState {
    uint16_t x87Control;
    uint16_t x87Status;  // exception flags (the stack top is 0 between calls)
    uint32_t mxcsr;
    bool operator==(const FloatingPointState&) const = default;
};

FloatingPointState readState() {
    FloatingPointState s;
    __asm__ volatile("fnstcw %0" : "=m"(s.x87Control));
    __asm__ volatile("fnstsw %0" : "=m"(s.x87Status));
    __asm__ volatile("stmxcsr %0" : "=m"(s.mxcsr));
    return s;
}

// Sets both control words, and a flag in each status register (an earlier
// inexact x87 result, an SSE denormal operand), which must survive the call
// as the absence of the library's own flags must.
void enterHostState(uint16_t x87Control, uint32_t mxcsr) {
    const uint16_t quiet = 0x037F;
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(quiet));
    volatile long double third = 1.0L;
    third = third / 3.0L;  // sets the x87 precision flag
    __asm__ volatile("fldcw %0" : : "m"(x87Control));
    const uint32_t withFlag = mxcsr | 0x02;
    __asm__ volatile("ldmxcsr %0" : : "m"(withFlag));
}

void leaveHostState() {
    const uint16_t control = 0x037F;
    const uint32_t mxcsr = 0x1F80;
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(control));
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}

struct HostState {
    const char* host;
    uint16_t x87Control;
    uint32_t mxcsr;
};
// Delphi XE2 and later, Delphi 7, VB6 / MSVC / .NET / CreateThread workers
// (53-bit), Direct3D (24-bit), and a host rounding toward zero with flush
// to zero and denormals-are-zero.
constexpr HostState kHosts[] = {
    {"Delphi XE2", 0x037F, 0x1900},
    {"Delphi 7", 0x1332, 0x1F80},
    {"53-bit", 0x027F, 0x1F80},
    {"24-bit", 0x007F, 0x1F80},
    {"toward zero, FTZ, DAZ", 0x0F7F, 0xFFC0},
};

// The seals that divided by zero: a one-character upper arc, a name of five
// characters (its middle one at angle 0), a one-character lower arc; and a
// company seal whose arc characters are placed by the tangent.
std::vector<uint8_t> drawSeal(int which) {
    static const char* const kText1[] = {"\xd5\xc2", "\xb1\xb1\xbe\xa9\xd0\xc7\xba\xd3\xd5\xc2", "", "\xd0\xc7\xba\xd3\xd4\xc6\xcd\xbc\xbf\xc6\xbc\xbc\xb7\xa2\xd5\xb9\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe"};
    static const char* const kText3[] = {"", "", "\xd5\xc2", "1101081234567"};
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    const HDC dc = MakeSeal(1, "\xcb\xce\xcc\xe5", kText1[which], "", kText3[which], 40, 40, 1.2, 5.4, 6, 0.9,
                            240, 0, 14, 15, 0.45, 0, 8.6, 4, 4, 1, 2.3, 2.6, 0.9, which == 2 ? 60 : 72, 0, 0xFF,
                            300, &pixels, &w, &h);
    if (dc == nullptr) return {};
    return std::vector<uint8_t>(pixels, pixels + static_cast<std::size_t>((w + 3) & ~3) * h);
}

TEST(FloatingPointState, EveryHostGetsTheSamePixelsAndItsStateBack) {
    std::vector<std::vector<uint8_t>> reference;
    for (int which = 0; which < 4; ++which) reference.push_back(drawSeal(which));
    for (const std::vector<uint8_t>& seal : reference) ASSERT_FALSE(seal.empty());

    for (const HostState& host : kHosts) {
        SCOPED_TRACE(host.host);
        for (int which = 0; which < 4; ++which) {
            enterHostState(host.x87Control, host.mxcsr);
            const FloatingPointState before = readState();
            const std::vector<uint8_t> seal = drawSeal(which);
            const FloatingPointState after = readState();
            leaveHostState();
            EXPECT_EQ(after, before) << std::hex << "x87 " << after.x87Control << "/" << after.x87Status
                                     << " mxcsr " << after.mxcsr;
            EXPECT_TRUE(seal == reference[which]) << "seal " << which;
        }
    }
}

// The other exports that compute with doubles: the preview's scaling, the
// handwriting canvas and the template text.
TEST(FloatingPointState, StoreHandwritingAndTemplateTextLeaveTheStateAsFound) {
    test::ScratchStore scratch;
    ASSERT_TRUE(scratch.ready());
    std::vector<uint8_t> image(200 * 100, 128);
    for (const HostState& host : kHosts) {
        SCOPED_TRACE(host.host);
        enterHostState(host.x87Control, host.mxcsr);
        const FloatingPointState before = readState();
        uint8_t* pixels;
        char text[2377];
        int32_t shape = 0;
        char face[64], t1[512], t2[512], t3[512];
        double m[20];
        uint32_t emblem, colour, dpi;
        const int saved = SaveToTemplate(1, "a", "", "", "", "", 40, 40, 1.2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0xFF, 300, image.data(), 200, 100);
        const int prepared = PrepareWrite(&pixels, 100, 50, 0xFF);
        const HDC line = AddLine(&pixels, 0, 0, 90, 40, 3);
        TemplateToBase64(1, text, "", "", "", "", 40, 40, 1.2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0xFF, 300);
        const int loaded = LoadFromBase64(&shape, text, face, t1, t2, t3, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5],
                                          &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14],
                                          &m[15], &m[16], &m[17], &m[18], &m[19], &emblem, &colour, &dpi);
        const FloatingPointState after = readState();
        leaveHostState();
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(prepared, 1);
        EXPECT_NE(line, nullptr);
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(after, before);
    }
}

}  // namespace
}  // namespace kelvarion::library

#endif
