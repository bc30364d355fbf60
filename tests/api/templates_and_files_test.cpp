// Templates through the UTF-8 interface, in a store the fifteen exports
// share, and the image files it writes.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "api_support.h"
#include "store/template_record.h"
#include "support/scratch_store.h"

namespace kelvarion::test {
namespace {

// Reads the bytes unchanged, whitespace included. A file that cannot be opened gives an empty
// vector, so comparing two missing files would succeed; callers first check that the file was
// written.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

kelvarion_seal company(const char* name = "北京星河科技有限公司") { return companySeal(name); }

// unique_ptr calls its deleter only for a pointer that is not null, so a failed load can be
// wrapped without a check.
struct TemplateDeleter {
    void operator()(kelvarion_template* item) const { kelvarion_template_free(item); }
};
struct ListDeleter {
    void operator()(kelvarion_template_list* list) const { kelvarion_template_list_free(list); }
};

// Each test gets its own scratch directory and context. store_ is only a path: no file is there
// until a test saves, which several tests rely on to check that refused or reading calls create
// nothing.
class Templates : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp, and the framework then skips the test body, so the tests
    // can use the context without checking it.
    void SetUp() override {
        ASSERT_TRUE(scratch_.ready());
        context_ = makeContext();
        ASSERT_TRUE(context_);
        store_ = (scratch_.root() / "seals.dat").string();
    }
    // Lists the names in store order. It uses EXPECT because ASSERT returns without a value and
    // does not compile in a function that returns one. A failed listing leaves list null, and the
    // loop condition then gives an empty result.
    std::vector<std::string> names() {
        kelvarion_template_list* list = nullptr;
        EXPECT_EQ(kelvarion_template_list_all(context_.get(), store_.c_str(), &list), KELVARION_OK);
        const std::unique_ptr<kelvarion_template_list, ListDeleter> owned(list);
        std::vector<std::string> result;
        for (std::size_t i = 0; list != nullptr && i < list->count; ++i) {
            // An entry's index is its position in the store, so deleting a template renumbers
            // those after it.
            EXPECT_EQ(list->templates[i].index, static_cast<int32_t>(i));
            result.push_back(list->templates[i].name);
        }
        return result;
    }

