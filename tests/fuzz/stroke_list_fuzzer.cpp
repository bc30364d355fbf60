// The command's stroke lists (`kelvarion sign strokes.json`): any text read
// as the strokes file and, when the signature is small enough, drawn and
// written as a PNG file exactly as the command does.
//
// The list is read by functions private to the sign command's source, so
// that source is compiled into this target.
//
// Checked beyond "no crash": bad input is reported as bad input
// (UsageError) and nothing else; drawing and writing an accepted list fails
// only as a failed operation (OperationError).
#include "commands/sign.cpp"

#include "fuzz_support.h"

// The command's warnings (an output with several names) go to its standard
// error; the target writes to a file of one name.
void kelvarion::cli::warn(const std::string&) {}

namespace {

constexpr int64_t kMaxDrawnPixels = 400'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelvarion;
    using namespace kelvarion::cli;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Signature signature;
    try {
        signature = parseSignature(parseJson(text, "strokes.json"), "strokes.json");
    } catch (const UsageError&) {
        return 0;
    }
    // Without a size in the file the command needs --width and --height.
    SignOptions options;
    options.strokesFile = (fuzz::scratchDirectory() / "strokes.json").string();
    options.output = (fuzz::scratchDirectory() / "signature.png").string();
    if (signature.width == 0) options.overrides.width = "120";
    if (signature.height == 0) options.overrides.height = "80";
    const int64_t width = signature.width == 0 ? 120 : signature.width;
    const int64_t height = signature.height == 0 ? 80 : signature.height;
    if (width * height > kMaxDrawnPixels) return 0;
    fuzz::writeWholeFile(options.strokesFile, data, size);
    try {
        sign(options);
    } catch (const OperationError&) {
    }
    return 0;
}
