// The conformance report through the UTF-8 interface: every preset a rule
// fixes passes its own rule at 300 and 600 dpi, a seal made wrong fails on
// exactly what is wrong with it, and rules are found, read and refused.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api_support.h"
#include "support/test_font.h"

namespace kelvarion::test {
namespace {

// A unique_ptr calls its deleter only for a non-null pointer, so a handle around a load that
// failed frees nothing.
struct RuleDeleter {
    void operator()(kelvarion_rule* rule) const { kelvarion_rule_free(rule); }
};
struct ReportDeleter {
    void operator()(kelvarion_rule_report* report) const { kelvarion_rule_report_free(report); }
};
using RuleHandle = std::unique_ptr<kelvarion_rule, RuleDeleter>;
using ReportHandle = std::unique_ptr<kelvarion_rule_report, ReportDeleter>;

// A helper that returns a value cannot use ASSERT, so a failed load is recorded and the handle
// comes back empty. Tests that must not go on without the rule assert on it themselves.
RuleHandle loadRule(kelvarion_context* context, const char* name) {
    kelvarion_rule* rule = nullptr;
    EXPECT_EQ(kelvarion_rule_load(context, name, &rule), KELVARION_OK) << kelvarion_context_message(context);
    return RuleHandle(rule);
}

// The status says whether the check could be run, not whether the seal passed: a seal that breaks
// its rule still gives KELVARION_OK, with the failures in the report. The seal is rendered at its
// own dpi, so set that before the call.
ReportHandle checkSeal(kelvarion_context* context, const kelvarion_seal& seal, const kelvarion_rule* rule) {
    kelvarion_rule_report* report = nullptr;
    EXPECT_EQ(kelvarion_rule_check_seal(context, &seal, rule, &report), KELVARION_OK) << kelvarion_context_message(context);
    return ReportHandle(report);
}

// "element quantity" of every finding that fails or is missing.
std::vector<std::string> failures(const kelvarion_rule_report& report) {
    // The findings keep the report's order, and the tests compare whole vectors, so they pin the
    // order as well as the content. Notes are left out: a replaced font does not count as a
    // failure.
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < report.line_count; ++i) {
        const kelvarion_rule_line& f = report.lines[i];
        if (f.verdict == KELVARION_VERDICT_FAIL || f.verdict == KELVARION_VERDICT_MISSING) {
            // The first operand has to be a std::string for + to join the C strings. Element
            // "taxpayer name" with quantity "arc" gives "taxpayer name arc".
            failed.push_back(std::string(f.element) + " " + f.quantity);
        }
    }
    return failed;
}

// Returns the first match, or null if the report has no such finding. The pointer leads into the
// report's own lines, so it must not be used after the report's handle is gone.
const kelvarion_rule_line* finding(const kelvarion_rule_report& report, const std::string& element,
                                 const std::string& quantity) {
    for (std::size_t i = 0; i < report.line_count; ++i) {
        if (report.lines[i].element == element && report.lines[i].quantity == quantity) {
            return &report.lines[i];
        }
    }
    return nullptr;
}

TEST(Check, EveryPresetARuleFixesPassesItsRuleAt300And600Dpi) {
    const ContextHandle context = makeContext();
    std::size_t checked = 0;
    // The table has no separate count here: a null preset marks its end.
    for (std::size_t i = 0; const kelvarion_preset* preset = kelvarion_preset_at(i); ++i) {
        // An empty rule name marks a preset that no rule fixes, and there is nothing to check it
        // against.
        if (preset->rule[0] == '\0') continue;
        const RuleHandle rule = loadRule(context.get(), preset->rule);
        ASSERT_TRUE(rule);
        for (const uint32_t dpi : {300u, 600u}) {
            SCOPED_TRACE(std::string(preset->name) + " at " + std::to_string(dpi) + " dpi");
            // The seal is made afresh for each resolution, so nothing set for 300 dpi carries over
            // to 600.
            kelvarion_seal seal = presetSeal(preset->name, {}, KELVARION_PRESET_SAMPLES);
            seal.dpi = dpi;
            const ReportHandle report = checkSeal(context.get(), seal, rule.get());
            ASSERT_TRUE(report);
            // Comparing the list before the passed flag makes a broken preset print which findings
            // failed, not just that one did.
            EXPECT_EQ(failures(*report), std::vector<std::string>{});
            EXPECT_EQ(report->passed, 1);
            EXPECT_STREQ(report->rule, preset->rule);
            ++checked;
        }
    }
    // Eight presets at two resolutions make 16 checks. Without this count the test would also pass
    // if the table were empty or the presets lost their rule names.
    EXPECT_EQ(checked, 2u * 8);  // the invoice, company, contract, finance and four official seals
}

// A company's second invoice seal, with its sequence number, passes too;
// the image alone, as ink or RGBA, gives the same figures.
TEST(Check, TheInvoiceSealsFiguresAreThoseOfItsRule) {
    const ContextHandle context = makeContext();
    const RuleHandle rule = loadRule(context.get(), "invoice-2011-7");
    for (const uint32_t dpi : {300u, 600u}) {
        SCOPED_TRACE(dpi);
        // The braces hold a field's name followed by its value, which replaces or adds to the
        // preset's sample texts.
        kelvarion_seal seal = presetSeal("invoice", {"sequence-number", "(2)"}, KELVARION_PRESET_SAMPLES);
        seal.dpi = dpi;
        const ReportHandle report = checkSeal(context.get(), seal, rule.get());
        ASSERT_TRUE(report);
        EXPECT_EQ(failures(*report), std::vector<std::string>{});
        // The digits 3.7 mm high within 0.1 mm and 26 mm long within 0.3 mm,
        // in Arial's metric twin.
        const kelvarion_rule_line* height = finding(*report, "taxpayer number", "character height");
        const kelvarion_rule_line* length = finding(*report, "taxpayer number", "length");
        const kelvarion_rule_line* face = finding(*report, "taxpayer number", "face");
        // All three findings are dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(height && length && face);
        EXPECT_NEAR(height->measured, 3.7, 0.1);
        EXPECT_NEAR(length->measured, 26, 0.3);
        EXPECT_EQ(face->verdict, KELVARION_VERDICT_PASS);
        // A face that passes has the family it was really drawn with as its note.
        EXPECT_STREQ(face->note, "Liberation Sans");
        // FangSong is not installed: the report says what drew it instead.
        const kelvarion_rule_line* name = finding(*report, "taxpayer name", "face");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->verdict, KELVARION_VERDICT_NOTE);
        EXPECT_NE(std::string(name->note).find("仿宋 is not installed: drawn with AR PL UMing CN"), std::string::npos)
            << name->note;
        EXPECT_EQ(finding(*report, "sequence number", "character height")->verdict, KELVARION_VERDICT_PASS);

        // The same image handed in, as ink and as RGBA.
        for (const kelvarion_format format : {KELVARION_FORMAT_INK, KELVARION_FORMAT_RGBA}) {
            kelvarion_image* image = nullptr;
            ASSERT_EQ(kelvarion_render(context.get(), &seal, format, &image), KELVARION_OK);
            // The handle takes over the image at once, so an assertion that returns early below
            // still frees it. The raw pointer stays usable while the handle lives.
            const ImageHandle owned(image);
            kelvarion_rule_report* fromImage = nullptr;
            ASSERT_EQ(kelvarion_rule_check_image(context.get(), image, rule.get(), &fromImage), KELVARION_OK);
            const ReportHandle ownedReport(fromImage);
            EXPECT_EQ(fromImage->passed, 1);
            // Both routes must measure the same ink: the lengths may differ by rounding in the
            // last places only, far less than the 0.3 mm allowed above.
            EXPECT_DOUBLE_EQ(finding(*fromImage, "taxpayer number", "length")->measured, length->measured);
            // Pixels do not say which font drew them, so an image's report has no face finding for
            // a text. A single note with an empty element and the quantity "faces" takes their
            // place.
            EXPECT_EQ(finding(*fromImage, "taxpayer number", "face"), nullptr);
            EXPECT_EQ(finding(*fromImage, "", "faces")->verdict, KELVARION_VERDICT_NOTE);
            // The measurements themselves: the arc, then the three lines.
            ASSERT_EQ(fromImage->text_count, 4u);
            EXPECT_EQ(fromImage->texts[0].place, KELVARION_PLACE_UPPER_ARC);
            EXPECT_EQ(fromImage->texts[1].place, KELVARION_PLACE_LINE);
            EXPECT_EQ(fromImage->texts[1].character_count, 18u);
            EXPECT_EQ(fromImage->texts[3].line, 3u);
            // A pixel at 300 dpi is 25.4 / 300, about 0.085 mm, so 0.2 mm leaves room for a little
            // over two pixels at the coarser resolution.
            EXPECT_NEAR(fromImage->width, 40, 0.2);
        }
    }
}

