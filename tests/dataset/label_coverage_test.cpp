// Every label polygon holds its text's ink and no other text's: on seeded
// seals of every kind, aged and not, each text is drawn alone, aged with
// the sample's own plan, and its ink pixels (a quarter of full ink or
// more) counted inside its own polygon and inside the others'. The labels
// are those of the seal's impression; a second impression (a double
// stamping) is the seal again beside it, its map in the labels' aging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dataset/labels.h"
#include "dataset/sample.h"
#include "dataset/seal_kinds.h"
#include "kelvarion_seal.h"
#include "realism/aging.h"

namespace kelvarion::dataset {
namespace {

struct Levels {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

Levels render(kelvarion_context* context, const kelvarion_seal& seal) {
    kelvarion_image* image = nullptr;
    EXPECT_EQ(kelvarion_render(context, &seal, KELVARION_FORMAT_INK, &image), KELVARION_OK)
        << kelvarion_context_message(context);
    Levels levels;
    if (image == nullptr) return levels;
    levels.width = static_cast<int>(image->width);
    levels.height = static_cast<int>(image->height);
    for (uint32_t y = 0; y < image->height; ++y) {
        levels.pixels.insert(levels.pixels.end(), image->pixels + y * image->stride,
                             image->pixels + y * image->stride + image->width);
    }
    kelvarion_image_free(image);
    return levels;
}

struct Coverage {
    std::size_t ink = 0, inside = 0, inOthers = 0;
};

constexpr int kSamplesPerKind = 8;

// A description's text of a label's field (1 to 3, 4 the sequence number).
const char*& textOf(kelvarion_seal& seal, int field) {
    switch (field) {
        case 1: return seal.text1;
        case 2: return seal.text2;
        case 3: return seal.text3;
        default: return seal.sequence;
    }
}

TEST(LabelCoverage, PolygonsHoldTheirTextsInkAndNoOthers) {
    kelvarion_context* context = nullptr;
    ASSERT_EQ(kelvarion_context_create(&context), KELVARION_OK);
    std::size_t seals = 0, texts = 0;
    double worst = 1.0;
    std::string worstCase;
    for (const SealKind& kind : sealKinds()) {
        // Plain, aged as standard, and every effect at full strength.
        for (const int aging : {0, 1, 2}) {
            Settings settings;
            settings.seed = 20261226 + static_cast<uint64_t>(aging);
            settings.kinds = {kind.name};
            if (aging == 0) settings.strengths = realism::Strengths::none();
            if (aging == 2) {
                for (const realism::EffectInfo& info : realism::kEffects) settings.strengths.set(info.effect, 1.0);
            }
            SampleMaker maker(settings);
            for (uint64_t index = 0; index < kSamplesPerKind; ++index) {
                const Sample sample = maker.make(index);
                ++seals;
                const kelvarion_seal seal = sample.seal.description();
                kelvarion_seal frame = seal;
                frame.text1 = frame.text2 = frame.text3 = "";
                frame.sequence = nullptr;
                const Levels bare = render(context, frame);
                for (std::size_t t = 0; t < sample.texts.size(); ++t) {
                    const TextLabel& label = sample.texts[t];
                    kelvarion_seal alone = frame;
                    textOf(alone, label.field) = textOf(const_cast<kelvarion_seal&>(seal), label.field);
                    Levels ink = render(context, alone);
                    ASSERT_EQ(ink.pixels.size(), bare.pixels.size());
                    // The text's own ink: what it adds to the bare seal.
                    for (std::size_t i = 0; i < ink.pixels.size(); ++i) {
                        ink.pixels[i] = static_cast<uint8_t>(std::max(0, ink.pixels[i] - bare.pixels[i]));
                    }
                    const realism::InkPicture picture{ink.width, ink.height, ink.pixels.data(),
                                                      static_cast<std::size_t>(ink.width)};
                    const realism::Plane opacity = realism::inkOpacity(picture, sample.aged.plan, false);
                    Coverage coverage;
                    for (int y = 0; y < opacity.height; ++y) {
                        for (int x = 0; x < opacity.width; ++x) {
                            if (opacity.at(x, y) < 0.25f) continue;
                            const Point centre{x + 0.5, y + 0.5};
                            ++coverage.ink;
                            coverage.inside += contains(label.polygon, centre);
                            for (std::size_t u = 0; u < sample.texts.size(); ++u) {
                                if (u != t && contains(sample.texts[u].polygon, centre)) ++coverage.inOthers;
                            }
                        }
                    }
                    if (coverage.ink == 0) continue;
                    ++texts;
                    const double share = static_cast<double>(coverage.inside) / static_cast<double>(coverage.ink);
                    char where[200];
                    std::snprintf(where, sizeof where, "%s, %s, sample %llu, text%d \"%s\": %.4f inside, %zu in others",
                                  kind.name, aging == 0 ? "plain" : aging == 1 ? "aged" : "fully aged", static_cast<unsigned long long>(index),
                                  label.field, label.transcription.c_str(), share, coverage.inOthers);
                    if (share < worst) worst = share, worstCase = where;
                    EXPECT_GE(share, 0.99) << where;
                    EXPECT_EQ(coverage.inOthers, 0u) << where;
                }
            }
        }
    }
    kelvarion_context_free(context);
    EXPECT_GE(seals, 200u);
    std::printf("%zu seals, %zu texts; the lowest share inside: %s\n", seals, texts, worstCase.c_str());
}

}  // namespace
}  // namespace kelvarion::dataset
