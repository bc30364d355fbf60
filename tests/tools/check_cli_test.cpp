// kelvarion check as a process: a seal that follows its rule passes (exit
// 0), one that does not is told which lines fail (exit 1), and an unknown
// rule, a rule file with a mistake or an image without a seal are refused
// with a message (exit 2).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_font.h"

// Every test gets a temporary directory of its own, and run() starts the tool inside it as a child
// process, with standard output and standard error going to two files that are read back once it
// has ended. Because the child works in that directory, tests name files by bare names, and a
// picture that one run renders is there for the next run to check. lineOf() then picks one row out
// of the printed table, so that an expectation is about one part's figure and not the whole
// report.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// An exit code of -1 means that the process did not start or was ended by a signal, so neither can
// pass for the 0, 1 or 2 the tests expect.
struct CheckRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string and throws nothing, so a run that never
// started shows in its exit code.
std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class CheckCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/kelvarion-check-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    CheckRun run(const std::vector<std::string>& args) {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        // The first entry is the program's own path, as a process expects. The pointers borrow the
        // strings in args, which outlive the spawn, so nothing is copied.
        std::vector<char*> argv{const_cast<char*>(KELVARION_TOOL_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The runs of one test share these two files. O_TRUNC empties them, or the tail of an
        // earlier, longer output would remain behind a shorter one.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Gives the child dir_ as its working directory without moving the test process itself,
        // which is what lets arguments such as "invoice.png" be relative.
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        pid_t pid = 0;
        CheckRun result;
        // posix_spawn reports failure by its return value and does not search PATH. On failure the
        // result keeps its -1.
        if (posix_spawn(&pid, KELVARION_TOOL_PATH, &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            // The wait must come before the files are read: until the child has ended, they may
            // hold only part of its output.
            waitpid(pid, &status, 0);
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = readText(out);
        result.err = readText(err);
        return result;
    }

    fs::path dir_;
};

// The line of the table for a part's figure.
std::string lineOf(const std::string& table, const std::string& part, const std::string& figure) {
    std::size_t start = 0;
    while (start < table.size()) {
        const std::size_t end = table.find('\n', start);
        // On a last line without a newline, end is npos and end - start is a huge length, which
        // substr cuts off at the end of the table, so that line is still examined.
        const std::string line = table.substr(start, end - start);
        // rfind with position 0 matches only at the start of the line. The figure must have two
        // spaces on both sides, so "arc" is not found inside a longer word. The first such line
        // wins.
        if (line.rfind(part, 0) == 0 && line.find("  " + figure + "  ") != std::string::npos) return line;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // With no matching row the caller's find() on this empty string gives npos, so a row missing
    // from the table fails an expectation for text in it.
    return "";
}

TEST_F(CheckCommand, AnImageOrADescriptionThatFollowsItsRulePasses) {
    // Writes the picture that the first and last checks of this test read, so a failure here ends
    // the test.
    ASSERT_EQ(run({"render", "--preset", "invoice", "--sample", "--dpi", "600", "-o", "invoice.png"}).exitCode, 0);
    const CheckRun image = run({"check", "--rule", "invoice-2011-7", "invoice.png"});
    EXPECT_EQ(image.exitCode, 0) << image.err;
    EXPECT_NE(lineOf(image.out, "taxpayer number", "character height").find("3.7 ± 0.1 mm"), std::string::npos)
        << image.out;
    EXPECT_NE(lineOf(image.out, "taxpayer number", "character height").find("pass"), std::string::npos);
    EXPECT_NE(image.out.find("faces are not measured from an image"), std::string::npos);

    // A description is drawn first, and its faces are named.
    const CheckRun described = run({"check", "--rule", "invoice-2011-7", "--preset", "invoice", "--sample"});
    // This part depends on the fonts of the machine: the expected texts need Liberation Sans and
    // AR PL UMing CN to be chosen, and 仿宋 to be absent.
    EXPECT_EQ(described.exitCode, 0) << described.err;
    EXPECT_NE(lineOf(described.out, "taxpayer number", "face").find("Liberation Sans"), std::string::npos)
        << described.out;
    EXPECT_NE(described.out.find("仿宋 is not installed: drawn with AR PL UMing CN"), std::string::npos);

    // As JSON, the same report.
    const CheckRun json = run({"check", "--rule", "invoice-2011-7", "--json", "invoice.png"});
    // Checked before parsing, because parse() throws on text that is not JSON and the tool's own
    // message would then not be shown.
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["passed"], true);
    // Indices start at 0, so this is the second text of the seal.
    EXPECT_EQ(report["measured"]["texts"][1]["characters"], 18);
}

TEST_F(CheckCommand, AWrongSealFailsOnItsWrongLines) {
    // The option after the preset changes one value of an otherwise passing description. The
    // message below says "1 figure fails", so 195 must break the arc and nothing else.
    const CheckRun r = run({"check", "--rule", "invoice-2011-7", "--preset", "invoice", "--sample", "--text1ArcAngle",
                            "195"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(lineOf(r.out, "taxpayer name", "arc").find("FAIL"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("the seal does not follow the rule invoice-2011-7: 1 figure fails"), std::string::npos)
        << r.err;
}

// A FangSong font file of one's own draws the FangSong texts: no word of a
// stand-in, and the report names the face.
TEST_F(CheckCommand, AFangSongFontFileIsTheFaceTheReportNames) {
    kelvarion::test::writeTestFont((dir_ / "fangsong.ttf").string(), "Kelvarion Test Fangsong",
                                   u"北京星河科技有限公司发票专用章");
    const CheckRun r = run({"check", "--rule", "invoice-2011-7", "--preset", "invoice", "--sample", "--dpi", "600",
                            "--font-file", "fangsong.ttf"});
    // Both 0 and 1 will do, since a seal that fails on other figures still gets a report, and only
    // the face matters here. A run without a report is caught by the row lookups below.
    EXPECT_NE(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err.find("not installed"), std::string::npos) << r.err;
    for (const char* part : {"taxpayer name", "title"}) {
        const std::string face = lineOf(r.out, part, "face");
        // The two spaces tie the verdict to the face: "pass" has to be the column right after the
        // name.
        EXPECT_NE(face.find("Kelvarion Test Fangsong  pass"), std::string::npos) << r.out;
    }
}

TEST_F(CheckCommand, BadRulesAndImagesWithoutASealExit2) {
    ASSERT_EQ(run({"render", "--preset", "one-line", "--sample", "-o", "line.png"}).exitCode, 0);
    ASSERT_EQ(run({"render", "--preset", "company", "--sample", "-o", "company.png"}).exitCode, 0);
    // The width is the digit 4 and a capital letter O, not forty. It stands on the third line of
    // the file, hence "bad.rule:3" in the expected message.
    std::ofstream(dir_ / "bad.rule") << "rule = bad\n[outline]\nwidth = 4O ± 1\n";
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"check", "--rule", "no-such-rule", "company.png"}, "kelvarion: rule: no rule named \"no-such-rule\""},
        {{"check", "--rule", "bad.rule", "company.png"}, "bad.rule:3: width: \"4O ± 1\" is no limit"},
        {{"check", "--rule", "company-1999-25", "line.png"}, "line.png: image: no seal outline found"},
        {{"check", "--rule", "company-1999-25", "missing.png"}, "cannot read missing.png as PNG"},
        {{"check", "--rule", "company-1999-25"}, "give a PNG image of the seal, or a description"},
        {{"check", "--rule", "company-1999-25", "company.png", "--preset", "company"},
         "an image is checked as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CheckRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refused run leaves standard output empty, so a script reading it never gets half a
        // report.
        EXPECT_EQ(r.out, "");
    }
    // The company seal follows its rule.
    EXPECT_EQ(run({"check", "--rule", "company-1999-25", "company.png"}).exitCode, 0);
}

}  // namespace