// Two faults are put into one seal, and the rest is adjusted so that no other limit is broken. The
// exact list of failures then shows that the rule's findings do not spill over into each other.
TEST(Check, AWrongSealFailsOnExactlyWhatIsWrong) {
    const ContextHandle context = makeContext();
    const RuleHandle rule = loadRule(context.get(), "invoice-2011-7");
    for (const uint32_t dpi : {300u, 600u}) {
        SCOPED_TRACE(dpi);
        kelvarion_seal seal = presetSeal("invoice", {}, KELVARION_PRESET_SAMPLES);
        seal.dpi = dpi;
        // Digits 2.2 mm high, the title left where it was (it follows the
        // number's cells) and the number as long as before (smaller digits
        // of the same width run a little longer), and the name over 195
        // degrees.
        const double smaller = seal.text2CharHeight * (1 - 2.2 / 3.7);
        seal.text2CharHeight -= smaller;
        // Half the lost height goes to the number's offset and half to the title's. Together they
        // make up for the whole of it, which keeps the title in place.
        seal.text2Offset += smaller / 2;
        seal.text3Offset += smaller / 2;
        seal.text2CharWidth *= 0.985;
        seal.text1ArcAngle = 195;
        const ReportHandle report = checkSeal(context.get(), seal, rule.get());
        ASSERT_TRUE(report);
        // The order is the report's: the name on the arc comes before the number. The number's
        // length and the title must not appear, which is what the adjustments above are for.
        EXPECT_EQ(failures(*report),
                  (std::vector<std::string>{"taxpayer name arc", "taxpayer number character height"}));
        EXPECT_NEAR(finding(*report, "taxpayer number", "character height")->measured, 2.2, 0.1);
        EXPECT_EQ(report->passed, 0);
    }
}

