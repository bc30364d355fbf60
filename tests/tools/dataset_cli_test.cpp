// kelvarion dataset as a process: the same seed gives the same files on one
// thread and on eight, an interrupted run goes on where it stopped, and bad
// input is refused with a message and exit code 2 before anything is
// written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// run() starts the tool's dataset command as a child process and keeps its exit code and standard
// error, while filesOf() turns a folder into a map from relative path to contents. Two data sets
// are then the same when their maps are equal, whatever their folders are called. The thread test
// and the resume test both rest on that comparison, and the refusal test uses the map to see that
// a folder was left as it was. The child stays in the test's working directory, so the paths
// passed to it are built from dir_.
extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The exit code stays -1 if the process cannot be started or a signal ends it, which no test
// accepts as a result.
struct CommandRun {
    int exitCode = -1;
    std::string err;
};

class DatasetCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, since mkdtemp puts the name it chose in place of the X's.
        char pattern[] = "/tmp/kelvarion-dataset-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    CommandRun run(const std::vector<std::string>& args) {
        const fs::path err = dir_ / "stderr";
        // "dataset" is already in place here, so the tests pass only the options that follow it.
        std::vector<char*> argv{const_cast<char*>(KELVARION_TOOL_PATH), const_cast<char*>("dataset")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Nothing here looks at standard output. The progress bar is read from standard error,
        // which goes to the file below.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        CommandRun result;
        if (posix_spawn(&pid, KELVARION_TOOL_PATH, &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            // Waiting also makes sure that the data set is finished before a test compares or
            // damages its files.
            waitpid(pid, &status, 0);
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.err = readBytes(err);
        return result;
    }

    // Every file under a folder, by its path in it.
    static std::map<std::string, std::string> filesOf(const fs::path& folder) {
        std::map<std::string, std::string> files;
        // Names that begin with a dot are visited too, so a temporary file left behind counts as a
        // difference. A folder that does not exist throws.
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            // Relative names make folders comparable: one/rest.json and eight/rest.json both
            // become "rest.json". Directories are passed over, so an empty one goes unnoticed.
            if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = readBytes(entry.path());
        }
        return files;
    }

    fs::path dir_;
};

TEST_F(DatasetCommand, TheSameSeedGivesTheSameFilesOnOneThreadAndOnEight) {
    // This run is quiet and the one on eight threads is not, because the progress bar is looked
    // for in the second run's standard error.
    const CommandRun one = run({"--count", "24", "--seed", "11", "--out", (dir_ / "one").string(), "--threads", "1", "--quiet"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const CommandRun eight = run({"--count", "24", "--seed", "11", "--out", (dir_ / "eight").string(), "--threads", "8"});
    ASSERT_EQ(eight.exitCode, 0) << eight.err;
    const auto a = filesOf(dir_ / "one"), b = filesOf(dir_ / "eight");
    // 24 images and 24 label files, plus the two files for the whole set, make 50.
    EXPECT_EQ(a.size(), 24u * 2 + 2);  // images, labels, rest.json, dataset.json
    // With equal sizes, finding each name of the first set in the second also proves that the
    // second has no extra files.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) {
        ASSERT_TRUE(b.count(name)) << name;
        // Compared inside EXPECT_TRUE so that a failure prints the file's name and not the bytes
        // of two images.
        EXPECT_TRUE(b.at(name) == bytes) << name << " differs";
    }
    // The progress bar says how far it got, how fast, and that it finished.
    EXPECT_NE(eight.err.find("24/24 100%"), std::string::npos) << eight.err;
    EXPECT_NE(eight.err.find("/s"), std::string::npos);

    // The ReST form: one entry per image with its texts' polygons.
    const nlohmann::json rest = nlohmann::json::parse(a.at("rest.json"));
    ASSERT_EQ(rest.size(), 24u);
    const nlohmann::json& first = rest.at("gt_000001");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first[0].at("transcription").is_string());
    EXPECT_GE(first[0].at("points").size(), 4u);
    const nlohmann::json labels = nlohmann::json::parse(a.at("labels/000001.json"));
    // gt_000001 and labels/000001.json describe the same sample, so the first text must have the
    // same polygon in both.
    EXPECT_EQ(labels.at("texts")[0].at("points"), first[0].at("points"));
}

