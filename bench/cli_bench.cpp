// The kelvarion command as a whole process: start, load the library, draw
// a seal, write the PNG, exit. Wall time, since the work happens in the
// child; every run is one process, and the median of the runs is the figure
// to read.
//
// The program is found next to this benchmark in the build tree
// (tools/kelvarion), or at $KELVARION_TOOL. Set $KELVARION_BASELINE_TOOL to
// an earlier build of the command (say, main's) to time it side by side in
// the same run: the Baseline benchmarks then run that program with the same
// arguments (its `render --preset company` drew the sample texts), and the
// render benchmarks report the size of the PNG they wrote. Interleave the
// two programs' runs, so that a machine busy with other work slows both
// alike:
//
//     KELVARION_BASELINE_TOOL=/tmp/main/build/tools/kelvarion
//         build-release/kelvarion_bench --benchmark_filter=Process
//         --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path toolPath() {
    if (const char* path = std::getenv("KELVARION_TOOL"); path != nullptr && *path != '\0') return path;
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path() / "tools" / "kelvarion";
}

fs::path baselinePath() {
    const char* path = std::getenv("KELVARION_BASELINE_TOOL");
    return path != nullptr ? path : "";
}

// Runs the program with `args` in `directory`; its exit status.
int runTool(const fs::path& tool, const std::vector<std::string>& args, const fs::path& directory) {
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A scratch directory for the PNGs, removed at the end.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/kelvarion-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~Scratch() {
        std::error_code error;
        if (!path_.empty()) fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void runProcess(benchmark::State& state, const fs::path& tool, const std::vector<std::string>& args) {
    const Scratch scratch;
    if (tool.empty() || !fs::exists(tool) || scratch.path().empty()) {
        state.SkipWithError("the program is not built (or set KELVARION_TOOL / KELVARION_BASELINE_TOOL)");
        return;
    }
    for (auto _ : state) {
        if (runTool(tool, args, scratch.path()) != 0) {
            state.SkipWithError("the program failed");
            return;
        }
    }
    std::error_code error;
    if (fs::exists(scratch.path() / "seal.png", error)) {
        state.counters["png_bytes"] = static_cast<double>(fs::file_size(scratch.path() / "seal.png", error));
    }
}

const std::vector<std::string> kCompany = {"render", "--preset", "company", "-o", "seal.png"};
// The company preset with its sample name and code: the seal earlier
// versions drew for `--preset company`.
const std::vector<std::string> kCompanySample = {"render", "--preset", "company", "--sample", "-o", "seal.png"};

void BM_RenderCompanyPresetProcess(benchmark::State& state) { runProcess(state, toolPath(), kCompany); }
void BM_RenderCompanyPresetSampleProcess(benchmark::State& state) {
    runProcess(state, toolPath(), kCompanySample);
}
// An earlier program, whose --preset company drew the sample texts.
void BM_BaselineRenderCompanyPresetProcess(benchmark::State& state) {
    runProcess(state, baselinePath(), kCompany);
}

// Starting and stopping alone: what every command pays before its work.
const std::vector<std::string> kHelp = {"--help"};
void BM_HelpProcess(benchmark::State& state) { runProcess(state, toolPath(), kHelp); }
void BM_BaselineHelpProcess(benchmark::State& state) { runProcess(state, baselinePath(), kHelp); }

// A hundred different seals, one process each, from one shell script as a
// user's loop would render them: the script is written once, and each
// iteration runs it whole.
void hundredSeals(benchmark::State& state, const fs::path& tool) {
    const Scratch scratch;
    if (tool.empty() || !fs::exists(tool) || scratch.path().empty()) {
        state.SkipWithError("the program is not built (or set KELVARION_TOOL / KELVARION_BASELINE_TOOL)");
        return;
    }
    const std::vector<std::string> presets = {"company", "contract", "finance", "invoice",
                                              "foreign-invested", "one-line", "personal-name"};
    const std::vector<std::string> names = {"北京星河科技有限公司", "上海测试贸易有限公司", "广州印章制作中心",
                                            "深圳市南山区创新科技有限公司", "天津港物流集团有限公司"};
    std::string script = "set -e\n";
    for (int i = 0; i < 100; ++i) {
        const std::string& name = names[i % names.size()];
        const std::string text = name.substr(0, 3 * (4 + i % 8));  // 4 to 11 ideographs
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%02x1010", (i * 2) & 0xFF);
        script += "'" + tool.string() + "' render --preset " + presets[i % presets.size()] + " --text1 '" + text +
                  "' --colour '" + colour + "' -o seal-" + std::to_string(i) + ".png\n";
    }
    std::FILE* file = std::fopen((scratch.path() / "hundred.sh").c_str(), "w");
    if (file == nullptr || std::fputs(script.c_str(), file) < 0 || std::fclose(file) != 0) {
        state.SkipWithError("cannot write the script");
        return;
    }
    for (auto _ : state) {
        if (runTool("/bin/sh", {"hundred.sh"}, scratch.path()) != 0) {
            state.SkipWithError("kelvarion render failed");
            return;
        }
    }
}

void BM_HundredSealsProcess(benchmark::State& state) { hundredSeals(state, toolPath()); }
void BM_BaselineHundredSealsProcess(benchmark::State& state) { hundredSeals(state, baselinePath()); }

// One process per iteration, its median over many: a busy machine stretches
// a run now and then, which moves a mean but hardly a median.
#define KELVARION_PROCESS_BENCHMARK(name)                                                                    \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(60)->ReportAggregatesOnly(true)
KELVARION_PROCESS_BENCHMARK(BM_RenderCompanyPresetProcess);
KELVARION_PROCESS_BENCHMARK(BM_RenderCompanyPresetSampleProcess);
KELVARION_PROCESS_BENCHMARK(BM_BaselineRenderCompanyPresetProcess);
KELVARION_PROCESS_BENCHMARK(BM_HelpProcess);
KELVARION_PROCESS_BENCHMARK(BM_BaselineHelpProcess);
BENCHMARK(BM_HundredSealsProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BaselineHundredSealsProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