// The special seals differ from the company's by their title under the
// star: the company's seal, checked as one of them, misses only that.
TEST(Check, TheSpecialSealsAreToldApartFromTheCompanysSeal) {
    const ContextHandle context = makeContext();
    // One seal serves both rules, since checking takes it as const and changes nothing in it.
    const kelvarion_seal company = presetSeal("company", {}, KELVARION_PRESET_SAMPLES);
    for (const char* special : {"contract-1999-25", "finance-1999-25"}) {
        SCOPED_TRACE(special);
        const RuleHandle rule = loadRule(context.get(), special);
        const ReportHandle report = checkSeal(context.get(), company, rule.get());
        ASSERT_TRUE(report);
        // The finding is "present", not a size or a face: with no title there is nothing to
        // measure, so its other quantities must not be listed as failures too.
        EXPECT_EQ(failures(*report), std::vector<std::string>{"title present"});
    }
}

TEST(Check, ASealDescribedInAnotherFaceThanTheRulesFails) {
    const ContextHandle context = makeContext();
    const RuleHandle rule = loadRule(context.get(), "invoice-2011-7");
    kelvarion_seal seal = presetSeal("invoice", {}, KELVARION_PRESET_SAMPLES);
    // A null face for one text falls back to the face of the whole seal.
    seal.text2Face = nullptr;  // the digits in the seal's FangSong
    const ReportHandle report = checkSeal(context.get(), seal, rule.get());
    ASSERT_TRUE(report);
    const kelvarion_rule_line* face = finding(*report, "taxpayer number", "face");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->verdict, KELVARION_VERDICT_FAIL);
    // On a failure the note names the face the seal asked for, where a pass names the family that
    // drew the text.
    EXPECT_STREQ(face->note, "described as 仿宋");
}

