#include "api/check.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>

#include "api/failure.h"
#include "api/fonts.h"
#include "api/render.h"
#include "api/utf8.h"
#include "parameters/convert_text.h"
#include "seal/layout.h"
#include "store/platform_file.h"


namespace kelvarion::api {

namespace {

constexpr std::size_t kMaxRuleBytes = std::size_t{1} << 20;

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string builtinNames() {
    std::string names;
    for (const conformance::BuiltinRule& rule : conformance::builtinRules()) {
        if (!names.empty()) names += ", ";
        names += rule.name;
    }
    return names;
}

// A rule's name is a file name without its extension: letters, digits and
// - _ . (not first), so that it never reaches outside its directory.
bool isRuleName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.size() > 200) return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (!plain) return false;
    }
    return true;
}

// The text of a rule file; nullopt when there is no file there (and it
// need not exist). Read through the store's files: only a regular file is
// opened, so a FIFO or a device at the path never blocks the call.
std::optional<std::string> readRuleFile(const std::string& path, bool mustExist) {
    store::File::Failure failure = store::File::Failure::None;
    const store::File file = store::File::openExisting(path.c_str(), false, &failure);
    if (!file) {
        if (failure == store::File::Failure::Missing && !mustExist) return std::nullopt;
        const char* why = failure == store::File::Failure::Missing      ? "there is no such file"
                          : failure == store::File::Failure::NotRegular ? "it is not a regular file"
                                                                          : "it cannot be opened";
        fail(KELVARION_ERROR_IO, "rule: cannot read " + quoted(path) + ": " + why);
    }
    const int64_t size = file.size();
    if (size < 0) fail(KELVARION_ERROR_IO, "rule: cannot read " + quoted(path));
    if (static_cast<uint64_t>(size) > kMaxRuleBytes) {
        fail(KELVARION_ERROR_IO, "rule: " + quoted(path) + " is larger than 1 MiB");
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    if (file.readAt(text.data(), text.size(), 0) != size) fail(KELVARION_ERROR_IO, "rule: cannot read " + quoted(path));
    return text;
}

// Directories in a list with ':' between them, each with `suffix`;
// relative ones are left out where `absolute` is asked (XDG's rule).
void addDirectories(std::vector<std::string>& directories, std::string_view list, const char* suffix,
                    bool absolute) {
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view directory = list.substr(0, colon);
        if (!directory.empty() && (!absolute || directory.front() == '/')) {
            directories.push_back(std::string(directory) + suffix);
        }
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
}

// The directories a rule of the user's own may lie in, first first: these
// come before the built-in rules.
std::vector<std::string> userRuleDirectories() {
    std::vector<std::string> directories;
    if (const char* path = std::getenv("KELVARION_RULE_PATH"); path != nullptr) {
        addDirectories(directories, path, "", false);
    }
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        directories.push_back(std::string(xdg) + "/kelvarion/rules");
    } else if (home != nullptr && home[0] == '/') {
        directories.push_back(std::string(home) + "/.local/share/kelvarion/rules");
    }
    return directories;
}

// The system's data directories, where an administrator adds rules for
// every user (a province's). They come after the built-in rules, whose
// installed copies lie there too and may be older than the library.
std::vector<std::string> systemRuleDirectories() {
    std::vector<std::string> directories;
#ifndef _WIN32
    const char* system = std::getenv("XDG_DATA_DIRS");
    addDirectories(directories, system != nullptr && system[0] != '\0' ? system : "/usr/local/share:/usr/share",
                   "/kelvarion/rules", true);
#endif
    return directories;
}

// Strings and arrays of a report, kept beside it in one allocation's owner.
struct ReportBlock {
    kelvarion_rule_report report{};
    std::deque<std::string> strings;
    std::vector<kelvarion_rule_line> findings;
    std::vector<kelvarion_measured_text> texts;
    std::deque<std::vector<kelvarion_measured_character>> characters;

    const char* keep(std::string text) { return strings.emplace_back(std::move(text)).c_str(); }
};

void addText(ReportBlock& block, const conformance::FoundText& found, int32_t place, uint32_t line) {
    std::vector<kelvarion_measured_character>& characters = block.characters.emplace_back();
    for (const conformance::FoundCharacter& c : found.characters) {
        characters.push_back({c.position, c.height, c.width, c.top});
    }
    block.texts.push_back({place, line, found.height, found.width, found.length, found.arcSpan, found.gap, found.top,
                           characters.size(), characters.data()});
}

