/*
 * Turns a seed and an index into a finished sample and writes it to disk. SampleMaker::make draws
 * a seal, has the library check and render it, ages the ink picture and maps the label positions
 * through the same transform that the ageing used; save then writes the PNG and the JSON from
 * labels. Randomness comes from keys derived from the seed, so a sample does not depend on which
 * samples were made before it. The maker holds what its samples share: the drawing context, the
 * printed lines laid under the seals and a pixel buffer. rest and restEntry give the same list of
 * texts, one from a sample in memory and one from its saved labels.
 */
#include "dataset/sample.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "dataset/json_writer.h"
#include "dataset/owners.h"
#include "dataset/seal_places.h"

namespace kelvarion::dataset {
namespace {

using realism::Random;
using realism::RandomKey;

// The parts of an image's key.
enum KeyPart : uint64_t { kSealPart = 1, kAgingPart = 2, kPrintPool = 3 };

// How far beyond its cell a character's ink may reach as drawn: the
// antialiased edge and the emboldening of heavy faces.
constexpr double kGlyphMargin = 1.5;

// Indexed by the shape number, which starts at 1, so entry 0 is a filler. The upper bound in
// shapeName has to grow together with this table.
constexpr const char* kShapeNames[] = {"",          "round",           "triangle",          "diamond",
                                       "rectangle-one-line", "rectangle-two-lines", "rectangle-two-columns",
                                       "rectangle-three-lines"};

const char* shapeName(int32_t shape) {
    return shape >= 1 && shape <= 7 ? kShapeNames[shape] : "unknown";
}

// The mask keeps 24 bits, so the text is at most '#' and six digits, which with the closing zero
// fill the eight bytes exactly.
std::string colourText(uint32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", colour & 0xFFFFFF);
    return text;
}

// Succeeds only when the whole text is the number: "300x" stops at the x and fails, and so does an
// empty text. from_chars skips no spaces and takes no plus sign.
template <typename Number>
bool readNumber(std::string_view text, Number& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

void writePoints(JsonWriter& json, const std::vector<Point>& points, int decimals) {
    json.beginArray();
    for (const Point& p : points) json.beginArray().number(p.x, decimals).number(p.y, decimals).endArray();
    json.endArray();
}

}  // namespace

std::string Settings::set(std::string_view name, std::string_view value) {
    const std::string text(value);
    if (name == "seed") {
        uint64_t parsed = 0;
        if (!readNumber(value, parsed)) return "seed: " + text + "; it is a whole number from 0 to 18446744073709551615";
        seed = parsed;
    } else if (name == "dpi") {
        // Parsed into a local first, so a refused value leaves the old dpi in place.
        uint32_t parsed = 0;
        if (!readNumber(value, parsed) || parsed < 50 || parsed > 1200) {
            return "dpi: " + text + "; it is a whole number from 50 to 1200";
        }
        dpi = parsed;
    } else if (name == "kinds" && value.empty()) {
        // An empty list stands for every kind. Without this case the loop below would look for a
        // kind with an empty name and refuse it.
        kinds.clear();
    } else if (name == "kinds") {
        std::vector<std::string> chosen;
        std::size_t start = 0;
        // With <= a trailing comma is still noticed: "company," leaves start at 8, equal to the
        // size, and the empty name found there is refused. For "company,invoice" the last comma is
        // taken as 15, start becomes 16 and the loop ends.
        while (start <= text.size()) {
            std::size_t comma = text.find(',', start);
            if (comma == std::string::npos) comma = text.size();
            const std::string kind = text.substr(start, comma - start);
            bool known = false;
            for (const SealKind& k : sealKinds()) known = known || kind == k.name;
            if (!known) {
                std::string names;
                for (const SealKind& k : sealKinds()) names += (names.empty() ? "" : ", ") + std::string(k.name);
                return "unknown seal kind '" + kind + "'; the kinds are " + names;
            }
            // Duplicates are kept, and make picks evenly from the list, so a kind named twice is
            // drawn twice as often as one named once.
            chosen.push_back(kind);
            start = comma + 1;
        }
        // Assigned only once every name is known, so a bad list changes nothing.
        kinds = chosen;
    } else if (name == "effects") {
        if (value == "none") {
            strengths = realism::Strengths::none();
        } else if (value == "standard") {
            strengths = realism::Strengths::standard();
        } else {
            return "effects: " + text + "; it is none or standard";
        }
    } else {
        // Any other name is taken for an effect and handed on in the form name=value; the message
        // for an unknown name comes from there.
        return realism::setStrength(strengths, std::string(name) + "=" + text);
    }
    return "";
}

// Pads to six digits without cutting longer numbers: index 41 gives 000042, index 999999 gives
// 1000000.
std::string sampleName(uint64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%06llu", static_cast<unsigned long long>(index + 1));
    return name;
}

// The seed and the strengths are read from the settings passed in, not from the sample, so these
// must be the settings the sample was made with.
std::string Sample::labels(const Settings& settings) const {
    const kelvarion_seal& f = seal.fields;
    const realism::AgingPlan& plan = aged.plan;
    JsonWriter json;
    json.beginObject();
    json.key("image").value("images/" + sampleName(index) + ".png");
    json.key("width").value(aged.image.width).key("height").value(aged.image.height);
    json.key("index").value(index).key("seed").value(settings.seed);
    json.key("kind").value(seal.kind).key("shape").value(shapeName(f.shape));
    json.key("outline");
    writePoints(json, outline, 2);
    json.key("texts").beginArray();
    for (const TextLabel& text : texts) {
        json.beginObject();
        json.key("text").value(text.field);
        json.key("transcription").value(text.transcription);
        json.key("curved").value(text.curved);
        json.key("points");
        writePoints(json, text.polygon, 2);
        json.key("characters").beginArray();
        for (const CharacterLabel& c : text.characters) {
            json.beginObject();
            json.key("text").value(c.text);
            json.key("centre").beginArray().number(c.centre.x, 2).number(c.centre.y, 2).endArray();
            json.key("angle").number(c.degrees, 2);
            json.key("box");
            writePoints(json, std::vector<Point>(c.box.begin(), c.box.end()), 2);
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();

    // What made it: the seal's description, and the realism stage's choices.
    json.key("seal").beginObject();
    json.key("shape").value(shapeName(f.shape));
    json.key("fontFace").value(seal.face);
    json.key("text1").value(seal.text1).key("text2").value(seal.text2).key("text3").value(seal.text3);
    // Walks the library's own table of measurements, so the names written here follow that table.
    // Each entry is read as a double at its byte offset within the struct; memcpy does this
    // without breaking the aliasing rules.
    for (size_t i = 0; i < kelvarion_measurement_count(); ++i) {
        const kelvarion_measurement* m = kelvarion_measurement_at(i);
        double v;
        std::memcpy(&v, reinterpret_cast<const char*>(&f) + m->offset, sizeof v);
        json.key(m->name).number(v, 4);
    }
    json.key("emblem").value(f.emblem == KELVARION_EMBLEM_STAR ? "star" : "none");
    json.key("colour").value(colourText(f.colour));
    json.key("dpi").value(f.dpi);
    json.endObject();

    json.key("aging").beginObject();
    json.key("strengths").beginObject();
    for (const realism::EffectInfo& info : realism::kEffects) json.key(info.name).number(settings.strengths[info.effect], 4);
    json.endObject();
    json.key("magnitudes").beginObject();
    for (const realism::EffectInfo& info : realism::kEffects) {
        json.key(info.name).number(plan.magnitude[static_cast<std::size_t>(info.effect)], 4);
    }
    json.endObject();
    json.key("rotation").number(plan.rotationDegrees, 3);
    json.key("perspective").beginArray().number(plan.tiltAboutX, 3).number(plan.tiltAboutY, 3).endArray();
    json.key("blurSigma").number(plan.blurSigma, 3);
    json.key("secondImpression").beginArray().number(plan.ghostShiftX, 3).number(plan.ghostShiftY, 3)
        .number(plan.ghostDegrees, 3).number(plan.ghostOpacity, 3).endArray();
    // Nine decimals against the two of the points, because an error in a coefficient is multiplied
    // by the coordinate it is applied to.
    json.key("sealToImage").beginArray();
    for (double v : plan.sealToImage.matrix()) json.number(v, 9);
    json.endArray();
    json.endObject();
    json.endObject();
    return json.take();
}

// Keep the keys, their order and the two decimals in step with labels and restEntry, or the two
// ways to a ReST entry will differ.
std::string Sample::rest() const {
    // The polygons as the plain labels give them (restEntry reads them back).
    JsonWriter json;
    json.beginArray();
    for (const TextLabel& text : texts) {
        json.beginObject().key("points");
        writePoints(json, text.polygon, 2);
        json.key("transcription").value(text.transcription).endObject();
    }
    json.endArray();
    return json.take();
}

std::string restEntry(std::string_view labels) {
    // The last argument turns parse exceptions off: malformed text gives a discarded value, which
    // is no object and so ends in the invalid_argument below.
    const nlohmann::json parsed = nlohmann::json::parse(labels.begin(), labels.end(), nullptr, false);
    if (!parsed.is_object() || !parsed.contains("texts") || !parsed["texts"].is_array()) {
        throw std::invalid_argument("not the labels of a data set's image");
    }
    JsonWriter json;
    json.beginArray();
    for (const nlohmann::json& text : parsed["texts"]) {
        if (!text.is_object() || !text.contains("points") || !text.contains("transcription") ||
            !text["points"].is_array() || !text["transcription"].is_string()) {
            throw std::invalid_argument("a text of the labels without its points or transcription");
        }
        // The points are copied as parsed, checked only for being an array, while the
        // transcription goes through the writer again to be escaped.
        json.beginObject().key("points").raw(text["points"].dump());
        json.key("transcription").value(text["transcription"].get<std::string>()).endObject();
    }
    json.endArray();
    return json.take();
}

SampleMaker::SampleMaker(Settings settings) : settings_(std::move(settings)) {
    if (kelvarion_context_create(&context_) != KELVARION_OK) {
        throw std::runtime_error("cannot make a drawing context for the data set");
    }
    // Comes after the context is made, because the lines are rendered with it.
    makePrintedLines();
}

SampleMaker::~SampleMaker() { kelvarion_context_free(context_); }

void SampleMaker::makePrintedLines() {
    // Lines of the documents under the seals: the same for every sample of
    // a seed, made once per maker.
    const WordLists& words = builtInWords();
    // Keyed by the seed and not by a sample's index, so makers with equal settings on different
    // threads build the same pool.
    Random random(RandomKey::of(settings_.seed).derive(kPrintPool));
    for (int i = 0; i < 12; ++i) {
        // Words are added until the line has at least 48 characters, counted as characters and not
        // as bytes; the last word may carry it past that.
        std::string line;
        while (characterCount(line) < 48) line += pick(random, words.printed);
        const double height = random.range(3.2, 4.2);
        const double width = height * random.range(0.9, 1.0);
        kelvarion_seal seal;
        kelvarion_seal_init(&seal);
        seal.shape = KELVARION_SHAPE_RECTANGLE_ONE_LINE;
        seal.face = random.chance(0.8) ? "宋体" : "黑体";
        // Borrows the string's buffer, so the line must stay alive and unchanged until the render
        // is done.
        seal.text1 = line.c_str();
        seal.width = textWidth(line, width) + 2.0;
        seal.height = height + 1.0;
        seal.text1CharWidth = width;
        seal.text1CharHeight = height;
        seal.colour = 0;
        seal.dpi = settings_.dpi;
        kelvarion_image* image = nullptr;
        // A line that cannot be rendered is skipped, so the pool may hold fewer than twelve. Its
        // random draws are already taken by then, which leaves the following lines as they would
        // have been.
        if (kelvarion_render(context_, &seal, KELVARION_FORMAT_INK, &image) != KELVARION_OK) continue;
        realism::Plane plane(static_cast<int>(image->width), static_cast<int>(image->height));
        for (uint32_t y = 0; y < image->height; ++y) {
            for (uint32_t x = 0; x < image->width; ++x) {
                // Rows are stride bytes apart, which need not equal the width. Ink of 0 to 255
                // becomes 0.0 to 1.0.
                plane.at(static_cast<int>(x), static_cast<int>(y)) = image->pixels[y * image->stride + x] / 255.0f;
            }
        }
        kelvarion_image_free(image);
        print_.lines.push_back(std::move(plane));
    }
}

// Any finding at all makes a seal unreadable. A check that could not run is a different matter and
// throws, so make does not mistake it for a poor layout.
bool SampleMaker::readable(const kelvarion_seal& seal) {
    kelvarion_findings* findings = nullptr;
    if (kelvarion_seal_check(context_, &seal, &findings) != KELVARION_OK) {
        throw std::runtime_error(kelvarion_context_message(context_));
    }
    const bool clean = findings->count == 0;
    kelvarion_findings_free(findings);
    return clean;
}

Sample SampleMaker::make(uint64_t index) {
    // Both stages derive from this key. The seal part also takes the attempt number, but the
    // ageing part does not, so the ageing key stays the same however many seals were refused
    // first.
    const RandomKey key = RandomKey::of(settings_.seed).derive(index);
    const WordLists& words = builtInWords();
    std::string failure;
    // A seal whose characters no installed font has is drawn again, from a
    // key of its own: the same on every machine with the same fonts.
    for (uint64_t attempt = 0; attempt < 8; ++attempt) {
        Random random(key.derive(kSealPart).derive(attempt));
        // The bound is at least 1, so an empty list of kinds does not ask for a number below 0. An
        // empty kind then makes drawSeal choose by weight.
        const uint32_t which = random.below(static_cast<uint32_t>(std::max<std::size_t>(1, settings_.kinds.size())));
        const std::string kind = settings_.kinds.empty() ? "" : settings_.kinds[which];
        Sample sample;
        sample.index = index;
        sample.seal = drawSeal(random, words, kind, settings_.dpi, context_);
        // A seal the library's layout check finds fault with (characters
        // that touch, texts over the border or each other) is drawn again.
        if (!readable(sample.seal.description())) {
            failure = "no readable seal of kind " + sample.seal.kind;
            continue;
        }
        // Holds pointers into the strings of sample.seal, which must not change or move while the
        // description is in use.
        const kelvarion_seal description = sample.seal.description();
        kelvarion_image* ink = nullptr;
        const kelvarion_status status = kelvarion_render(context_, &description, KELVARION_FORMAT_INK, &ink);
        if (status == KELVARION_ERROR_FONT_NOT_FOUND) {
            failure = kelvarion_context_message(context_);
            continue;
        }
        // Only a missing font is worth another seal; other failures end the sample at once with
        // the library's message.
        if (status != KELVARION_OK) throw std::runtime_error(kelvarion_context_message(context_));
        // Places are worked out on the seal as described, before ageing. They match the finished
        // image only after sealToImage is applied below.
        const SealPlaces places = placesOf(context_, description);
        const realism::InkPicture picture{static_cast<int>(ink->width), static_cast<int>(ink->height), ink->pixels,
                                          ink->stride};
        // The scale is pixels per millimetre: 300 dpi gives 300 / 25.4, about 11.8. The picture
        // borrows the ink's pixels, so the ink is freed only afterwards.
        sample.aged = realism::age(picture, description.colour, settings_.dpi / 25.4, settings_.strengths,
                                   key.derive(kAgingPart), &print_);
        kelvarion_image_free(ink);
        // The characters get a margin for the spread of the ink and the drawn edge; the outline is
        // mapped as it is.
        sample.texts = labelTexts(places, sample.aged.plan.spread + kGlyphMargin, sample.aged.plan.sealToImage);
        sample.outline = sample.aged.plan.sealToImage.map(places.outline);
        return sample;
    }
    // Reached after eight refused attempts; the message tells of the last one.
    throw std::runtime_error("sample " + std::to_string(index) + ": " + failure);
}

void SampleMaker::save(const Sample& sample, const std::filesystem::path& directory) {
    const std::string name = sampleName(sample.index);
    // The result is not looked at here: a directory that could not be made shows up when the file
    // inside it cannot be written.
    std::error_code error;
    std::filesystem::create_directories(directory / "images", error);
    std::filesystem::create_directories(directory / "labels", error);
    // The image as opaque RGBA, which the library writes as a PNG (in a
    // buffer kept from one sample to the next).
    const realism::RgbImage& rgb = sample.aged.image;
    std::vector<uint8_t>& rgba = rgba_;
    // The cast comes before the multiplication, so the product is computed as size_t and not as
    // int.
    rgba.resize(static_cast<std::size_t>(rgb.width) * rgb.height * 4);
    for (std::size_t i = 0, n = static_cast<std::size_t>(rgb.width) * rgb.height; i < n; ++i) {
        // Three bytes in, four out: pixel 2 is read from bytes 6 to 8 and written to bytes 8 to
        // 10, with its alpha in byte 11.
        std::memcpy(&rgba[4 * i], &rgb.pixels[3 * i], 3);
        rgba[4 * i + 3] = 255;
    }
    kelvarion_image image{};
    image.width = static_cast<uint32_t>(rgb.width);
    image.height = static_cast<uint32_t>(rgb.height);
    image.stride = image.width * 4;
    image.format = KELVARION_FORMAT_RGBA;
    image.colour = sample.seal.fields.colour;
    image.dpi = settings_.dpi;
    // Points into the maker's own buffer, so this image is never passed to kelvarion_image_free.
    image.pixels = rgba.data();
    const std::string imagePath = (directory / "images" / (name + ".png")).string();
    // The image goes first. If it fails, the throw leaves this sample's labels unwritten, which
    // keeps the labels file a sign of a finished pair.
    if (kelvarion_image_save(context_, &image, imagePath.c_str(), KELVARION_FILE_PNG) != KELVARION_OK) {
        throw std::runtime_error(kelvarion_context_message(context_));
    }
    // Put in place as the library writes every file: whole or not at all.
    const std::string labels = sample.labels(settings_);
    const std::string labelsPath = (directory / "labels" / (name + ".json")).string();
    if (kelvarion_file_write(context_, labelsPath.c_str(), reinterpret_cast<const uint8_t*>(labels.data()),
                             labels.size(), 0, nullptr) != KELVARION_OK) {
        throw std::runtime_error(kelvarion_context_message(context_));
    }
}

}  // namespace kelvarion::dataset
