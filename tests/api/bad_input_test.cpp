// Bad input to the UTF-8 interface: every case gives its status and a
// message that names what is wrong, writes no output, and leaves the
// context usable.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "api_support.h"

namespace kelvarion::test {
namespace {

// Feeds broken descriptions and arguments to the C interface and checks the status, the message
// and the outputs. A BadCase is one change to a valid company seal, so that change is what the
// render has to refuse; the table's loop sends the cases through one shared context, so a refusal
// that damaged the context would show in the cases after it. The other tests cover a description
// longer than the known struct, and null or inconsistent arguments to the context, emblem and
// image calls. A message belongs to the latest call on its context, so it is read before the next
// one.
struct BadCase {
    const char* name;
    std::function<void(kelvarion_seal&)> change;
    kelvarion_status status;
    const char* message;  // a part of the message
};


TEST(BadInput, EachFieldGivesItsStatusAndNamesItself) {
    // One unit past the limits of 255 for a text and 31 for a face. ASCII letters keep the count
    // of bytes and of UTF-16 units the same.
    const std::string longText(256, 'a');
    const std::string longFace(32, 'f');
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Some entries put c_str() pointers to the strings above into the seal, so those strings must
    // outlive the loop below. Worked cases: in "ab\xC3\x28" the byte C3 opens a two-byte sequence
    // that 28 cannot continue, so the error is at byte 2, where the sequence starts; 0.05 mm at
    // 300 dpi is 0.05 / 25.4 x 300, about 0.59 of a pixel; 3000 mm at 1200 dpi is about 141732
    // pixels a side, some 20 billion pixels, far over 1 GiB even at one byte each.
    const BadCase cases[] = {
        {"size too small", [](kelvarion_seal& s) { s.size = 40; }, KELVARION_ERROR_BAD_ARGUMENT, "size: 40"},
        {"size zero", [](kelvarion_seal& s) { s.size = 0; }, KELVARION_ERROR_BAD_ARGUMENT, "kelvarion_seal_init"},
        {"size huge", [](kelvarion_seal& s) { s.size = 1u << 20; }, KELVARION_ERROR_BAD_ARGUMENT, "size: 1048576"},
        {"shape", [](kelvarion_seal& s) { s.shape = 9; }, KELVARION_ERROR_BAD_ARGUMENT, "shape: 9"},
        {"invalid UTF-8", [](kelvarion_seal& s) { s.text1 = "ab\xC3\x28"; }, KELVARION_ERROR_BAD_ARGUMENT,
         "text1: not UTF-8 (a bad sequence at byte 2)"},
        {"GBK bytes", [](kelvarion_seal& s) { s.text3 = "\xcb\xce\xcc\xe5"; }, KELVARION_ERROR_BAD_ARGUMENT,
         "text3: not UTF-8"},
        {"overlong", [](kelvarion_seal& s) { s.face = "\xC0\xAF"; }, KELVARION_ERROR_BAD_ARGUMENT, "face: not UTF-8"},
        {"encoded surrogate", [](kelvarion_seal& s) { s.text2 = "\xED\xA0\x80"; }, KELVARION_ERROR_BAD_ARGUMENT,
         "text2: not UTF-8"},
        {"cut short", [](kelvarion_seal& s) { s.text1 = "\xE5\x8C"; }, KELVARION_ERROR_BAD_ARGUMENT, "text1: not UTF-8"},
        {"text too long", [&](kelvarion_seal& s) { s.text1 = longText.c_str(); }, KELVARION_ERROR_SIZE_LIMIT,
         "text1: 256 UTF-16 units long; at most 255 fit"},
        {"face too long", [&](kelvarion_seal& s) { s.face = longFace.c_str(); }, KELVARION_ERROR_SIZE_LIMIT,
         "face: 32 UTF-16 units long; at most 31 fit"},
        {"NaN", [&](kelvarion_seal& s) { s.borderWidth = nan; }, KELVARION_ERROR_BAD_ARGUMENT,
         "borderWidth: nan is not a finite number"},
        {"infinity", [](kelvarion_seal& s) { s.text2Offset = -HUGE_VAL; }, KELVARION_ERROR_BAD_ARGUMENT,
         "text2Offset: -inf"},
        {"huge", [](kelvarion_seal& s) { s.text1CharHeight = 1e300; }, KELVARION_ERROR_BAD_ARGUMENT,
         "text1CharHeight: 1e+300 mm is too large at 300 dpi"},
        {"huge offset", [](kelvarion_seal& s) { s.barOffset = -1e8; }, KELVARION_ERROR_BAD_ARGUMENT,
         "barOffset: -100000000 mm is too large"},
        {"negative size", [](kelvarion_seal& s) { s.emblemSize = -3; }, KELVARION_ERROR_BAD_ARGUMENT,
         "emblemSize: -3 mm; a size is not negative"},
        {"angle", [](kelvarion_seal& s) { s.text3ArcAngle = 400; }, KELVARION_ERROR_BAD_ARGUMENT,
         "text3ArcAngle: 400 degrees"},
        {"no pixel", [](kelvarion_seal& s) { s.width = 0.05; }, KELVARION_ERROR_BAD_ARGUMENT,
         "width: 0.05 mm is less than one pixel"},
        {"dpi", [](kelvarion_seal& s) { s.dpi = 0; }, KELVARION_ERROR_BAD_ARGUMENT, "dpi: 0"},
        {"colour", [](kelvarion_seal& s) { s.colour = 0x1000000; }, KELVARION_ERROR_BAD_ARGUMENT, "colour"},
        {"over 1 GiB", [](kelvarion_seal& s) { s.width = s.height = 3000; s.dpi = 1200; }, KELVARION_ERROR_SIZE_LIMIT,
         "at most 1 GiB"},
        {"unknown emblem", [](kelvarion_seal& s) { s.emblem = 3; }, KELVARION_ERROR_UNKNOWN_EMBLEM,
         "emblem: 3, but the context has 0 emblems"},
        {"no font has it", [](kelvarion_seal& s) { s.text3 = "12\xF4\x8F\xBF\xBD"; }, KELVARION_ERROR_FONT_NOT_FOUND,
         "text3: no installed font has U+10FFFD"},
        {"between the sizes", [](kelvarion_seal& s) { s.size = KELVARION_SEAL_SIZE_1 + 8; },
         KELVARION_ERROR_BAD_ARGUMENT, "is not the size of a kelvarion_seal"},
        {"weight", [](kelvarion_seal& s) { s.text2Weight = 1001; }, KELVARION_ERROR_BAD_ARGUMENT,
         "text2Weight: 1001 is not a weight"},
        {"negative weight", [](kelvarion_seal& s) { s.sequenceWeight = -1; }, KELVARION_ERROR_BAD_ARGUMENT,
         "sequenceWeight: -1"},
        {"text face too long", [&](kelvarion_seal& s) { s.text3Face = longFace.c_str(); }, KELVARION_ERROR_SIZE_LIMIT,
         "text3Face: 32 UTF-16 units long"},
        {"text face not UTF-8", [](kelvarion_seal& s) { s.text1Face = "\xFF"; }, KELVARION_ERROR_BAD_ARGUMENT,
         "text1Face: not UTF-8"},
        {"sequence too long", [&](kelvarion_seal& s) { s.sequence = longText.c_str(); }, KELVARION_ERROR_SIZE_LIMIT,
         "sequence: 256 UTF-16 units long"},
        {"sequence size", [](kelvarion_seal& s) { s.sequenceCharHeight = -2; }, KELVARION_ERROR_BAD_ARGUMENT,
         "sequenceCharHeight: -2 mm; a size is not negative"},
        {"sequence offset", [&](kelvarion_seal& s) { s.sequenceOffset = nan; }, KELVARION_ERROR_BAD_ARGUMENT,
         "sequenceOffset: nan"},
        {"inner border width", [](kelvarion_seal& s) { s.innerBorderWidth = 1e12; }, KELVARION_ERROR_BAD_ARGUMENT,
         "innerBorderWidth: 1e+12 mm is too large"},
        {"a character of the sequence", [](kelvarion_seal& s) { s.sequence = "\xF4\x8F\xBF\xBD"; },
         KELVARION_ERROR_FONT_NOT_FOUND, "sequence: no installed font has U+10FFFD"},
    };
    const ContextHandle context = makeContext();
    // Stops the test here, as the loop would otherwise render through a null context and fail in
    // every case.
    ASSERT_TRUE(context);
    for (const BadCase& c : cases) {
        // Adds the case's name to a failure reported in this pass; the checks sit on the same
        // lines for all cases, so the line alone would not tell which one failed.
        SCOPED_TRACE(c.name);
        // Made anew in each pass, so that one case's change does not carry over into the next.
        kelvarion_seal seal = companySeal();
        c.change(seal);
        // A marker address that is compared but never dereferenced. Starting from null would not
        // tell an output left alone from one that the call set to null.
        kelvarion_image* image = reinterpret_cast<kelvarion_image*>(0x1);  // must stay as it is
        EXPECT_EQ(kelvarion_render(context.get(), &seal, KELVARION_FORMAT_RGBA, &image), c.status);
        EXPECT_EQ(image, reinterpret_cast<kelvarion_image*>(0x1));
        // Looks for a part of the message, so an entry may give just the field and value that
        // matter.
        EXPECT_NE(std::string(kelvarion_context_message(context.get())).find(c.message), std::string::npos)
            << kelvarion_context_message(context.get());
    }
    // Still usable, and a success clears the message.
    const kelvarion_seal seal = companySeal();
    EXPECT_FALSE(renderInk(context.get(), seal).pixels.empty());
    EXPECT_STREQ(kelvarion_context_message(context.get()), "");
}

// A caller may state a size larger than the library's own struct. The bytes past the known fields
// then decide: zeros render as usual, anything else is refused rather than silently ignored.
TEST(BadInput, ALaterVersionsDescriptionIsTakenWhenItsNewFieldsAreZero) {
    // The seal comes first, so the address of later.seal is also the address of the whole longer
    // object.
    struct Later {
        kelvarion_seal seal;
        uint64_t added;
    } later{companySeal(), 0};
    // The size has to cover added too; the one copied from companySeal() describes only the seal.
    later.seal.size = sizeof later;
    const ContextHandle context = makeContext();
    EXPECT_FALSE(renderInk(context.get(), later.seal).pixels.empty());
    // The same seal has just rendered, so the refusal below can come only from this field.
    later.added = 1;
    kelvarion_image* image = nullptr;
    EXPECT_EQ(kelvarion_render(context.get(), &later.seal, KELVARION_FORMAT_INK, &image), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_NE(std::string(kelvarion_context_message(context.get())).find("does not know"), std::string::npos);
}

TEST(BadInput, NullsAndOtherArgumentsAreRefused) {
    const ContextHandle context = makeContext();
    kelvarion_context* ctx = context.get();
    const kelvarion_seal seal = companySeal();
    kelvarion_image* image = nullptr;
    // Without a context there is none to ask for a message, so only the status is checked.
    EXPECT_EQ(kelvarion_render(nullptr, &seal, KELVARION_FORMAT_INK, &image), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_render(ctx, nullptr, KELVARION_FORMAT_INK, &image), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(kelvarion_context_message(ctx), "seal: null");
    EXPECT_EQ(kelvarion_render(ctx, &seal, KELVARION_FORMAT_INK, nullptr), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_context_create(nullptr), KELVARION_ERROR_BAD_ARGUMENT);
    // Has no result to compare: the check is that freeing null returns normally.
    kelvarion_context_free(nullptr);

    uint32_t number = 0;
    const uint8_t pixel[4] = {0, 0, 0, 255};
    EXPECT_EQ(kelvarion_emblem_add_rgba(ctx, 1, 1, nullptr, 4, &number), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_emblem_add_rgba(ctx, 0, 1, pixel, 4, &number), KELVARION_ERROR_BAD_ARGUMENT);
    // One RGBA pixel takes four bytes, so a stride of 3 is shorter than the row it should hold.
    EXPECT_EQ(kelvarion_emblem_add_rgba(ctx, 1, 1, pixel, 3, &number), KELVARION_ERROR_BAD_ARGUMENT);
    // The stride fits here, 65536 pixels x 4 bytes = 262144 = 1u << 18, so the total is what is
    // refused: 65536 such rows are 2^34 bytes, 16 GiB. pixel holds only four bytes, so the refusal
    // has to come before the pixels are read.
    EXPECT_EQ(kelvarion_emblem_add_rgba(ctx, 1u << 16, 1u << 16, pixel, 1u << 18, &number), KELVARION_ERROR_SIZE_LIMIT);
    // The refused calls must leave no emblem behind; the first one accepted then gets number 1.
    EXPECT_EQ(kelvarion_emblem_count(ctx), 0u);
    EXPECT_EQ(kelvarion_emblem_add_rgba(ctx, 1, 1, pixel, 4, &number), KELVARION_OK);
    EXPECT_EQ(number, 1u);

    EXPECT_STREQ(kelvarion_status_name(KELVARION_ERROR_FONT_NOT_FOUND), "font not found");

    // All fields are zero, so there is no width, height or pixel data to encode.
    kelvarion_image broken{};
    uint8_t* data = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(kelvarion_image_encode(ctx, &broken, KELVARION_FILE_PNG, &data, &size), KELVARION_ERROR_BAD_ARGUMENT);
    // The directory does not exist either, yet the expected status is the one for the bad image:
    // the image is judged before the path.
    EXPECT_EQ(kelvarion_image_save(ctx, &broken, "/nonexistent/dir/x.png", KELVARION_FILE_PNG),
              KELVARION_ERROR_BAD_ARGUMENT);
    // An ASSERT, since the handle and the save below need a real image.
    ASSERT_EQ(kelvarion_render(ctx, &seal, KELVARION_FORMAT_INK, &image), KELVARION_OK);
    const ImageHandle owned(image);
    // The same path with a valid image: now the file that cannot be written decides the status,
    // and the message has to name it.
    EXPECT_EQ(kelvarion_image_save(ctx, image, "/nonexistent/dir/x.png", KELVARION_FILE_PNG), KELVARION_ERROR_IO);
    EXPECT_NE(std::string(kelvarion_context_message(ctx)).find("/nonexistent/dir/x.png"), std::string::npos);
}

}  // namespace
}  // namespace kelvarion::test