kelvarion_rule_report* makeReport(const conformance::Report& report, const conformance::SealFindings& found) {
    auto block = std::make_unique<ReportBlock>();
    kelvarion_rule_report& r = block->report;
    r.rule = block->keep(report.rule);
    r.title = block->keep(report.title);
    r.source = block->keep(report.source);
    r.passed = report.passed() ? 1 : 0;
    for (const conformance::Finding& f : report.findings) {
        kelvarion_rule_line out{};
        out.element = block->keep(f.element);
        out.quantity = block->keep(f.quantity);
        out.clause = block->keep(f.clause);
        out.required = block->keep(f.required);
        out.has_measured = f.measured ? 1 : 0;
        out.measured = f.measured.value_or(0);
        out.unit = block->keep(f.unit);
        out.verdict = static_cast<int32_t>(f.verdict);
        out.note = block->keep(f.note);
        block->findings.push_back(out);
    }
    r.line_count = block->findings.size();
    r.lines = block->findings.data();
    r.width = found.width;
    r.height = found.height;
    r.border_width = found.borderWidth;
    r.inner_border = found.innerBorder ? 1 : 0;
    r.inner_border_gap = found.innerBorderGap;
    r.inner_border_width = found.innerBorderWidth;
    r.emblem = found.emblem ? 1 : 0;
    r.emblem_size = found.emblem ? found.emblem->size : 0;
    r.bars = found.bars;
    if (found.upperArc) addText(*block, *found.upperArc, KELVARION_PLACE_UPPER_ARC, 0);
    if (found.lowerArc) addText(*block, *found.lowerArc, KELVARION_PLACE_LOWER_ARC, 0);
    for (std::size_t i = 0; i < found.lines.size(); ++i) {
        addText(*block, found.lines[i], KELVARION_PLACE_LINE, static_cast<uint32_t>(i + 1));
    }
    r.text_count = block->texts.size();
    r.texts = block->texts.data();
    static_assert(offsetof(ReportBlock, report) == 0, "the report is the block's start");
    return &block.release()->report;
}

// Whether a face name asks for a FangSong face.
bool isFangSong(std::string_view face) {
    return face.find("仿宋") != std::string_view::npos || face.find("FangSong") != std::string_view::npos ||
           face.find("fangsong") != std::string_view::npos || face.find("Fangsong") != std::string_view::npos;
}

// The face each part of a rule was drawn with: the part is found among the
// round seal's texts by its place (the upper arc is text1, the lower arc a
// text3 on the arc, the lines the straight texts from the top).
conformance::FaceLookup facesOf(const SealRequest& request) {
    return [&request](const conformance::RuleElement& element) -> std::optional<conformance::DrawnFace> {
        if (request.shape != KELVARION_SHAPE_ROUND) return std::nullopt;
        using parameters::TextSlot;
        const parameters::SealParameters& b = request.block;
        const auto has = [&](const char16_t* text) { return text[0] != u'\0'; };
        std::vector<TextSlot> lines;
        if (has(b.text2)) lines.push_back(TextSlot::Text2);
        if (has(b.text3) && b.text3ArcAngle == 0.0) lines.push_back(TextSlot::Text3);
        if (!request.extension.sequence.empty()) lines.push_back(TextSlot::Sequence);
        std::optional<TextSlot> slot;
        switch (element.place) {
            case conformance::PlaceKind::UpperArc: slot = TextSlot::Text1; break;
            case conformance::PlaceKind::LowerArc:
                if (b.text3ArcAngle != 0.0) slot = TextSlot::Text3;
                break;
            case conformance::PlaceKind::Line:
                if (element.line <= lines.size()) slot = lines[element.line - 1];
                break;
            default: break;
        }
        if (!slot) return std::nullopt;
        std::u16string face = request.extension.style(*slot).face;
        if (face.empty()) face = parameters::fieldText(b.fontFace, parameters::kFaceCapacity);
        conformance::DrawnFace drawn;
        drawn.requested = face.empty() ? "宋体" : utf16ToUtf8(face);
        // On Windows GDI picks the font, and the report cannot name it.
        std::vector<FontFace> resolved;
        try {
            resolved = resolveFaces({drawn.requested}, false);
        } catch (const Failure&) {
            return std::nullopt;
        }
        if (resolved.empty() || resolved[0].family.empty()) return std::nullopt;
        drawn.family = resolved[0].family;
        drawn.substituted = resolved[0].replaced;
        if (!drawn.substituted && drawn.requested != element.face) {
            // Resolving worked above, so it does for the rule's face too.
            const std::vector<FontFace> ruled = resolveFaces({element.face}, false);
            drawn.sameAsRule = !ruled.empty() && !ruled[0].replaced && ruled[0].family == drawn.family;
        }
        if (drawn.substituted && isFangSong(drawn.requested)) {
            // Debian packages no complete free FangSong face: fonts-cwtex-fs
            // covers 2,552 of the 3,755 commonest characters.
            drawn.family += " (no complete free FangSong face is packaged for Debian; a FangSong font file of "
                            "your own can be registered)";
        }
        return drawn;
    };
}

}  // namespace

