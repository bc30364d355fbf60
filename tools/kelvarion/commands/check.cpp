// kelvarion check: a seal held against the rule it must follow, measured
// from its image: a PNG file, or a description rendered first. One line per
// figure of the rule with what the rule asks, what the image shows and the
// verdict; exit 1 when a figure is outside the rule, 2 for a rule that is
// unknown or has a mistake, or an image in which no seal is found.
#include <CLI/CLI.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/errors.h"
#include "commands/commands.h"
#include "cli/font_faces.h"
#include "cli/utf8_text.h"
#include "kelvarion_seal.h"
#include "cli/interface_context.h"
#include "cli/seal_options.h"

namespace kelvarion::cli {

namespace {

// The parsed options of one run. CLI11 writes straight into these fields, so the object must stay
// at one address from the adding of the options until the check has run.
struct CheckOptions {
    std::string rule;
    std::string seal;  // a PNG file or a JSON description; "" for the seal options
    bool json = false;
    SealOptions options;
};

struct RuleDeleter {
    void operator()(kelvarion_rule* rule) const { kelvarion_rule_free(rule); }
};
struct ReportDeleter {
    void operator()(kelvarion_rule_report* report) const { kelvarion_rule_report_free(report); }
};
struct ImageDeleter {
    void operator()(kelvarion_image* image) const { kelvarion_image_free(image); }
};

// Compares the end of the text without regard to ASCII case, so SEAL.JSON matches. Only the text
// is lowered, so `end` must be given in lower case.
bool endsWith(const std::string& text, const char* end) {
    const std::string tail(end);
    if (text.size() < tail.size()) return false;
    std::string last = text.substr(text.size() - tail.size());
    for (char& c : last) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return last == tail;
}

// The word for a verdict, the same in the table and in the JSON. The two in capitals are the ones
// check() counts as failures; a value with no case of its own reads as a note.
const char* verdictName(int32_t verdict) {
    switch (verdict) {
        case KELVARION_VERDICT_PASS: return "pass";
        case KELVARION_VERDICT_FAIL: return "FAIL";
        case KELVARION_VERDICT_MISSING: return "MISSING";
        case KELVARION_VERDICT_ABSENT: return "absent";
        default: return "note";
    }
}

// The "measured" column. Figures without a number are settled first: presence is told by the
// verdict, shape and face by the note. A number in mm gets two decimals (3.456 gives "3.46 mm"),
// one in another unit a single decimal, and one without a unit is printed as short as %g makes it.
std::string measuredText(const kelvarion_rule_line& line) {
    if (line.quantity == std::string("present")) return line.verdict == KELVARION_VERDICT_PASS ? "found" : "none";
    if (line.quantity == std::string("shape") || line.quantity == std::string("face")) return line.note;
    // No number was taken: a line that passes all the same explains itself in its note, any other
    // shows "none".
    if (line.has_measured == 0) return line.verdict == KELVARION_VERDICT_PASS ? line.note : "none";
    char text[64];
    const std::string unit = line.unit;
    if (unit.empty()) {
        std::snprintf(text, sizeof text, "%g", line.measured);
    } else {
        std::snprintf(text, sizeof text, unit == "mm" ? "%.2f %s" : "%.1f %s", line.measured, unit.c_str());
    }
    return text;
}

// What a line says beyond its figure: a missing or absent part.
std::string noteOf(const kelvarion_rule_line& line) {
    // A line counts as a part when it asks for presence or has no number. Its note is added only
    // when it did not pass, because measuredText() may already show the note of one that did.
    const bool part = line.quantity == std::string("present") || line.has_measured == 0;
    return part && line.verdict != KELVARION_VERDICT_PASS ? line.note : "";
}

// Collects all rows as text first, because a column's width is known only after its longest cell.
// The seventh cell is the note; it has no heading and takes no part in the widths, so a long note
// does not push the other columns apart.
void printTable(const kelvarion_rule_report& report) {
    std::printf("%s\n", printable(std::string("rule ") + report.rule + ": " + report.title, false).c_str());
    if (report.source[0] != '\0') std::printf("  %s\n", printable(report.source, false).c_str());
    std::vector<std::array<std::string, 7>> rows;
    rows.push_back({"part", "figure", "rule", "measured", "verdict", "clause", ""});
    for (std::size_t i = 0; i < report.line_count; ++i) {
        const kelvarion_rule_line& line = report.lines[i];
        std::string note = noteOf(line);
        std::string measured = measuredText(line);
        // measuredText() would put the whole note in the measured column for a face; here it moves
        // to the end of the row and a short word takes its place.
        if (std::string(line.quantity) == "face" && line.verdict == KELVARION_VERDICT_NOTE) {
            // The face's stand-in, said in full after the table's columns.
            note = line.note;
            measured = "(stand-in)";
        }
        if (std::string(line.quantity) == "faces") {
            note = line.note;
            measured = "";
        }
        rows.push_back({line.element, line.quantity, line.required, measured, verdictName(line.verdict), line.clause,
                        note});
    }
    std::array<std::size_t, 7> widths{};
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < 6; ++c) widths[c] = std::max(widths[c], displayWidth(row[c]));
    }
    for (const auto& row : rows) {
        std::string text;
        for (std::size_t c = 0; c < 7; ++c) {
            text += row[c];
            // Two spaces part the columns: a cell of width 4 in a column of width 8 is followed by
            // 6. The last cell gets none, and the blanks left before an empty note are cut off
            // below.
            if (c < 6) text += std::string(widths[c] - displayWidth(row[c]) + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        // With line breaks not kept, a line feed inside a rule's own text becomes \x0A, so a row
        // stays on one line.
        std::printf("%s\n", printable(text, false).c_str());
    }
}

// Writes the report as one JSON object, with the keys in the order they are added here
// (ordered_json). Numbers go out as the library measured them, without the table's rounding.
void printJson(const kelvarion_rule_report& report) {
    nlohmann::ordered_json out;
    out["rule"] = report.rule;
    out["title"] = report.title;
    out["source"] = report.source;
    out["passed"] = report.passed != 0;
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < report.line_count; ++i) {
        const kelvarion_rule_line& line = report.lines[i];
        nlohmann::ordered_json entry;
        entry["part"] = line.element;
        entry["figure"] = line.quantity;
        entry["clause"] = line.clause;
        entry["rule"] = line.required;
        // The key is left out when nothing was measured, so a reader can tell that from a measured
        // 0. The inner border and the emblem below follow the same rule.
        if (line.has_measured != 0) entry["measured"] = line.measured;
        entry["unit"] = line.unit;
        entry["verdict"] = verdictName(line.verdict);
        entry["note"] = line.note;
        lines.push_back(std::move(entry));
    }
    out["lines"] = std::move(lines);
    nlohmann::ordered_json measured;
    measured["width"] = report.width;
    measured["height"] = report.height;
    measured["borderWidth"] = report.border_width;
    if (report.inner_border != 0) {
        measured["innerBorderGap"] = report.inner_border_gap;
        measured["innerBorderWidth"] = report.inner_border_width;
    }
    if (report.emblem != 0) measured["emblemSize"] = report.emblem_size;
    nlohmann::ordered_json texts = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < report.text_count; ++i) {
        const kelvarion_measured_text& t = report.texts[i];
        nlohmann::ordered_json text;
        text["place"] = t.place == KELVARION_PLACE_UPPER_ARC   ? "upper arc"
                        : t.place == KELVARION_PLACE_LOWER_ARC ? "lower arc"
                                                               : "line " + std::to_string(t.line);
        text["characters"] = t.character_count;
        text["height"] = t.height;
        text["width"] = t.width;
        // A straight line has a length and a place from the top, an arc has a span and a gap; each
        // text carries only the pair that fits it.
        if (t.place == KELVARION_PLACE_LINE) {
            text["length"] = t.length;
            text["top"] = t.top;
        } else {
            text["arc"] = t.arc_span;
            text["gap"] = t.gap;
        }
        texts.push_back(std::move(text));
    }
    measured["texts"] = std::move(texts);
    out["measured"] = std::move(measured);
    std::printf("%s\n", out.dump(2).c_str());
}