// A FangSong font file added draws the texts the rule wants in FangSong,
// and the report names it; asked for by its own name it is the rule's face
// still, where another face is not.
TEST(Check, AFangSongFontAddedIsTheFaceTheReportNames) {
    withFontsOfItsOwn([] {
        const ContextHandle context = makeContext();
        // The process id keeps test processes that run side by side from writing to the same file.
        const std::string font = ::testing::TempDir() + "kelvarion-fangsong-" + std::to_string(::getpid()) + ".ttf";
        writeTestFont(font, "Kelvarion Test Fangsong", u"北京星河科技有限公司发票专用章");
        ASSERT_EQ(kelvarion_font_add_file(context.get(), font.c_str()), KELVARION_OK);
        const RuleHandle rule = loadRule(context.get(), "invoice-2011-7");
        kelvarion_seal seal = presetSeal("invoice", {}, KELVARION_PRESET_SAMPLES);
        // A null text1Face leaves the name in the seal's own face. The note then says either which
        // family drew it or, for the Kai face, what the seal described.
        const struct {
            const char* text1Face;
            kelvarion_verdict verdict;
            const char* note;
        } cases[] = {
            {nullptr, KELVARION_VERDICT_PASS, "Kelvarion Test Fangsong"},
            {"Kelvarion Test Fangsong", KELVARION_VERDICT_PASS, "Kelvarion Test Fangsong"},
            {"楷体", KELVARION_VERDICT_FAIL, "described as 楷体"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.note);
            // Only the name's face changes from case to case. The title keeps the seal's face, so
            // it has to pass in all three, even where the name fails.
            seal.text1Face = c.text1Face;
            const ReportHandle report = checkSeal(context.get(), seal, rule.get());
            ASSERT_TRUE(report);
            const kelvarion_rule_line* name = finding(*report, "taxpayer name", "face");
            const kelvarion_rule_line* title = finding(*report, "title", "face");
            ASSERT_TRUE(name && title);
            EXPECT_EQ(name->verdict, c.verdict);
            EXPECT_STREQ(name->note, c.note);
            EXPECT_EQ(title->verdict, KELVARION_VERDICT_PASS);
            EXPECT_STREQ(title->note, "Kelvarion Test Fangsong");
        }
        std::remove(font.c_str());
    });
}

// A PNG file read back as ink: a saved seal's alpha, at the file's dpi.
TEST(Check, APngFileIsReadAsInk) {
    const ContextHandle context = makeContext();
    const RuleHandle rule = loadRule(context.get(), "invoice-2011-7");
    kelvarion_seal seal = presetSeal("invoice", {}, KELVARION_PRESET_SAMPLES);
    seal.dpi = 600;
    kelvarion_image* rgba = nullptr;
    ASSERT_EQ(kelvarion_render(context.get(), &seal, KELVARION_FORMAT_RGBA, &rgba), KELVARION_OK);
    const ImageHandle owned(rgba);
    const std::string path = ::testing::TempDir() + "kelvarion-check-" + std::to_string(::getpid()) + ".png";
    ASSERT_EQ(kelvarion_image_save(context.get(), rgba, path.c_str(), KELVARION_FILE_PNG), KELVARION_OK);
    kelvarion_image* read = nullptr;
    ASSERT_EQ(kelvarion_image_load(context.get(), path.c_str(), &read), KELVARION_OK)
        << kelvarion_context_message(context.get());
    const ImageHandle ownedRead(read);
    // PNG's standard resolution field holds whole pixels per metre: 600 dpi is stored as 23622,
    // which reads back as 599.9988. The reader has to round to get 600 again.
    EXPECT_EQ(read->dpi, 600u);
    EXPECT_EQ(read->format, KELVARION_FORMAT_INK);
    const InkRows expected = rowsOf(*rgba);
    // rowsOf makes the two formats comparable, so the RGBA image's coverage must survive saving
    // and loading unchanged in every pixel.
    EXPECT_EQ(rowsOf(*read), expected);
    kelvarion_rule_report* report = nullptr;
    ASSERT_EQ(kelvarion_rule_check_image(context.get(), read, rule.get(), &report), KELVARION_OK);
    EXPECT_EQ(report->passed, 1);
    kelvarion_rule_report_free(report);
    std::remove(path.c_str());
    kelvarion_image* none = nullptr;
    EXPECT_EQ(kelvarion_image_load(context.get(), "/nonexistent/seal.png", &none), KELVARION_ERROR_IO);
    // A load that fails leaves the caller's pointer as it was, so there is nothing to free.
    EXPECT_EQ(none, nullptr);
}