TEST_F(DatasetCommand, AnInterruptedRunGoesOnWhereItStopped) {
    // The first folder is the reference and the second is made with the same settings, then
    // damaged. This works only because a seed fixes every byte, as the test above checks.
    const fs::path whole = dir_ / "whole", broken = dir_ / "broken";
    ASSERT_EQ(run({"--count", "12", "--seed", "5", "--out", whole.string(), "--quiet"}).exitCode, 0);
    ASSERT_EQ(run({"--count", "12", "--seed", "5", "--out", broken.string(), "--quiet"}).exitCode, 0);
    // What a killed run leaves: samples without their labels, an image
    // missing, the temporary files it was writing, no ReST file yet.
    fs::remove(broken / "labels" / "000004.json");
    // Samples 4 and 11 keep their image but lose the label, while sample 9 loses both, so resuming
    // has to cope with either state.
    fs::remove(broken / "labels" / "000009.json");
    fs::remove(broken / "images" / "000009.png");
    fs::remove(broken / "labels" / "000011.json");
    // Sample 12 is complete and only has a stray temporary label beside it. Sample 4 gets a stray
    // image on the next line, cut off after the first four bytes of a PNG signature.
    std::ofstream(broken / "labels" / ".000012.json.kelvarion-a1B2c3") << "{";
    std::ofstream(broken / "images" / ".000004.png.kelvarion-Zz9Yy8") << "\x89PNG";
    fs::remove(broken / "rest.json");
    const CommandRun resumed = run({"--count", "12", "--seed", "5", "--out", broken.string(), "--resume", "--quiet"});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    // One comparison covers it all: lost files are back with the same bytes, untouched samples are
    // unchanged, rest.json is whole again and the temporary files are gone.
    EXPECT_EQ(filesOf(broken), filesOf(whole));

    // A data set of other settings is not continued.
    const CommandRun other = run({"--count", "12", "--seed", "6", "--out", broken.string(), "--resume"});
    // Only the seed differs from the folder's own settings, 6 in place of 5, and that is enough
    // for a refusal.
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_NE(other.err.find("other settings"), std::string::npos) << other.err;
}

TEST_F(DatasetCommand, BadInputIsRefusedBeforeAnythingIsWritten) {
    fs::create_directory(dir_ / "full");
    // A file that is no part of a data set. Without --resume the folder is refused for not being
    // empty, and with it for holding no data set.
    std::ofstream(dir_ / "full" / "notes.txt") << "mine";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // This folder is never created by the test, and the cases share it, so one that wrote
    // something would also spoil those after it.
    const std::string out = (dir_ / "new").string();
    const Case cases[] = {
        {{"--count", "0", "--out", out}, "--count 0: a data set has at least one sample"},
        {{"--count", "5", "--out", (dir_ / "full").string()}, "is not empty; give --resume"},
        {{"--count", "5", "--out", (dir_ / "full").string(), "--resume"}, "holds no data set"},
        {{"--count", "5", "--out", out, "--strength", "blur=1.5"}, "strength of blur: 1.5; it is a number from 0 to 1"},
        {{"--count", "5", "--out", out, "--strength", "glare=0.5"}, "unknown effect 'glare'"},
        {{"--count", "5", "--out", out, "--strength", "blur"}, "write it as EFFECT=VALUE"},
        {{"--count", "5", "--out", out, "--kinds", "hexagon"}, "unknown seal kind 'hexagon'"},
        {{"--count", "5", "--out", out, "--dpi", "20"}, "dpi: 20; it is a whole number from 50 to 1200"},
        // More than any disk holds, by the estimate from a few samples.
        {{"--count", "100000000000", "--out", out}, "the data set needs about"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CommandRun result = run(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // This holds for the oversized count as well: the samples drawn for its estimate must not
        // leave the output folder behind.
        EXPECT_FALSE(fs::exists(out));
    }
    // The one file is notes.txt, so neither refusal added to the folder or emptied it.
    EXPECT_EQ(filesOf(dir_ / "full").size(), 1u);
}

}  // namespace