// Whether the seal options describe a seal (--dpi alone gives an image's
// resolution).
bool describesSeal(const SealOptions& options) {
    if (!options.preset.empty() || !options.templateName.empty() || !options.config.empty()) return true;
    for (const auto& [key, option] : options.given) {
        // An option counts only when it was really given. --dpi is passed over because it also
        // goes with a PNG, where it describes no seal.
        if (option->count() != 0 && key != "dpi") return true;
    }
    return false;
}

// The --dpi given, or 0.
uint32_t givenDpi(const SealOptions& options) {
    for (const auto& [key, option] : options.given) {
        if (key != "dpi" || option->count() == 0) continue;
        const std::string& text = options.fields.at("dpi");
        char* end = nullptr;
        const long dpi = std::strtol(text.c_str(), &end, 10);
        // The whole text must be a number: "300x" stops at the x and is refused. A number too
        // large for strtol comes back as LONG_MAX and fails the upper limit.
        if (text.empty() || *end != '\0' || dpi < 1 || dpi > 2400) {
            throw UsageError("--dpi: " + inQuotes(text) + " is no resolution (1 to 2400 dots per inch)");
        }
        return static_cast<uint32_t>(dpi);
    }
    return 0;
}

// Loads the rule, decides between image and description, has the library measure the seal, prints
// the report and only then throws if a figure failed. Mistakes in what was given are UsageError; a
// seal that breaks the rule is OperationError, so the two can be told apart.
void check(CheckOptions& options) {
    addFontFiles(options.options.fontFiles);
    kelvarion_context* context = interfaceContext();
    kelvarion_rule* loaded = nullptr;
    if (kelvarion_rule_load(context, options.rule.c_str(), &loaded) != KELVARION_OK) {
        throw UsageError(interfaceMessage());
    }
    const std::unique_ptr<kelvarion_rule, RuleDeleter> rule(loaded);

    // Whatever does not end in .json is taken for an image. A .json argument is moved into the
    // seal options as if it came with -c, which makes describesSeal() true further down.
    const bool image = !options.seal.empty() && !endsWith(options.seal, ".json");
    if (!options.seal.empty() && !image) {
        if (!options.options.config.empty()) throw UsageError(options.seal + ": give the description once (it or -c)");
        options.options.config = options.seal;
    }
    if (image && describesSeal(options.options)) {
        throw UsageError(options.seal + ": an image is checked as it is; the seal options describe a seal to draw");
    }
    if (!image && !describesSeal(options.options)) {
        throw UsageError("give a PNG image of the seal, or a description (a .json file, --preset, -c FILE, ...)");
    }
    // Filled by one of the two branches and owned from the unique_ptr after them. The report is
    // printed after the image has been freed, so nothing may be read through the image from there
    // on.
    kelvarion_rule_report* made = nullptr;
    if (image) {
        kelvarion_image* read = nullptr;
        if (kelvarion_image_load(context, options.seal.c_str(), &read) != KELVARION_OK) {
            throw UsageError(interfaceMessage());
        }
        const std::unique_ptr<kelvarion_image, ImageDeleter> owned(read);
        // A resolution given on the command line replaces the one the file records. It must be set
        // before the test for 0, which would otherwise refuse an image that records none.
        if (const uint32_t dpi = givenDpi(options.options); dpi != 0) read->dpi = dpi;
        if (read->dpi == 0) {
            throw UsageError(options.seal + ": the image records no resolution; give it with --dpi");
        }
        if (kelvarion_rule_check_image(context, read, rule.get(), &made) != KELVARION_OK) {
            throw UsageError(options.seal + ": " + interfaceMessage());
        }
    } else {
        const SealDescription seal = resolveSeal(options.options);
        reportFontFace(seal.fontFace);
        const kelvarion_seal described = librarySeal(seal);
        if (kelvarion_rule_check_seal(context, &described, rule.get(), &made) != KELVARION_OK) {
            throw UsageError("the seal: " + interfaceMessage());
        }
    }
    const std::unique_ptr<kelvarion_rule_report, ReportDeleter> report(made);
    if (options.json) {
        printJson(*report);
    } else {
        printTable(*report);
    }
    // The report is already printed at this point, so the table or the JSON is complete even when
    // the command fails.
    if (report->passed == 0) {
        std::size_t failed = 0;
        for (std::size_t i = 0; i < report->line_count; ++i) {
            const int32_t verdict = report->lines[i].verdict;
            // Only these two verdicts are counted; absent parts and notes do not add to the number
            // in the message.
            failed += verdict == KELVARION_VERDICT_FAIL || verdict == KELVARION_VERDICT_MISSING ? 1 : 0;
        }
        throw OperationError("the seal does not follow the rule " + std::string(report->rule) + ": " +
                             std::to_string(failed) + (failed == 1 ? " figure fails" : " figures fail"));
    }
}

}  // namespace