// Gives each test an empty tree of rule directories and points the environment at it, so rules
// installed for the user or the system cannot change the results. Tests add their files below
// root_, and TearDown removes the whole tree.
class RuleFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("kelvarion-rules-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "kelvarion" / "rules");
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
        // The search path set next begins with a relative entry, which the XDG base directory
        // specification says to ignore. The system's rules must still be found through the
        // absolute entry after it.
        std::filesystem::create_directories(root_ / "system" / "kelvarion" / "rules");
        ::setenv("XDG_DATA_DIRS", ("relative:" + (root_ / "system").string()).c_str(), 1);
        ::unsetenv("KELVARION_RULE_PATH");
        // The context is made last, when the directories and the environment are already in place.
        context_ = makeContext();
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // test loads it. The parent directory must exist, as a stream creates none.
    void write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::filesystem::path root_;
    ContextHandle context_;
};

TEST_F(RuleFiles, BuiltinRulesAreListedAndLoadedByName) {
    std::vector<std::string> names;
    for (std::size_t i = 0; const char* name = kelvarion_rule_name_at(i); ++i) names.emplace_back(name);
    // The count and the walk to the first null name are two ways to list the rules, and they have
    // to agree.
    EXPECT_EQ(names.size(), kelvarion_rule_count());
    EXPECT_EQ(names, (std::vector<std::string>{"company-1999-25", "contract-1999-25", "county-1999-25",
                                               "department-1999-25", "finance-1999-25", "invoice-2011-7",
                                               "province-1999-25", "state-council-1999-25"}));
    const RuleHandle rule = loadRule(context_.get(), "invoice-2011-7");
    EXPECT_STREQ(kelvarion_rule_name(rule.get()), "invoice-2011-7");
    EXPECT_NE(std::string(kelvarion_rule_source(rule.get())).find("国家税务总局公告2011年第7号"), std::string::npos);
    EXPECT_NE(std::string(kelvarion_rule_title(rule.get())), "");
}

TEST_F(RuleFiles, AUsersOwnRuleComesFirstTheSystemsLastAndAPathIsReadAsIs) {
    // The name is that of a built-in rule on purpose, so the title tells which of the two was
    // loaded.
    const std::string own = "rule = invoice-2011-7\ntitle = my province's\n[outline]\nwidth = 40 ± 1\n";
    write(root_ / "kelvarion" / "rules" / "invoice-2011-7.rule", own);
    // The temporary handle lives until the whole comparison is done, so the title it owns can
    // still be read.
    EXPECT_STREQ(kelvarion_rule_title(loadRule(context_.get(), "invoice-2011-7").get()), "my province's");
    // $KELVARION_RULE_PATH before that.
    std::filesystem::create_directory(root_ / "first");
    write(root_ / "first" / "invoice-2011-7.rule", "rule = invoice-2011-7\ntitle = first\n[outline]\nwidth = 40 ± 1\n");
    ::setenv("KELVARION_RULE_PATH", (root_ / "none").string().append(":").append((root_ / "first").string()).c_str(), 1);
    // The variable was set after the context was made, and its first entry does not exist. So the
    // path is read at the time of the load, and a missing directory is passed over.
    EXPECT_STREQ(kelvarion_rule_title(loadRule(context_.get(), "invoice-2011-7").get()), "first");
    // The system's directories add rules the library has none of, and
    // change none of its own.
    const std::filesystem::path system = root_ / "system" / "kelvarion" / "rules";
    write(system / "guangdong-2020.rule", "rule = guangdong-2020\n[outline]\ndiameter = 40 ± 0.3\n");
    // This one shares its name with a built-in rule. The title "old" would show that the system's
    // file had wrongly taken its place.
    write(system / "company-1999-25.rule", "rule = company-1999-25\ntitle = old\n[outline]\nwidth = 40 ± 1\n");
    EXPECT_STREQ(kelvarion_rule_name(loadRule(context_.get(), "guangdong-2020").get()), "guangdong-2020");
    EXPECT_STRNE(kelvarion_rule_title(loadRule(context_.get(), "company-1999-25").get()), "old");
    // The file lies directly in root_, outside the directories that are searched by name, so only
    // its path can lead to it.
    write(root_ / "mine.rule", "rule = mine\n[outline]\ndiameter = 42 ± 0.3\n");
    EXPECT_STREQ(kelvarion_rule_name(loadRule(context_.get(), (root_ / "mine.rule").c_str()).get()), "mine");
    // From text.
    kelvarion_rule* parsed = nullptr;
    ASSERT_EQ(kelvarion_rule_parse(context_.get(), own.data(), own.size(), &parsed), KELVARION_OK);
    kelvarion_rule_free(parsed);
}

