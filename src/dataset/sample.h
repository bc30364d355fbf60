// One sample of a data set: a seal drawn by the generators, rendered by the
// library, aged by the realism stage, with its labels. Sample n of a seed is
// the same bytes whoever makes it, on any thread, in any order.
//
//     SampleMaker maker(settings);          // one per thread
//     Sample sample = maker.make(41);
//     maker.save(sample, "out");            // out/images/000042.png, out/labels/000042.json
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/labels.h"
#include "dataset/seal_kinds.h"
#include "kelvarion_seal.h"
#include "realism/aging.h"
#include "realism/effects.h"

namespace kelvarion::dataset {

// What a data set is made with.
struct Settings {
    uint64_t seed = 0;
    uint32_t dpi = 300;
    realism::Strengths strengths = realism::Strengths::standard();
    std::vector<std::string> kinds;  // none: every kind, by its weight

    // Sets "seed", "dpi", "kinds" (comma-separated kind names), "effects"
    // ("none" or "standard": every strength) or an effect's strength by
    // its name; returns "" or what is wrong.
    std::string set(std::string_view name, std::string_view value);
};

struct Sample {
    uint64_t index = 0;
    DrawnSeal seal;
    realism::AgedImage aged;
    std::vector<TextLabel> texts;
    std::vector<Point> outline;  // on the image

    // The plain labels of the image, one JSON object.
    std::string labels(const Settings& settings) const;
    // The image's entry of the ReST form: a list of {"points", "transcription"}.
    std::string rest() const;
};

// The ReST entry of an image from its plain labels; std::invalid_argument
// for text that is none.
std::string restEntry(std::string_view labels);

// The file name of sample `index` without its extension: "000001" for 0.
std::string sampleName(uint64_t index);

class SampleMaker {
  public:
    // Throws std::runtime_error when no drawing context can be made.
    explicit SampleMaker(Settings settings);
    ~SampleMaker();
    SampleMaker(const SampleMaker&) = delete;
    SampleMaker& operator=(const SampleMaker&) = delete;

    const Settings& settings() const { return settings_; }

    // Throws std::runtime_error with the library's message when a seal
    // cannot be drawn.
    Sample make(uint64_t index);

    // Writes images/NAME.png, then labels/NAME.json, each replacing what was
    // there at once (a sample whose labels exist is whole). Throws
    // std::runtime_error when a file cannot be written.
    void save(const Sample& sample, const std::filesystem::path& directory);

  private:
    void makePrintedLines();
    bool readable(const kelvarion_seal& seal);
    Settings settings_;
    kelvarion_context* context_ = nullptr;
    realism::PrintedLines print_;
    std::vector<uint8_t> rgba_;
};

}  // namespace kelvarion::dataset
