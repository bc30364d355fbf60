// The kelvarion command as a whole process: start, load the library, draw
// the company preset, write the PNG, exit. Wall time, since the work happens
// in the child.
//
// The program is found next to this benchmark in the build tree
// (tools/kelvarion), or at $KELVARION_TOOL.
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

void BM_RenderCompanyPresetProcess(benchmark::State& state) {
    const fs::path tool = toolPath();
    char pattern[] = "/tmp/kelvarion-bench-XXXXXX";
    if (!fs::exists(tool) || mkdtemp(pattern) == nullptr) {
        state.SkipWithError("the kelvarion command is not built (or set KELVARION_TOOL)");
        return;
    }
    const fs::path directory = pattern;
    const std::vector<std::string> args = {"render", "--preset", "company", "-o", "seal.png"};
    for (auto _ : state) {
        if (runTool(tool, args, directory) != 0) {
            state.SkipWithError("kelvarion render failed");
            break;
        }
    }
    fs::remove_all(directory);
}
BENCHMARK(BM_RenderCompanyPresetProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(5);

}  // namespace
