// Fonts through the UTF-8 interface: the family each face name is drawn
// with, the installed families, and font files added (special files refused
// at once, with why).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api_support.h"
#include "support/test_font.h"

namespace kelvarion::test {
namespace {

struct FontListDeleter {
    void operator()(kelvarion_font_list* list) const { kelvarion_font_list_free(list); }
};
using FontListHandle = std::unique_ptr<kelvarion_font_list, FontListDeleter>;

const kelvarion_font_face* faceNamed(const kelvarion_font_list& list, const std::string& name) {
    for (std::size_t i = 0; i < list.count; ++i) {
        if (name == list.faces[i].face) return &list.faces[i];
    }
    return nullptr;
}

TEST(Fonts, SayWhichFamilyEachFaceIsDrawnWith) {
    const ContextHandle context = makeContext();
    kelvarion_font_list* known = nullptr;
    ASSERT_EQ(kelvarion_font_faces(context.get(), nullptr, &known), KELVARION_OK);
    const FontListHandle knownOwned(known);
    const kelvarion_font_face* song = faceNamed(*known, "宋体");
    ASSERT_NE(song, nullptr);
    EXPECT_STREQ(song->family, "AR PL UMing CN");
    EXPECT_EQ(song->replaced, 0);

    // No FangSong face is installed here: the Song face stands in.
    const char* asked[] = {"仿宋", "楷体", "No Such Family 123", nullptr};
    kelvarion_font_list* given = nullptr;
    ASSERT_EQ(kelvarion_font_faces(context.get(), asked, &given), KELVARION_OK);
    const FontListHandle givenOwned(given);
    ASSERT_EQ(given->count, 3u);
    EXPECT_STREQ(given->faces[0].family, "AR PL UMing CN");
    EXPECT_EQ(given->faces[0].replaced, 1);
    EXPECT_STREQ(given->faces[1].family, "AR PL UKai CN");
    EXPECT_STREQ(given->faces[2].face, "No Such Family 123");

    kelvarion_font_list* families = nullptr;
    ASSERT_EQ(kelvarion_font_families(context.get(), &families), KELVARION_OK);
    const FontListHandle familiesOwned(families);
    EXPECT_NE(faceNamed(*families, "AR PL UMing CN"), nullptr);
    EXPECT_TRUE(std::is_sorted(families->faces, families->faces + families->count,
                               [](const kelvarion_font_face& a, const kelvarion_font_face& b) {
                                   return std::string(a.face) < b.face;
                               }));

    const char* bad[] = {"\xff", nullptr};
    EXPECT_EQ(kelvarion_font_faces(context.get(), bad, &given), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(kelvarion_context_message(context.get()), "faces[0]: not UTF-8");
    EXPECT_EQ(kelvarion_font_faces(context.get(), nullptr, nullptr), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_font_families(context.get(), nullptr), KELVARION_ERROR_BAD_ARGUMENT);
}

TEST(Fonts, AreAddedFromRegularFilesOnly) {
    const ContextHandle context = makeContext();
    char pattern[] = "/tmp/kelvarion-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string fifo = (dir / "fifo").string(), notAFont = (dir / "not-a-font.ttf").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(notAFont) << "no font here";
    struct Case {
        std::string path;
        kelvarion_status status;
        std::string message;
    };
    const Case cases[] = {
        {dir.string(), KELVARION_ERROR_BAD_ARGUMENT, "\": it is a directory, not a font file"},
        {fifo, KELVARION_ERROR_BAD_ARGUMENT, "\": it is a FIFO (a named pipe), not a font file"},
        {"/dev/zero", KELVARION_ERROR_BAD_ARGUMENT, "path: \"/dev/zero\": it is a device, not a font file"},
        {notAFont, KELVARION_ERROR_BAD_ARGUMENT, "\": no font that FreeType can read is in it"},
        {(dir / "missing.ttf").string(), KELVARION_ERROR_IO, "\": cannot be opened: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A FIFO is not opened: this returns at once, with no writer.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(kelvarion_font_add_file(context.get(), c.path.c_str()), c.status);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        const std::string message = kelvarion_context_message(context.get());
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
    }
    EXPECT_EQ(kelvarion_font_add_file(context.get(), "/usr/share/fonts/truetype/arphic/ukai.ttc"), KELVARION_OK)
        << kelvarion_context_message(context.get());
    EXPECT_EQ(kelvarion_font_add_file(context.get(), nullptr), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(kelvarion_context_message(context.get()), "path: null");
    EXPECT_EQ(kelvarion_font_add_file(context.get(), ""), KELVARION_ERROR_BAD_ARGUMENT);
    std::filesystem::remove_all(dir);
}

// A font file added serves the faces of its style that are not installed,
// whatever its family is called; faces that are installed keep theirs, and
// a file whose name says no style serves only its own name.
TEST(Fonts, AFontFileAddedServesTheFacesOfItsStyle) {
    withFontsOfItsOwn([] {
        const ContextHandle context = makeContext();
        char pattern[] = "/tmp/kelvarion-fonts-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::filesystem::path dir = pattern;
        const std::string fangsong = (dir / "fangsong.ttf").string(), plain = (dir / "plain.ttf").string();
        writeTestFont(fangsong, "Kelvarion Test Fangsong", u"北京星河科技有限公司发票专用章");
        writeTestFont(plain, "Kelvarion Test Plain", u"北京星河科技有限公司发票专用章");
        const auto familyOf = [&](const char* face) {
            const char* asked[] = {face, nullptr};
            kelvarion_font_list* list = nullptr;
            EXPECT_EQ(kelvarion_font_faces(context.get(), asked, &list), KELVARION_OK);
            const FontListHandle owned(list);
            return std::pair{std::string(list->faces[0].family), list->faces[0].replaced != 0};
        };
        ASSERT_EQ(kelvarion_font_add_file(context.get(), plain.c_str()), KELVARION_OK);
        EXPECT_EQ(familyOf("仿宋"), std::pair(std::string("AR PL UMing CN"), true));
        EXPECT_EQ(familyOf("Kelvarion Test Plain"), std::pair(std::string("Kelvarion Test Plain"), false));
        ASSERT_EQ(kelvarion_font_add_file(context.get(), fangsong.c_str()), KELVARION_OK);
        const std::pair drawnWithIt{std::string("Kelvarion Test Fangsong"), false};
        for (const char* face : {"仿宋", "FangSong_GB2312", "方正仿宋_GBK"}) {
            SCOPED_TRACE(face);
            EXPECT_EQ(familyOf(face), drawnWithIt);
        }
        EXPECT_EQ(familyOf("宋体"), std::pair(std::string("AR PL UMing CN"), false));
        EXPECT_EQ(familyOf("楷体"), std::pair(std::string("AR PL UKai CN"), false));
        // And it draws them: a FangSong seal is no longer the Song one.
        kelvarion_seal seal = companySeal();
        seal.face = "宋体";
        const InkRows song = renderInk(context.get(), seal);
        seal.face = "仿宋";
        const InkRows fangsongInk = renderInk(context.get(), seal);
        ASSERT_FALSE(song.pixels.empty());
        EXPECT_FALSE(fangsongInk == song);
        std::filesystem::remove_all(dir);
    });
}

// The fifteen exports ask for the GB2312 character set, and GDI's font
// mapper then draws a face without it (DejaVu Sans), or a name no font has
// (华文行楷, not installed here), with the default Chinese face: the Song
// face, as 宋体 is drawn. The UTF-8 interface draws the face it is given.
TEST(Fonts, TheExportsMapFacesAsGdiDoesForGb2312AndTheUtf8InterfaceKeepsTheFace) {
    const ContextHandle context = makeContext();
    kelvarion_seal seal = companySeal();
    seal.emblem = 0;
    seal.face = "宋体";
    const InkRows song = makeSealInk(seal, 0);
    ASSERT_FALSE(song.pixels.empty());
    for (const char* face : {"DejaVu Sans", "华文行楷", "No Such Family 123"}) {
        SCOPED_TRACE(face);
        seal.face = face;
        EXPECT_TRUE(makeSealInk(seal, 0) == song);
    }
    seal.face = "DejaVu Sans";
    const InkRows dejaVu = renderInk(context.get(), seal);
    ASSERT_FALSE(dejaVu.pixels.empty());
    EXPECT_FALSE(dejaVu == song);
    seal.face = "宋体";
    EXPECT_TRUE(renderInk(context.get(), seal) == song);
}

}  // namespace
}  // namespace kelvarion::test