    // Members are destroyed in reverse order, so the context is released before the scratch store
    // goes.
    ScratchStore scratch_;
    ContextHandle context_;
    std::string store_;
};

TEST_F(Templates, SaveFindLoadListAndDelete) {
    kelvarion_context* ctx = context_.get();
    // Listing a store that does not exist succeeds with no entries, while finding a name in it is
    // KELVARION_ERROR_NOT_FOUND. Neither call may create the file.
    EXPECT_TRUE(names().empty());  // no store yet: nothing listed
    int32_t index = -1;
    EXPECT_EQ(kelvarion_template_find(ctx, store_.c_str(), "公章", &index), KELVARION_ERROR_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(store_));

    kelvarion_seal seal = company("𠮷野家餐饮有限公司");
    seal.face = "黑体";
    // The three bytes differ, so a colour stored with red and blue swapped would come back as
    // 0xD02010 and fail below.
    seal.colour = 0x1020D0;
    ASSERT_EQ(kelvarion_template_save(ctx, store_.c_str(), "公章", &seal), KELVARION_OK) << kelvarion_context_message(ctx);
    kelvarion_seal second = company();
    second.shape = KELVARION_SHAPE_DIAMOND;
    ASSERT_EQ(kelvarion_template_save(ctx, store_.c_str(), "合同章", &second), KELVARION_OK);
    ASSERT_EQ(kelvarion_template_save(ctx, store_.c_str(), "third", &second), KELVARION_OK);
    // Records have a fixed size and the file holds nothing else: three templates of 6132 bytes
    // make 18396 bytes.
    EXPECT_EQ(std::filesystem::file_size(store_), 3 * store::kRecordSize);
    EXPECT_EQ(names(), (std::vector<std::string>{"公章", "合同章", "third"}));
    ASSERT_EQ(kelvarion_template_find(ctx, store_.c_str(), "third", &index), KELVARION_OK);
    EXPECT_EQ(index, 2);

    kelvarion_template* loaded = nullptr;
    ASSERT_EQ(kelvarion_template_load(ctx, store_.c_str(), "公章", &loaded), KELVARION_OK);
    // The template owns the seal that back refers to and its texts, so back is valid only while
    // owned lives.
    const std::unique_ptr<kelvarion_template, TemplateDeleter> owned(loaded);
    EXPECT_STREQ(loaded->name, "公章");
    EXPECT_EQ(loaded->index, 0);
    const kelvarion_seal& back = *loaded->seal;
    EXPECT_EQ(back.size, sizeof(kelvarion_seal));
    EXPECT_STREQ(back.text1, "𠮷野家餐饮有限公司");  // beyond GBK, kept
    EXPECT_STREQ(back.face, "黑体");
    // An empty text reads back as an empty string, not as null.
    EXPECT_STREQ(back.text2, "");
    EXPECT_EQ(back.colour, 0x1020D0u);
    EXPECT_EQ(back.emblem, KELVARION_EMBLEM_STAR);
    // Compares the twenty measures bit for bit as one block of 160 bytes. This relies on them
    // being consecutive doubles starting at width; a field of another type put among them would
    // break the check.
    EXPECT_EQ(std::memcmp(&back.width, &seal.width, 20 * sizeof(double)), 0);
    // The loaded description draws the same seal, and the preview is its
    // picture upright: ink at the top of the border, none in the corners.
    EXPECT_EQ(renderInk(ctx, back), renderInk(ctx, seal));
    EXPECT_EQ(loaded->preview[0], 0);
    EXPECT_GT(loaded->preview[0 * 64 + 32], 100);
    // The preview has 64 pixels to a row with the top row first, so pixel (32, 32) is at 32 * 64 +
    // 32 = 2080.
    EXPECT_GT(loaded->preview[32 * 64 + 32], 100);  // the star

    // Saving a name again rewrites it in place; deleting moves the rest up.
    ASSERT_EQ(kelvarion_template_save(ctx, store_.c_str(), "合同章", &seal), KELVARION_OK);
    // The file still holds three records, so the second save under that name did not append a
    // fourth.
    EXPECT_EQ(std::filesystem::file_size(store_), 3 * store::kRecordSize);
    ASSERT_EQ(kelvarion_template_delete(ctx, store_.c_str(), "合同章"), KELVARION_OK);
    EXPECT_EQ(names(), (std::vector<std::string>{"公章", "third"}));
    // The file shrinks by one whole record, to 12264 bytes; no gap is left where the deleted
    // template was.
    EXPECT_EQ(std::filesystem::file_size(store_), 2 * store::kRecordSize);
    EXPECT_EQ(kelvarion_template_delete(ctx, store_.c_str(), "合同章"), KELVARION_ERROR_NOT_FOUND);
    EXPECT_NE(std::string(kelvarion_context_message(ctx)).find("合同章"), std::string::npos);
    // A rename rewrites the record's name in place, and refuses a taken name.
    const std::vector<uint8_t> before = readAll(store_);
    ASSERT_EQ(kelvarion_template_rename(ctx, store_.c_str(), "third", "第三"), KELVARION_OK);
    EXPECT_EQ(names(), (std::vector<std::string>{"公章", "第三"}));
    const std::vector<uint8_t> after = readAll(store_);
    // The comparison below takes no end for the second range, so the sizes must be equal before it
    // runs.
    ASSERT_EQ(after.size(), before.size());
    // The renamed template is the second record, so the comparison starts one record plus one name
    // field into the file. From there to the end, nothing but the name may have changed.
    EXPECT_TRUE(std::equal(before.begin() + store::kRecordSize + store::kNameFieldSize, before.end(),
                           after.begin() + store::kRecordSize + store::kNameFieldSize));
    // The three refusals have different causes: a name already in use, a source that does not
    // exist and an empty new name. The list after them shows that none had an effect.
    EXPECT_EQ(kelvarion_template_rename(ctx, store_.c_str(), "第三", "公章"), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_template_rename(ctx, store_.c_str(), "missing", "x"), KELVARION_ERROR_NOT_FOUND);
    EXPECT_EQ(kelvarion_template_rename(ctx, store_.c_str(), "第三", ""), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(names(), (std::vector<std::string>{"公章", "第三"}));
    ASSERT_EQ(kelvarion_template_delete(ctx, store_.c_str(), "第三"), KELVARION_OK);
    ASSERT_EQ(kelvarion_template_delete(ctx, store_.c_str(), "公章"), KELVARION_OK);
    EXPECT_TRUE(names().empty());
}

// A store named without a directory lies in the working directory.
TEST_F(Templates, ABareFileNameIsInTheWorkingDirectory) {
    kelvarion_context* ctx = context_.get();
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory belongs to the whole process. Until it is set back below, results are
    // only stored and nothing is asserted, because a fatal assertion here would leave the later
    // tests in the scratch directory.
    std::filesystem::current_path(scratch_.root());
    const kelvarion_seal seal = company();
    const kelvarion_status saved = kelvarion_template_save(ctx, "bare.dat", "公章", &seal);
    // The message is copied because the find that follows uses the same context and may replace
    // it.
    const std::string message = kelvarion_context_message(ctx);
    int32_t index = -1;
    const kelvarion_status found = kelvarion_template_find(ctx, "bare.dat", "公章", &index);
    std::filesystem::current_path(before);
    EXPECT_EQ(saved, KELVARION_OK) << message;
    EXPECT_EQ(found, KELVARION_OK);
    EXPECT_EQ(index, 0);
    // The file is looked up by its full path after the directory is set back, which shows where
    // the bare name was resolved.
    EXPECT_EQ(std::filesystem::file_size(scratch_.root() / "bare.dat"), store::kRecordSize);
}

// A file that is not a store is refused by every call, named in the
// message, and left as it was.
TEST_F(Templates, AFileThatIsNotAStoreIsRefusedAndLeftAlone) {
    kelvarion_context* ctx = context_.get();
    const std::string pdf = "%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    const kelvarion_seal seal = company();
    // The first content fails on its length, which is no multiple of a record. The second is
    // exactly one record long and can fail only on what it holds, so both checks are reached.
    for (const std::string& content : {pdf, std::string(store::kRecordSize, 'x')}) {
        {
            // The inner block closes the stream before the calls below, so they see the whole
            // content. trunc replaces what the previous round left.
            std::ofstream out(store_, std::ios::binary | std::ios::trunc);
            out << content;
        }
        const std::string why = content.size() == store::kRecordSize
                                    ? "its first 6132 bytes are not a template"
                                    : "its " + std::to_string(content.size()) +
                                          " bytes are not a whole number of 6132-byte templates";
        const std::string expected = "\"" + store_ + "\" is not a template store: " + why;
        int32_t index = 0;
        kelvarion_template* loaded = nullptr;
        kelvarion_template_list* list = nullptr;
        // The lambdas capture by reference and run only in the loop below, so seal, index, loaded
        // and list must stay in scope until then.
        const std::vector<std::pair<const char*, std::function<kelvarion_status()>>> calls = {
            {"save", [&] { return kelvarion_template_save(ctx, store_.c_str(), "公章", &seal); }},
            {"find", [&] { return kelvarion_template_find(ctx, store_.c_str(), "公章", &index); }},
            {"load", [&] { return kelvarion_template_load(ctx, store_.c_str(), "公章", &loaded); }},
            {"list", [&] { return kelvarion_template_list_all(ctx, store_.c_str(), &list); }},
            {"delete", [&] { return kelvarion_template_delete(ctx, store_.c_str(), "公章"); }},
            {"rename", [&] { return kelvarion_template_rename(ctx, store_.c_str(), "公章", "合同章"); }},
        };
        for (const auto& [what, call] : calls) {
            SCOPED_TRACE(what);
            EXPECT_EQ(call(), KELVARION_ERROR_IO);
            EXPECT_EQ(kelvarion_context_message(ctx), expected);
            // The file is read again after each call, so a change is reported under the name of
            // the call that made it.
            const std::vector<uint8_t> after = readAll(store_);
            EXPECT_EQ(std::string(after.begin(), after.end()), content);
        }
        // The refused load and list must not have touched their output pointers.
        EXPECT_EQ(loaded, nullptr);
        EXPECT_EQ(list, nullptr);
    }
}

TEST_F(Templates, TheStoreIsTheOneTheFifteenExportsUse) {
    kelvarion_context* ctx = context_.get();
    // A null store is the default one as the environment names it now,
    // where the scratch store has put the library's.
    const char* previous = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the text getenv returned. The old pointer
    // is afterwards used only to tell a variable that was unset from one that was set, even to an
    // empty value.
    const std::string saved = previous ? previous : "";
    const std::string dataHome = (scratch_.root() / "data").string();
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    struct Restore {
        const char* previous;
        std::string saved;
        // The destructor restores the environment on every way out of the test, including the
        // return a failed ASSERT makes, so later tests do not inherit the scratch path.
        ~Restore() {
            if (previous) setenv("XDG_DATA_HOME", saved.c_str(), 1);
            else unsetenv("XDG_DATA_HOME");
        }
    } restore{previous, saved};
    // A GBK name saved by an old host through SaveToTemplate, into the
    // library's own store, which a null path names.
    const std::string gbkName = "\xb7\xa2\xc6\xb1\xd5\xc2";  // 发票章
    // Eight pixels are a multiple of four, so the rows need no padding and 64 bytes hold the
    // image.
    std::vector<uint8_t> image(8 * 8, 255);
    ASSERT_EQ(SaveToTemplate(1, gbkName.c_str(), nullptr, "\xb1\xb1", nullptr, nullptr, 40, 40, 1, 4, 4, 0.5, 200, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 300, image.data(), 8, 8),
              1);
    const kelvarion_seal seal = company();
    // The null path must lead to the file SaveToTemplate has just written. The count of 2 below
    // shows that both records are in one store.
    ASSERT_EQ(kelvarion_template_save(ctx, nullptr, "公章", &seal), KELVARION_OK) << kelvarion_context_message(ctx);
    kelvarion_template_list* list = nullptr;
    ASSERT_EQ(kelvarion_template_list_all(ctx, nullptr, &list), KELVARION_OK);
    const std::unique_ptr<kelvarion_template_list, ListDeleter> owned(list);
    ASSERT_EQ(list->count, 2u);
    EXPECT_STREQ(list->templates[0].name, "发票章");  // converted from GBK
    EXPECT_STREQ(list->templates[0].seal->text1, "北");
    EXPECT_EQ(list->templates[0].seal->colour, 0xFF0000u);  // COLORREF 0xFF is red
    EXPECT_STREQ(list->templates[1].name, "公章");
    // And the old host loads what the new one saved, by its GBK name.
    int32_t shape = 0;
    // LoadFromTemplate is given no buffer lengths, so the caller has to provide room for the
    // longest face and texts a record can hold.
    char face[64], t1[512], t2[512], t3[512];
    double m[20];
    uint32_t emblem = 0, colour = 0, dpi = 0;
    ASSERT_EQ(LoadFromTemplate(&shape, gbk("公章").c_str(), face, t1, t2, t3, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7],
                               &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15], &m[16], &m[17], &m[18],
                               &m[19], &emblem, &colour, &dpi),
              1);
    // The text was saved as UTF-8 and comes back in GBK, the encoding the older functions use.
    EXPECT_EQ(std::string(t1), gbk("北京星河科技有限公司"));
    // The seal's red is 0xFF0000 in the UTF-8 interface and 0x0000FF here, where red is the low
    // byte.
    EXPECT_EQ(colour, 0x0000FFu);
    EXPECT_EQ(m[0], 42);
    // A name a host stored in UTF-8, not converted, is still found and listed.
    ASSERT_EQ(SaveToTemplate(1, "合同章", nullptr, "X", nullptr, nullptr, 10, 10, 0.5, 2, 2, 0, 120, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 300, image.data(), 8, 8),
              1);
    int32_t index = -1;
    ASSERT_EQ(kelvarion_template_find(ctx, nullptr, "合同章", &index), KELVARION_OK);
    // It is the third record, after the GBK name and the one saved through the UTF-8 interface, so
    // its index is 2.
    EXPECT_EQ(index, 2);
    kelvarion_template_list* again = nullptr;
    ASSERT_EQ(kelvarion_template_list_all(ctx, nullptr, &again), KELVARION_OK);
    // A second owner is needed because the first list is still held by owned; each is freed once.
    const std::unique_ptr<kelvarion_template_list, ListDeleter> ownedAgain(again);
    ASSERT_EQ(again->count, 3u);
    EXPECT_STREQ(again->templates[2].name, "合同章");
}