conformance::Rule parseRuleText(std::string_view text, const std::string& origin) {
    try {
        return conformance::parseRule(text);
    } catch (const conformance::RuleError& error) {
        const std::string where = error.line() == 0 ? origin : origin + ":" + std::to_string(error.line());
        badArgument("rule", where + ": " + error.what());
    }
}

conformance::Rule loadRule(std::string_view name) {
    const bool path = name.find('/') != std::string_view::npos || name.ends_with(".rule");
    if (path) {
        const std::string file(name);
        return parseRuleText(*readRuleFile(file, true), file);
    }
    if (!isRuleName(name)) {
        badArgument("rule", quoted(isUtf8(std::string(name).c_str()) ? name : "?") +
                                " is no rule's name (letters, digits, - _ and .) and no path to a .rule file");
    }
    const auto fromDirectories = [name](const std::vector<std::string>& directories) {
        std::optional<conformance::Rule> rule;
        for (const std::string& directory : directories) {
            const std::string file = directory + "/" + std::string(name) + ".rule";
            if (std::optional<std::string> text = readRuleFile(file, false)) {
                rule = parseRuleText(*text, file);
                break;
            }
        }
        return rule;
    };
    if (std::optional<conformance::Rule> rule = fromDirectories(userRuleDirectories())) return std::move(*rule);
    if (const conformance::BuiltinRule* builtin = conformance::findBuiltinRule(name)) {
        return parseRuleText(builtin->text, std::string(builtin->name) + ".rule");
    }
    if (std::optional<conformance::Rule> rule = fromDirectories(systemRuleDirectories())) return std::move(*rule);
    fail(KELVARION_ERROR_NOT_FOUND, "rule: no rule named " + quoted(name) + " (the built-in rules are " +
                                        builtinNames() + "; a rule of your own lies in a directory of "
                                        "$KELVARION_RULE_PATH, in $XDG_DATA_HOME/kelvarion/rules or in "
                                        "kelvarion/rules of a directory of $XDG_DATA_DIRS as NAME.rule)");
}

kelvarion_rule_report* checkInk(const uint8_t* pixels, uint32_t width, uint32_t height, std::size_t stride, uint32_t dpi,
                           const conformance::Rule& rule, const conformance::FaceLookup& faces) {
    const conformance::InkView view{pixels, width, height, stride, dpi};
    const std::optional<conformance::SealFindings> found = conformance::analyseSeal(view, rule.hints());
    if (!found) {
        badArgument("image", "no seal outline found (the check measures round and oval seals: a closed border "
                             "around the texts, at least 5 mm across at the image's dpi)");
    }
    return makeReport(conformance::checkFindings(rule, *found, faces), *found);
}

kelvarion_rule_report* checkRequest(SealContext& context, const SealRequest& request, const conformance::Rule& rule) {
    const RenderedSeal rendered = renderRequest(context, request, 1);
    // The renderer's image is bottom-up in rows of 4 bytes.
    const auto width = static_cast<uint32_t>(rendered.width);
    const auto height = static_cast<uint32_t>(rendered.height);
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    std::vector<uint8_t> rows(static_cast<std::size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(rows.data() + static_cast<std::size_t>(y) * width,
                    rendered.pixels + static_cast<std::size_t>(height - 1 - y) * stride, width);
    }
    return checkInk(rows.data(), width, height, width, request.block.dpi, rule, facesOf(request));
}

void freeReport(kelvarion_rule_report* report) {
    // The report is the first member of its block.
    delete reinterpret_cast<ReportBlock*>(report);
}

}  // namespace kelvarion::api