TEST_F(RuleFiles, UnknownRulesBadRulesAndImagesWithoutASealAreRefused) {
    write(root_ / "bad.rule", "rule = bad\n[outline]\nwidth = forty\n");
    // A FIFO where a rule should be: refused at once, not waited on.
    const std::string fifo = (root_ / "kelvarion" / "rules" / "waiting.rule").string();
    // Opening a FIFO to read normally blocks until a writer comes, and none ever does here, so a
    // load that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The status depends on how the string is read: one taken as a path fails with an IO error, a
    // well-formed name that matches nothing is not found, and a string that can be neither is a
    // bad argument.
    const struct {
        const char* name;
        kelvarion_status status;
        const char* message;
    } cases[] = {
        {"no-such-rule", KELVARION_ERROR_NOT_FOUND, "rule: no rule named \"no-such-rule\" (the built-in rules are"},
        {"../etc/passwd.rule", KELVARION_ERROR_IO, "rule: cannot read \"../etc/passwd.rule\""},
        {"a b", KELVARION_ERROR_BAD_ARGUMENT, "is no rule's name"},
        {"", KELVARION_ERROR_BAD_ARGUMENT, "is no rule's name"},
        {"waiting", KELVARION_ERROR_IO, "waiting.rule\": it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The made-up address is never followed or freed. Starting from null would not show
        // whether a failed load left the pointer alone or reset it to null.
        kelvarion_rule* rule = reinterpret_cast<kelvarion_rule*>(0x1);
        EXPECT_EQ(kelvarion_rule_load(context_.get(), c.name, &rule), c.status);
        EXPECT_EQ(rule, reinterpret_cast<kelvarion_rule*>(0x1));
        EXPECT_NE(std::string(kelvarion_context_message(context_.get())).find(c.message), std::string::npos)
            << kelvarion_context_message(context_.get());
    }
    kelvarion_rule* rule = nullptr;
    EXPECT_EQ(kelvarion_rule_load(context_.get(), (root_ / "bad.rule").c_str(), &rule), KELVARION_ERROR_BAD_ARGUMENT);
    // The message gives file, line and key: "forty" stands on the third line of bad.rule.
    EXPECT_NE(std::string(kelvarion_context_message(context_.get())).find("bad.rule:3: width: \"forty\" is no limit"),
              std::string::npos)
        << kelvarion_context_message(context_.get());

    // An image of no seal: blank, and a rectangle's frame.
    const RuleHandle invoice = loadRule(context_.get(), "invoice-2011-7");
    std::vector<uint8_t> blank(400 * 300, 0);
    // The image only points at the vector's bytes, one for each pixel in rows of 400, so blank has
    // to outlive it.
    kelvarion_image image{400, 300, 400, KELVARION_FORMAT_INK, 0xFF0000, 300, blank.data()};
    kelvarion_rule_report* report = reinterpret_cast<kelvarion_rule_report*>(0x1);
    EXPECT_EQ(kelvarion_rule_check_image(context_.get(), &image, invoice.get(), &report), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(report, reinterpret_cast<kelvarion_rule_report*>(0x1));
    EXPECT_NE(std::string(kelvarion_context_message(context_.get())).find("image: no seal outline found"),
              std::string::npos);
    const kelvarion_seal frame = presetSeal("one-line", {}, KELVARION_PRESET_SAMPLES);
    kelvarion_rule_report* none = nullptr;
    // A seal whose outline the check cannot use is refused with an error and gets no report,
    // unlike a wrong seal, which gets one that lists its failures.
    EXPECT_EQ(kelvarion_rule_check_seal(context_.get(), &frame, invoice.get(), &none), KELVARION_ERROR_BAD_ARGUMENT);
    // Without a resolution pixels cannot be turned into millimetres, so zero is refused.
    image.dpi = 0;
    EXPECT_EQ(kelvarion_rule_check_image(context_.get(), &image, invoice.get(), &none), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_rule_check_image(context_.get(), nullptr, invoice.get(), &none), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_rule_check_seal(context_.get(), &frame, nullptr, &none), KELVARION_ERROR_BAD_ARGUMENT);
}

}  // namespace
}  // namespace kelvarion::test