TEST_F(Templates, BadNamesAndStoresAreReported) {
    kelvarion_context* ctx = context_.get();
    const kelvarion_seal seal = company();
    const std::string longName(256, 'n');
    EXPECT_EQ(kelvarion_template_save(ctx, store_.c_str(), "", &seal), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_template_save(ctx, store_.c_str(), nullptr, &seal), KELVARION_ERROR_BAD_ARGUMENT);
    // A name that is too long is reported as a size limit, unlike the empty, null and badly
    // encoded names around it.
    EXPECT_EQ(kelvarion_template_save(ctx, store_.c_str(), longName.c_str(), &seal), KELVARION_ERROR_SIZE_LIMIT);
    // The byte 0xFF never occurs in UTF-8, so the message must point at byte 0.
    EXPECT_EQ(kelvarion_template_save(ctx, store_.c_str(), "\xff", &seal), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(kelvarion_context_message(ctx), "name: not UTF-8 at byte 0");
    // The store keeps names in GBK, as every host passes them.
    EXPECT_EQ(kelvarion_template_save(ctx, store_.c_str(), "𠮷", &seal), KELVARION_ERROR_BAD_ARGUMENT);
    // The message gives the code point of the character that GBK lacks, so a caller can show which
    // one to replace.
    EXPECT_NE(std::string(kelvarion_context_message(ctx)).find("U+20BB7"), std::string::npos);
    // An empty store path is an error, whereas a null one means the default store.
    EXPECT_EQ(kelvarion_template_save(ctx, "", "a", &seal), KELVARION_ERROR_BAD_ARGUMENT);
    kelvarion_seal bad = seal;
    bad.dpi = 0;
    EXPECT_EQ(kelvarion_template_save(ctx, store_.c_str(), "a", &bad), KELVARION_ERROR_BAD_ARGUMENT);
    // This has to come after all the refused saves to store_: none of them may have left a file,
    // not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(store_));
    const std::string inFile = "/etc/hostname/store.dat";  // a file where a directory would be
    EXPECT_EQ(kelvarion_template_save(ctx, inFile.c_str(), "a", &seal), KELVARION_ERROR_IO);
    // The message must name the path, so that a caller can tell which store could not be written.
    EXPECT_NE(std::string(kelvarion_context_message(ctx)).find(inFile), std::string::npos);
}

// A template text is the line TemplateToBase64 writes for the same values,
// and reading it back gives the seal; whitespace around or inside it is no
// part of it.
TEST_F(Templates, TemplateTextIsTheLegacyTextAndReadsBack) {
    kelvarion_context* ctx = context_.get();
    kelvarion_seal seal = company();
    // The emblem is 0 because the TemplateToBase64 call below passes 0 for it; the two texts can
    // be equal only if both sides have the same emblem.
    seal.emblem = 0;
    uint8_t* data = nullptr;
    std::size_t size = 0;
    ASSERT_EQ(kelvarion_template_to_text(ctx, &seal, &data, &size), KELVARION_OK) << kelvarion_context_message(ctx);
    const std::string text(reinterpret_cast<const char*>(data), size);
    EXPECT_EQ(data[size], 0);
    kelvarion_bytes_free(data);
    // The text has one fixed length, whatever the seal says, so the size can be asked for before
    // anything is written.
    ASSERT_EQ(text.size(), static_cast<std::size_t>(GetTemplateBase64Size()));
    // The converted strings are held in variables so that the pointers passed to TemplateToBase64
    // stay valid during the call.
    const std::string face = gbk(seal.face), t1 = gbk(seal.text1), t2 = gbk(seal.text2), t3 = gbk(seal.text3);
    // Swaps red and blue and keeps green, turning 0xRRGGBB into the order the older functions
    // take: 0xFF0000 becomes 0x0000FF.
    const uint32_t colour = ((seal.colour >> 16) & 0xFF) | (seal.colour & 0xFF00) | ((seal.colour & 0xFF) << 16);
    // The extra character is room for the terminating zero TemplateToBase64 writes. It is removed
    // again below so that the lengths agree.
    std::string legacy(text.size() + 1, '\0');
    TemplateToBase64(seal.shape, legacy.data(), face.c_str(), t1.c_str(), t2.c_str(), t3.c_str(), seal.width,
                     seal.height, seal.borderWidth, seal.text1CharWidth, seal.text1CharHeight, seal.text1Offset,
                     seal.text1ArcAngle, seal.innerBorderGap, seal.emblemSize, seal.barWidth, seal.barPenWidth,
                     seal.barHeight, seal.barOffset, seal.text2CharWidth, seal.text2CharHeight, seal.text2Offset,
                     seal.text3CharWidth, seal.text3CharHeight, seal.text3Offset, seal.text3ArcAngle, 0, colour,
                     seal.dpi);
    legacy.pop_back();
    EXPECT_EQ(text, legacy);

    // Wraps the text as a mail or an editor might: leading spaces, a CR LF after 76 characters and
    // a final newline. The size passed below includes them all.
    const std::string wrapped = "  " + text.substr(0, 76) + "\r\n" + text.substr(76) + "\n";
    kelvarion_template* item = nullptr;
    ASSERT_EQ(kelvarion_template_from_text(ctx, wrapped.data(), wrapped.size(), &item), KELVARION_OK)
        << kelvarion_context_message(ctx);
    const std::unique_ptr<kelvarion_template, TemplateDeleter> owned(item);
    // The text carries no name and belongs to no store, so the name is empty and the index is -1.
    EXPECT_STREQ(item->name, "");
    EXPECT_EQ(item->index, -1);
    EXPECT_STREQ(item->seal->text1, seal.text1);
    EXPECT_STREQ(item->seal->text3, seal.text3);
    EXPECT_EQ(item->seal->colour, seal.colour);
    EXPECT_EQ(item->seal->text1ArcAngle, seal.text1ArcAngle);
    // What reads back renders as the seal it came from.
    kelvarion_image* a = nullptr;
    kelvarion_image* b = nullptr;
    ASSERT_EQ(kelvarion_render(ctx, &seal, KELVARION_FORMAT_INK, &a), KELVARION_OK);
    // The first image is owned before the second is drawn, so a failed ASSERT below does not leak
    // it.
    const ImageHandle ownedA(a);
    ASSERT_EQ(kelvarion_render(ctx, item->seal, KELVARION_FORMAT_INK, &b), KELVARION_OK);
    const ImageHandle ownedB(b);
    EXPECT_EQ(rowsOf(*a), rowsOf(*b));

    // Texts that are none, and seals a template cannot keep.
    kelvarion_template* none = nullptr;
    // In turn: one character missing, one too many, the right length but made of a character
    // outside the Base64 alphabet, and nothing at all.
    for (const std::string& bad : {text.substr(1), text + "A", std::string(text.size(), '*'), std::string()}) {
        EXPECT_EQ(kelvarion_template_from_text(ctx, bad.data(), bad.size(), &none), KELVARION_ERROR_BAD_ARGUMENT);
        EXPECT_EQ(none, nullptr);
    }
    // Null with a size of 5 is refused, not read as an empty text.
    EXPECT_EQ(kelvarion_template_from_text(ctx, nullptr, 5, &none), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_template_from_text(ctx, text.data(), text.size(), nullptr), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_template_to_text(ctx, nullptr, &data, &size), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_template_to_text(ctx, &seal, nullptr, &size), KELVARION_ERROR_BAD_ARGUMENT);
    kelvarion_seal sequenced = seal;
    // A template has no place for a sequence, so the call refuses the seal and does not drop the
    // sequence silently.
    sequenced.sequence = "No. 0001";
    // data still points at the buffer freed above. Setting it to null gives the check after the
    // call a meaning: the failed call wrote nothing.
    data = nullptr;
    EXPECT_EQ(kelvarion_template_to_text(ctx, &sequenced, &data, &size), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(data, nullptr);
}

// A backup is a store that a restore takes over whole; what is no store,
// or no regular file, is refused and leaves the store as it was.
TEST_F(Templates, BackupAndRestoreTheWholeStore) {
    kelvarion_context* ctx = context_.get();
    const std::string backup = (scratch_.root() / "backup.dat").string();
    // Backing up a store that does not exist is an error and leaves no empty backup, which could
    // later be taken for a real one.
    EXPECT_EQ(kelvarion_template_backup(ctx, store_.c_str(), backup.c_str()), KELVARION_ERROR_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(backup));
    const kelvarion_seal seal = company();
    ASSERT_EQ(kelvarion_template_save(ctx, store_.c_str(), "公章", &seal), KELVARION_OK);
    ASSERT_EQ(kelvarion_template_save(ctx, store_.c_str(), "second", &seal), KELVARION_OK);
    { std::ofstream(backup) << "an older file"; }
    ASSERT_EQ(kelvarion_template_backup(ctx, store_.c_str(), backup.c_str()), KELVARION_OK)
        << kelvarion_context_message(ctx);
    // The older file at that path was replaced whole, and the backup is the store byte for byte.
    EXPECT_EQ(readAll(backup), readAll(store_));

    ASSERT_EQ(kelvarion_template_delete(ctx, store_.c_str(), "公章"), KELVARION_OK);
    // The store now holds "second" and "third", as many records as the backup, so its size alone
    // would not show whether the restore worked.
    ASSERT_EQ(kelvarion_template_save(ctx, store_.c_str(), "third", &seal), KELVARION_OK);
    ASSERT_EQ(kelvarion_template_restore(ctx, store_.c_str(), backup.c_str()), KELVARION_OK)
        << kelvarion_context_message(ctx);
    // The deleted template is back and "third" is gone: a restore replaces the store and does not
    // merge into it.
    EXPECT_EQ(names(), (std::vector<std::string>{"公章", "second"}));

    // Restoring into a store that is not there yet makes it.
    const std::string fresh = (scratch_.root() / "fresh" / "seals.dat").string();
    // The test has not made the directory "fresh" either, so the restore has to create the parent
    // directory as well as the file.
    ASSERT_EQ(kelvarion_template_restore(ctx, fresh.c_str(), backup.c_str()), KELVARION_OK)
        << kelvarion_context_message(ctx);
    EXPECT_EQ(readAll(fresh), readAll(backup));

    // The state every refused call below is held against.
    const std::vector<uint8_t> before = readAll(store_);
    const std::string text = (scratch_.root() / "notes.txt").string();
    { std::ofstream(text) << "not a store"; }
    const std::string directory = scratch_.root().string();
    struct Case {
        const char* what;
        // Backup and restore have the same signature, so one table serves both. The path is the
        // destination of a backup and the source of a restore.
        kelvarion_status (*call)(kelvarion_context*, const char*, const char*);
        const char* path;
        kelvarion_status expected;
    };
    // A path of the wrong kind, or a file that is no store, is a bad argument, while a source that
    // cannot be opened is an I/O error. /dev/zero never ends, so it has to be refused by its kind
    // and not read to its end.
    for (const Case& c : {Case{"backup into a directory", kelvarion_template_backup, directory.c_str(),
                               KELVARION_ERROR_BAD_ARGUMENT},
                          Case{"backup into a device", kelvarion_template_backup, "/dev/null", KELVARION_ERROR_BAD_ARGUMENT},
                          Case{"backup to no path", kelvarion_template_backup, "", KELVARION_ERROR_BAD_ARGUMENT},
                          Case{"restore from a text", kelvarion_template_restore, text.c_str(), KELVARION_ERROR_BAD_ARGUMENT},
                          Case{"restore from a directory", kelvarion_template_restore, directory.c_str(),
                               KELVARION_ERROR_BAD_ARGUMENT},
                          Case{"restore from a device", kelvarion_template_restore, "/dev/zero", KELVARION_ERROR_BAD_ARGUMENT},
                          Case{"restore from nothing", kelvarion_template_restore, "/nonexistent/seals.dat",
                               KELVARION_ERROR_IO}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(ctx, store_.c_str(), c.path), c.expected);
        EXPECT_NE(std::string(kelvarion_context_message(ctx)), "");
        EXPECT_EQ(readAll(store_), before);
    }
    // Null means the default only for the store; the backup path has no default.
    EXPECT_EQ(kelvarion_template_backup(ctx, store_.c_str(), nullptr), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_template_restore(ctx, store_.c_str(), nullptr), KELVARION_ERROR_BAD_ARGUMENT);
}

// ---- Files --------------------------------------------------------------


struct PngRead {
    // The position of a PNG read from memory. libpng hands a pointer to it back to the read
    // callback, which keeps offset at or below the size of bytes.
    const std::vector<uint8_t>* bytes;
    std::size_t offset;
};

// The PNG's pixels as RGBA, top row first; empty when it does not decode.
std::vector<uint8_t> decodeRgba(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height) {
    std::vector<uint8_t> rgba;
    // With null handlers libpng uses its own, which on an error print a message and jump back to
    // the setjmp below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngRead source{&bytes, 0};
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        // Reached when libpng meets an error after this point. The result is a new empty vector,
        // so callers never see a half-decoded picture.
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    // The lambda captures nothing, which lets it convert to the plain function pointer libpng
    // wants; its state comes through the I/O pointer.
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t length) {
        auto* s = static_cast<PngRead*>(png_get_io_ptr(p));
        // Checks the length before copying, so a cut-off file ends as a decoding error and not as
        // a read past the buffer. png_error does not return.
        if (s->offset + length > s->bytes->size()) png_error(p, "truncated");
        std::memcpy(out, s->bytes->data() + s->offset, length);
        s->offset += length;
    });
    png_read_info(png, info);
    png_set_expand(png);  // palette and transparency to RGBA
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // and RGB
    // Must follow the two transformations: it updates info, so that the row size below describes
    // the converted rows and not those in the file.
    png_read_update_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    // Four bytes per pixel is what the buffer is laid out for. Greyscale with alpha, for instance,
    // would give two per pixel and is treated as not decodable.
    if (png_get_rowbytes(png, info) != width * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    // The cast comes first so that the product is computed in size_t and not in 32 bits.
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    rows.resize(height);
    // The row pointers lead into rgba, so it must not be resized after this. Rows are packed
    // without padding: row y starts at y * width * 4.
    for (uint32_t y = 0; y < height; ++y) rows[y] = &rgba[static_cast<std::size_t>(y) * width * 4];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return rgba;
}

TEST_F(Templates, PngFilesKeepWhatACallerChanged) {
    // Levels other than the reduction's five, and another colour in RGBA,
    // are written as they are.
    kelvarion_context* ctx = context_.get();
    const kelvarion_seal seal = company();
    for (const kelvarion_format format : {KELVARION_FORMAT_INK, KELVARION_FORMAT_RGBA}) {
        kelvarion_image* image = nullptr;
        ASSERT_EQ(kelvarion_render(ctx, &seal, format, &image), KELVARION_OK);
        const ImageHandle owned(image);
        // The pixel in row 10, column 20: byte 20 of the row for ink, byte 80 for RGBA.
        uint8_t* pixel = image->pixels + 10 * image->stride + (format == KELVARION_FORMAT_RGBA ? 4 * 20 : 20);
        if (format == KELVARION_FORMAT_RGBA) {
            pixel[1] = 200;  // green
            pixel[3] = 100;
        } else {
            // In an ink image the only byte of a pixel is its level, which the PNG holds as alpha.
            // Alpha 100 is therefore expected below for both formats.
            pixel[0] = 100;
        }
        uint8_t* data = nullptr;
        std::size_t size = 0;
        ASSERT_EQ(kelvarion_image_encode(ctx, image, KELVARION_FILE_PNG, &data, &size), KELVARION_OK);
        const std::vector<uint8_t> png(data, data + size);
        // The bytes are copied and freed at once, so that a failing ASSERT further down leaks
        // nothing.
        kelvarion_bytes_free(data);
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t> rgba = decodeRgba(png, w, h);
        // An undecodable file gives an empty vector and stops here, before the pixel is indexed.
        ASSERT_EQ(rgba.size(), 4u * image->width * image->height);
        // Decoded rows are packed, so the same pixel is at (10 * width + 20) * 4; at a width of
        // 496 that is byte 19920.
        const uint8_t* decoded = &rgba[(10 * image->width + 20) * 4];
        EXPECT_EQ(decoded[0], 0xFF);
        // Green was set only in the RGBA image. In the ink image it comes from the seal colour
        // 0xFF0000 and is 0.
        EXPECT_EQ(decoded[1], format == KELVARION_FORMAT_RGBA ? 200 : 0);
        EXPECT_EQ(decoded[3], 100);
    }
}

TEST_F(Templates, PngFilesHoldPhotographsPixelForPixel) {
    // Opaque pictures with grain all over, written as RGB: paper's narrow
    // grain, and noise that fills several IDAT chunks.
    struct Case {
        uint32_t width, height;
        unsigned spread;
    };
    for (const Case& c : {Case{301, 203, 7}, Case{1100, 1000, 256}}) {
        SCOPED_TRACE(c.width);
        std::vector<uint8_t> pixels(4u * c.width * c.height);
        uint32_t state = 12345;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // A linear congruential generator that wraps at 32 bits, so the picture is the same on
            // every run. The noise is taken from the upper half because the low bits of such a
            // generator repeat quickly.
            state = state * 1664525u + 1013904223u;
            const unsigned noise = (state >> 16) % c.spread;
            // A spread of 7 gives 228 to 234, light paper, and 256 gives the full 0 to 255. Every
            // fourth byte is alpha and is kept at 255, which lets the file be written without it.
            pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(c.spread < 256 ? 228 + noise : noise);
        }
        // This image is made by the test and borrows its pixels from the vector, so it must not be
        // given to an ImageHandle, which would free it.
        kelvarion_image image{};
        image.width = c.width;
        image.height = c.height;
        image.stride = 4 * c.width;
        image.format = KELVARION_FORMAT_RGBA;
        // In the first picture all channels lie in 228 to 234, so the colour 0xD01010 would show
        // at once if it replaced the pixels.
        image.colour = 0xD01010;
        image.dpi = 300;
        image.pixels = pixels.data();
        uint8_t* data = nullptr;
        std::size_t size = 0;
        ASSERT_EQ(kelvarion_image_encode(context_.get(), &image, KELVARION_FILE_PNG, &data, &size), KELVARION_OK);
        const std::vector<uint8_t> png(data, data + size);
        kelvarion_bytes_free(data);
        ASSERT_GT(png.size(), 25u);
        // The offset is 8 bytes of signature, 8 for the chunk's length and type, 8 for width and
        // height and 1 for the bit depth: 25.
        EXPECT_EQ(png[25], 2);  // IHDR's colour type: RGB
        uint32_t w = 0, h = 0;
        // decodeRgba puts back an alpha of 255, so the result can be compared with the original
        // including its alpha bytes.
        EXPECT_TRUE(decodeRgba(png, w, h) == pixels);
    }
}

