/*
 * Checks the raw argument words against the tree of CLI11 commands and answers a bare command with
 * its help. Both jobs walk down from the root command, moving into a subcommand when a word names
 * one and looking names up in the command reached so far. The first name that is not found ends
 * the check with a UsageError, whose suggestion comes from an edit distance over the names valid
 * at that point. Nothing is kept between calls, but commands and options must already be
 * registered, since the lookups read them from the CLI11 objects.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>

#include "cli/errors.h"
#include "cli/utf8_text.h"
#include "output/output_file.h"

namespace kelvarion::cli {

namespace {

// std::tolower is undefined for negative values, so the lambda takes each byte as unsigned char;
// bytes of UTF-8 text would otherwise be negative where char is signed.
std::string lower(const std::string& text) {
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) that
// turn a into b.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] holds the edits between the first i letters of a and the first j of b. Row and
    // column 0 stand for an empty prefix, where i deletions or j insertions are the only way.
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbours in swapped order count as one edit instead of two substitutions:
            // "sael" against "seal" gives 1. The tests of i and j keep the indexes two back inside
            // the strings and the table.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

// The filter that accepts everything is needed: without one, CLI11 returns the subcommands it has
// already parsed, not those registered.
std::vector<const CLI::App*> subcommandsOf(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App*) { return true; });
}

const CLI::App* findSubcommand(const CLI::App& app, const std::string& name) {
    for (const CLI::App* sub : subcommandsOf(app)) {
        if (sub->get_name() == name) return sub;
    }
    return nullptr;
}

// CLI11 stores option names without dashes, so `name` must come without them too.
const CLI::Option* findOption(const CLI::App& app, const std::string& name, bool isLong) {
    for (const CLI::Option* option : app.get_options()) {
        const auto& names = isLong ? option->get_lnames() : option->get_snames();
        if (std::find(names.begin(), names.end(), name) != names.end()) return option;
    }
    return nullptr;
}

// Climbs from the command to the root and puts each parent's name in front, which gives for
// example "kelvarion template".
std::string commandPath(const CLI::App& app) {
    std::string path;
    for (const CLI::App* a = &app; a != nullptr; a = a->get_parent()) {
        path = path.empty() ? a->get_name() : a->get_name() + " " + path;
    }
    return path;
}

// Tells a value such as -5 or -.5 from a short option. Only the second character is looked at; the
// caller has already seen the dash.
bool startsLikeNumber(const std::string& arg) {
    return arg.size() >= 2 && (std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.');
}

// With no candidates, or none close enough, the message points to the command's --help instead of
// suggesting a name.
[[noreturn]] void unknown(const CLI::App& app, const std::string& kind, const std::string& word,
                          const std::vector<std::string>& candidates) {
    std::string message = commandPath(app) + ": unknown " + kind + " " + inQuotes(printable(word));
    const std::string nearest = nearestName(word, candidates);
    if (!nearest.empty()) {
        message += "; did you mean " + inQuotes(nearest) + "?";
    } else {
        message += " (see `" + commandPath(app) + " --help`)";
    }
    throw UsageError(message);
}

// The long (or short) option names of a command, with their dashes.
std::vector<std::string> optionNames(const CLI::App& app, bool isLong) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : isLong ? option->get_lnames() : option->get_snames()) {
            names.push_back((isLong ? "--" : "-") + name);
        }
    }
    return names;
}

std::vector<std::string> subcommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* sub : subcommandsOf(app)) names.push_back(sub->get_name());
    return names;
}

}  // namespace

std::string nearestName(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string folded = lower(word);
    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = editDistance(folded, lower(candidate));
        // An empty `best` means no candidate was taken yet. The strict comparison keeps the
        // earlier candidate when two are equally close.
        if (best.empty() || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    // Close enough: a third of the name may be wrong, at least two edits;
    // or the word is the start of exactly that name.
    const std::size_t allowed = std::max<std::size_t>(2, best.size() / 3);
    // The length includes an option's dashes: "--text1CharWidth" has 16 characters, so up to 5
    // edits still count as that name.
    if (!best.empty() && bestDistance <= allowed) return best;
    std::string prefixed;
    for (const std::string& candidate : candidates) {
        if (folded.size() >= 3 && lower(candidate).rfind(folded, 0) == 0) {
            // A second candidate with the same start makes the word ambiguous, so no name is
            // suggested.
            if (!prefixed.empty()) return {};
            prefixed = candidate;
        }
    }
    return prefixed;
}

void checkCommandLine(const CLI::App& app, int argc, const char* const* argv) {
    const CLI::App* current = &app;
    // True once no further command word can follow; from then on, plain words are positional
    // arguments and pass unchecked.
    bool commandChosen = subcommandsOf(app).empty();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") return;  // what follows is positional
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const std::size_t equals = arg.find('=');
            // For "--dpi=300" the equals sign is at index 5, so three characters from index 2 give
            // "dpi".
            const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const CLI::Option* option = findOption(*current, name, true);
            if (option == nullptr) unknown(*current, "option", "--" + name, optionNames(*current, true));
            if (equals != std::string::npos && option->get_expected_max() == 0) {
                throw UsageError(commandPath(*current) + ": --" + name + " takes no value (given " +
                                 inQuotes(printable(arg.substr(equals + 1))) + ")");
            }
            // The next word is this option's value. Skipping it keeps a value that begins with a
            // dash, or a plain one given before the command, from being checked as a name.
            if (equals == std::string::npos && option->get_items_expected_min() > 0) ++i;
        } else if (arg.size() >= 2 && arg[0] == '-' && !startsLikeNumber(arg)) {
            const std::string name = arg.substr(1, 1);
            const CLI::Option* option = findOption(*current, name, false);
            // One letter is close to every other: no guess for those.
            if (option == nullptr) unknown(*current, "option", "-" + name, {});
            // In a longer word such as -pNAME the value is attached to the letter, so the next
            // word is not skipped and still gets checked.
            if (arg.size() == 2 && option->get_items_expected_min() > 0) ++i;
        } else if (!commandChosen) {
            const CLI::App* sub = findSubcommand(*current, arg);
            if (sub == nullptr) unknown(*current, "command", arg, subcommandNames(*current));
            // From here on, options are looked up in the subcommand alone, not in its parents.
            current = sub;
            commandChosen = subcommandsOf(*current).empty();
        }
    }
}

// Every word has to name a subcommand of the one before it; an option or other word gives an empty
// result, which leaves the line to the normal parse.
std::string helpForBareCommand(const CLI::App& app, int argc, const char* const* argv) {
    const CLI::App* current = &app;
    for (int i = 1; i < argc; ++i) {
        const CLI::App* sub = findSubcommand(*current, argv[i]);
        if (sub == nullptr) return {};
        current = sub;
    }
    if (subcommandsOf(*current).empty()) return {};
    const CLI::App* parent = current->get_parent();
    // CLI11 puts this prefix before the command's own name in the usage line, so the parent's path
    // makes it read in full.
    return current->help(parent != nullptr ? commandPath(*parent) : "");
}

// CLI11 runs the callback while parsing, so the command has no flag of its own to read or pass on.
void addKeepLinksOption(CLI::App& command) {
    command
        .add_flag_callback("--keep-links", [] { setOutputIntoLinks(true); },
                           "an output with several names (hard links) gets the new content under every name "
                           "(without it, under its own, and the other names keep the old file)");
}

}  // namespace kelvarion::cli