// Registers the command. The options live in a shared_ptr because parsing and the work happen
// after this function has returned; both lambdas hold a share. The callback keeps a reference to
// `action`, which must therefore outlive the parsing.
void addCheckCommand(CLI::App& app, Action& action, Detail detail) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand("check", "measure a seal against a rule (the invoice seal's, ...)");
    // The list of commands needs only the name and summary added above, so the footer, with its
    // walk through the built-in rules, is not built for it.
    if (detail == Detail::Summary) return;
    command->footer(
        "The seal is measured from its image: the outline and border, each text's characters, a line's\n"
        "length and place, an arc's span. A PNG is read as it is (its alpha, or how far each pixel is\n"
        "from white, is the ink); a description (a .json file, --preset, -c, the seal fields) is drawn\n"
        "first, and the faces it is drawn with are named too. Exit 1 when a figure is outside the rule,\n"
        "2 for an unknown rule, a rule file with a mistake or an image with no seal in it.\n"
        "Rules: NAME (built in: " +
        [] {
            std::string names;
            // The library ends the list with a null name; the names are joined as "a, b, c".
            for (std::size_t i = 0; const char* name = kelvarion_rule_name_at(i); ++i) {
                names += (names.empty() ? "" : ", ") + std::string(name);
            }
            return names;
        }() +
        ";\n"
        "a NAME.rule of your own in $XDG_DATA_HOME/kelvarion/rules comes first, one in kelvarion/rules\n"
        "of a directory of $XDG_DATA_DIRS adds a rule for every user) or a path to a .rule file.\n"
        "Example: kelvarion check --rule invoice-2011-7 seal.png\n"
        "         kelvarion check --rule invoice-2011-7 --preset invoice --sample --dpi 600");
    command->add_option("-r,--rule", options->rule, "the rule: a name or a .rule file")->required()->type_name("RULE");
    command->add_option("seal", options->seal, "a PNG image of the seal, or a JSON description")->type_name("FILE");
    command->add_flag("--json", options->json, "print the report as JSON")->disable_flag_override();
    addSealOptions(*command, options->options);
    // Parsing only stores the work in `action`; check() runs when the caller invokes it.
    command->callback([options, &action] { action = [options] { check(*options); }; });
}

}  // namespace kelvarion::cli