TEST_F(Templates, PngAndBmpFilesHoldTheImage) {
    kelvarion_context* ctx = context_.get();
    kelvarion_seal seal = company();
    seal.colour = 0xD01010;
    for (const kelvarion_format format : {KELVARION_FORMAT_INK, KELVARION_FORMAT_RGBA}) {
        SCOPED_TRACE(format);
        kelvarion_image* image = nullptr;
        ASSERT_EQ(kelvarion_render(ctx, &seal, format, &image), KELVARION_OK);
        const ImageHandle owned(image);
        const InkRows ink = rowsOf(*image);

        // PNG: the seal colour with the ink as alpha, whichever format.
        uint8_t* data = nullptr;
        std::size_t size = 0;
        ASSERT_EQ(kelvarion_image_encode(ctx, image, KELVARION_FILE_PNG, &data, &size), KELVARION_OK);
        const std::vector<uint8_t> png(data, data + size);
        kelvarion_bytes_free(data);
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t> rgba = decodeRgba(png, w, h);
        ASSERT_EQ(w, image->width);
        ASSERT_EQ(h, image->height);
        ASSERT_FALSE(rgba.empty());
        // The pixels are gathered into one result, which gives one failure for the image and not
        // one for each pixel that differs.
        bool same = true;
        for (std::size_t i = 0; i < ink.pixels.size(); ++i) {
            const uint8_t* p = &rgba[4 * i];
            same = same && p[0] == 0xD0 && p[1] == 0x10 && p[2] == 0x10 && p[3] == ink.pixels[i];
        }
        EXPECT_TRUE(same);

        // BMP: the very file SaveImageToBMP writes for the ink image.
        const std::string bmp = (scratch_.root() / "seal.bmp").string();
        const std::string reference = (scratch_.root() / "reference.bmp").string();
        ASSERT_EQ(kelvarion_image_save(ctx, image, bmp.c_str(), KELVARION_FILE_BMP), KELVARION_OK);
        std::vector<uint8_t> bottomUp;
        // Rows are padded to a multiple of four: 496 stays 496, and 497 would become 500.
        const std::size_t stride = (image->width + 3) & ~3u;
        bottomUp.assign(stride * image->height, 0);
        // SaveImageToBMP takes the bottom row first, so row 0 goes to the last place and the rows
        // end up reversed. The padding stays zero from the assign above.
        for (uint32_t y = 0; y < image->height; ++y) {
            std::memcpy(&bottomUp[(image->height - 1 - y) * stride], &ink.pixels[y * image->width], image->width);
        }
        // The colour is 0xD01010 with red and blue swapped, and 300 is the seal's dpi. Both are
        // written out here, so they must be changed along with the seal.
        ASSERT_EQ(SaveImageToBMP(reference.c_str(), bottomUp.data(), static_cast<int32_t>(image->width),
                                 static_cast<int32_t>(image->height), 300, 0x1010D0),
                  1);
        EXPECT_EQ(readAll(bmp), readAll(reference));
        // And its Base64 text, the one GetImageBase64 writes.
        const int32_t w32 = static_cast<int32_t>(image->width), h32 = static_cast<int32_t>(image->height);
        // One character more than the text for the terminating zero, which is removed again before
        // the comparison.
        std::string legacyText(GetImageBase64Size(w32, h32) + 1, '\0');
        GetImageBase64(legacyText.data(), bottomUp.data(), w32, h32, 300, 0x1010D0);
        legacyText.pop_back();
        ASSERT_EQ(kelvarion_image_encode(ctx, image, KELVARION_FILE_BMP_BASE64, &data, &size), KELVARION_OK);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), legacyText);
        kelvarion_bytes_free(data);
    }
}

