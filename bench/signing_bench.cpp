// Signing and verifying PDFs with the kelvarion command, as whole processes
// (one per run; read the medians): one page of a 200-page PDF with object
// streams stamped, the same page stamped and signed with a PKCS#12 key
// (compare the two), and `kelvarion verify` of a document with three
// signatures. The keys come from the tests' throwaway PKI, made once in a
// scratch directory; the program is the build tree's tools/kelvarion or
// $KELVARION_TOOL.
//
//     build-release/kelvarion_bench --benchmark_filter='Sign|Verify|StampOnePage'
#include <benchmark/benchmark.h>

#include <memory>

#include "support/test_pdfs.h"
#include "support/test_pki.h"

namespace {

namespace fs = std::filesystem;

fs::path tool() {
    if (const char* path = std::getenv("KELVARION_TOOL"); path != nullptr && *path != '\0') return path;
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path() / "tools" / "kelvarion";
}

// The PKI, the 200-page document and a three-party one, made on first use.
struct Documents {
    kelvarion::test::TestPki pki;
    fs::path pages200, threeParties;
    bool ready = false;

    Documents() {
        if (!pki.made) return;
        pages200 = pki.directory / "pages200.pdf";
        kelvarion::test::makeTestPdf(pages200, {.pages = 200, .objectStreams = true});
        fs::path current = pki.directory / "three0.pdf";
        kelvarion::test::makeTestPdf(current, {.pages = 3});
        const char* signers[] = {"rsa", "ec", "rsa"};
        for (int i = 0; i < 3; ++i) {
            const fs::path next = pki.directory / ("three" + std::to_string(i + 1) + ".pdf");
            if (run(sign(current, next, signers[i], 40 + 60 * i)) != 0) return;
            current = next;
        }
        threeParties = current;
        ready = true;
    }
    std::vector<std::string> stamp(const fs::path& input, const fs::path& output, double x) const {
        return {"stamp", input.string(), "--preset", "company", "--sample", "--pages", "100", "--x", std::to_string(x),
                "--y", "50", "-o", output.string()};
    }
    std::vector<std::string> sign(const fs::path& input, const fs::path& output, const std::string& signer, double x) const {
        std::vector<std::string> arguments = stamp(input, output, x);
        arguments[6] = "1";
        arguments.insert(arguments.end(), {std::string("--certificate"), pki.path(signer + ".p12"),
                                           std::string("--password-file"), pki.path("password.txt")});
        return arguments;
    }
    static int run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), tool().string());
        return kelvarion::test::runCommand(arguments).exitCode;
    }
};

Documents& documents() {
    static const std::unique_ptr<Documents> made = std::make_unique<Documents>();
    return *made;
}

template <typename Arguments>
void timeProcess(benchmark::State& state, Arguments arguments) {
    Documents& d = documents();
    if (!d.ready) {
        state.SkipWithError("the PKI or the documents could not be made (is the command built?)");
        return;
    }
    const std::vector<std::string> args = arguments(d);
    for (auto _ : state) {
        if (Documents::run(args) != 0) {
            state.SkipWithError("the command failed");
            return;
        }
    }
}

void BM_StampOnePageOf200Process(benchmark::State& state) {
    timeProcess(state, [](Documents& d) { return d.stamp(d.pages200, d.pki.directory / "stamped.pdf", 50); });
}

void BM_SignOnePageOf200WithPkcs12Process(benchmark::State& state) {
    timeProcess(state, [](Documents& d) {
        std::vector<std::string> a = d.sign(d.pages200, d.pki.directory / "signed.pdf", "rsa", 50);
        a[6] = "100";  // the same page as the stamp
        return a;
    });
}

void BM_VerifyThreeSignaturesProcess(benchmark::State& state) {
    timeProcess(state, [](Documents& d) {
        return std::vector<std::string>{"verify", d.threeParties.string(), "--trust", d.pki.path("root.pem")};
    });
}

#define KELVARION_SIGNING_BENCHMARK(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true)
KELVARION_SIGNING_BENCHMARK(BM_StampOnePageOf200Process);
KELVARION_SIGNING_BENCHMARK(BM_SignOnePageOf200WithPkcs12Process);
KELVARION_SIGNING_BENCHMARK(BM_VerifyThreeSignaturesProcess);

}  // namespace