// A render with its layout check in one call: the image kelvarion_render
// draws and the findings kelvarion_seal_check makes; nothing on failure.
TEST_F(Templates, RenderCheckedIsRenderAndCheck) {
    kelvarion_context* ctx = context_.get();
    std::string name;
    // Forty characters are far more than the company name has, and they make the layout check
    // report findings for this seal.
    for (int i = 0; i < 40; ++i) name += "星";
    const kelvarion_seal clean = company();
    const kelvarion_seal crowded = company(name.c_str());
    for (const kelvarion_seal* seal : {&clean, &crowded}) {
        for (const kelvarion_format format : {KELVARION_FORMAT_INK, KELVARION_FORMAT_RGBA}) {
            kelvarion_image* alone = nullptr;
            ASSERT_EQ(kelvarion_render(ctx, seal, format, &alone), KELVARION_OK);
            const ImageHandle ownedAlone(alone);
            kelvarion_findings* expected = nullptr;
            ASSERT_EQ(kelvarion_seal_check(ctx, seal, &expected), KELVARION_OK);
            kelvarion_image* image = nullptr;
            kelvarion_findings* found = nullptr;
            ASSERT_EQ(kelvarion_render_checked(ctx, seal, format, &image, &found), KELVARION_OK);
            const ImageHandle owned(image);
            // The sizes must agree before memcmp, which reads that many bytes from both images.
            ASSERT_EQ(image->stride * image->height, alone->stride * alone->height);
            EXPECT_EQ(std::memcmp(image->pixels, alone->pixels, image->stride * image->height), 0);
            ASSERT_NE(found, nullptr);
            ASSERT_EQ(found->count, expected->count);
            // Findings must be absent for the clean seal and present for the crowded one. Without
            // this, two checks that found nothing would agree and prove little.
            EXPECT_EQ(found->count == 0, seal == &clean);
            for (std::size_t i = 0; i < found->count; ++i) {
                EXPECT_STREQ(found->findings[i].message, expected->findings[i].message);
            }
            kelvarion_findings_free(found);
            kelvarion_findings_free(expected);
        }
    }
    kelvarion_seal bad = company();
    bad.dpi = 0;
    kelvarion_image* image = nullptr;
    kelvarion_findings* found = nullptr;
    EXPECT_EQ(kelvarion_render_checked(ctx, &bad, KELVARION_FORMAT_INK, &image, &found), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(kelvarion_context_message(ctx), "dpi: 0; at least 1 dot per inch");
    // The seal is valid here, so only the null image pointer can cause the refusal. The findings
    // must stay null too, although they could have been made.
    EXPECT_EQ(kelvarion_render_checked(ctx, &clean, KELVARION_FORMAT_INK, nullptr, &found),
              KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(found, nullptr);
}

// A render and its encoding in one call give the bytes of the two calls.
TEST_F(Templates, RenderEncodeIsRenderThenEncode) {
    kelvarion_context* ctx = context_.get();
    kelvarion_seal seal = company();
    seal.colour = 0x2030C0;
    for (const kelvarion_file_format file_format : {KELVARION_FILE_PNG, KELVARION_FILE_BMP, KELVARION_FILE_BMP_BASE64}) {
        SCOPED_TRACE(file_format);
        kelvarion_image* image = nullptr;
        ASSERT_EQ(kelvarion_render(ctx, &seal, KELVARION_FORMAT_INK, &image), KELVARION_OK);
        const ImageHandle owned(image);
        uint8_t* data = nullptr;
        std::size_t size = 0;
        ASSERT_EQ(kelvarion_image_encode(ctx, image, file_format, &data, &size), KELVARION_OK);
        // The copy is needed because data is freed and then reused for the output of the single
        // call.
        const std::vector<uint8_t> twoCalls(data, data + size);
        kelvarion_bytes_free(data);
        // The null last argument leaves out the layout check; the caller need not take findings to
        // get the file.
        ASSERT_EQ(kelvarion_render_encode(ctx, &seal, file_format, &data, &size, nullptr), KELVARION_OK);
        EXPECT_EQ(std::vector<uint8_t>(data, data + size), twoCalls);
        kelvarion_bytes_free(data);
    }
    // The layout check in the same call finds what kelvarion_seal_check finds.
    std::string name;
    for (int i = 0; i < 40; ++i) name += "星";
    kelvarion_seal crowded = company(name.c_str());
    for (const kelvarion_seal* checked : {&seal, &crowded}) {
        kelvarion_findings* expected = nullptr;
        ASSERT_EQ(kelvarion_seal_check(ctx, checked, &expected), KELVARION_OK);
        uint8_t* data = nullptr;
        std::size_t size = 0;
        kelvarion_findings* found = nullptr;
        ASSERT_EQ(kelvarion_render_encode(ctx, checked, KELVARION_FILE_PNG, &data, &size, &found), KELVARION_OK);
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(found->count, expected->count);
        EXPECT_EQ(found->count == 0, checked == &seal);
        for (std::size_t i = 0; i < found->count; ++i) {
            EXPECT_EQ(found->findings[i].kind, expected->findings[i].kind);
            EXPECT_STREQ(found->findings[i].message, expected->findings[i].message);
        }
        kelvarion_findings_free(found);
        kelvarion_findings_free(expected);
        kelvarion_bytes_free(data);
    }
    // Failures write no output and name what is wrong.
    uint8_t* data = nullptr;
    // 7 is a marker that no call here should replace: it shows below that a failed call leaves
    // size as it was, and does not set it to 0.
    std::size_t size = 7;
    seal.dpi = 0;
    kelvarion_findings* found = nullptr;
    EXPECT_EQ(kelvarion_render_encode(ctx, &seal, KELVARION_FILE_PNG, &data, &size, &found),
              KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(kelvarion_context_message(ctx), "dpi: 0; at least 1 dot per inch");
    // The dpi is made valid again so that the null output pointer is the only fault in the next
    // call.
    seal.dpi = 300;
    EXPECT_EQ(kelvarion_render_encode(ctx, &seal, KELVARION_FILE_PNG, nullptr, &size, &found),
              KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_render_encode(ctx, nullptr, KELVARION_FILE_PNG, &data, &size, &found),
              KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(found, nullptr);
}

}  // namespace
}  // namespace kelvarion::test

namespace kelvarion::test {
namespace {

// The interface's SVG and PDF are documents of the seal's image size (its
// pixels at its dpi, in millimetres and points; tests/document holds their
// ink against the image's), and what a document asks for is checked like a
// render.
TEST(Documents, AreTheSealAtItsImageSize) {
    const ContextHandle context = makeContext();
    kelvarion_context* ctx = context.get();
    kelvarion_seal s = companySeal();
    // The size field must hold the size of the struct.
    ASSERT_EQ(s.size, sizeof s);
    kelvarion_image* image = nullptr;
    ASSERT_EQ(kelvarion_render(ctx, &s, KELVARION_FORMAT_INK, &image), KELVARION_OK);
    const ImageHandle owned(image);
    char svgSize[96], pdfBox[96];
    // The size comes from the whole pixels of the image, not from the seal's nominal millimetres.
    // An image of 496 pixels at 300 dpi is 41.994667 mm, as %f prints it, and not 42.
    std::snprintf(svgSize, sizeof svgSize, "width=\"%fmm\" height=\"%fmm\"", image->width * 25.4 / s.dpi,
                  image->height * 25.4 / s.dpi);
    // The same size in points, 72 to the inch: 496 pixels at 300 dpi are 119.04, which %g prints
    // without trailing zeros.
    std::snprintf(pdfBox, sizeof pdfBox, "/MediaBox [0 0 %g %g]", image->width * 72.0 / s.dpi,
                  image->height * 72.0 / s.dpi);
    for (const kelvarion_document_format format : {KELVARION_DOCUMENT_SVG, KELVARION_DOCUMENT_PDF}) {
        uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(kelvarion_render_document(ctx, &s, format, &data, &size), KELVARION_OK)
            << kelvarion_context_message(ctx);
        const std::string document(reinterpret_cast<const char*>(data), size);
        EXPECT_EQ(data[size], 0);
        kelvarion_bytes_free(data);
        if (format == KELVARION_DOCUMENT_SVG) {
            EXPECT_NE(document.find(svgSize), std::string::npos) << document.substr(0, 300);
        } else {
            EXPECT_EQ(document.rfind("%PDF-", 0), 0u);
            EXPECT_NE(document.find(pdfBox), std::string::npos) << pdfBox;
            // The marker is six bytes long, so its last occurrence at size - 6 means that nothing
            // follows it.
            EXPECT_EQ(document.rfind("%%EOF\n"), document.size() - 6);
        }
    }
    uint8_t* data = nullptr;
    size_t size = 0;
    // 3 is cast to the enum to stand for a format that does not exist; it must be refused, not
    // treated as one of the two known ones.
    EXPECT_EQ(kelvarion_render_document(ctx, &s, static_cast<kelvarion_document_format>(3), &data, &size),
              KELVARION_ERROR_BAD_ARGUMENT);
    // The dpi is spoilt only now, because the expected sizes above divide by it.
    s.dpi = 0;
    EXPECT_EQ(kelvarion_render_document(ctx, &s, KELVARION_DOCUMENT_SVG, &data, &size), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(data, nullptr);
}

}  // namespace
}  // namespace kelvarion::test
