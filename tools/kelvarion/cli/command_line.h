// The command line as a whole: every word checked against the names of the
// commands and options before CLI11 reads them, so that a misspelt name is
// reported with the nearest valid one.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace kelvarion::cli {

// The candidate closest to `word` (by edits, letter case aside), or empty
// when none is close enough to be what was meant.
std::string nearestName(const std::string& word, const std::vector<std::string>& candidates);

// Throws UsageError for an unknown command or option, naming it, the
// command it was given to and the nearest valid name.
void checkCommandLine(const CLI::App& app, int argc, const char* const* argv);

// --keep-links, for a command that writes files (-o): an output with
// several names (hard links) gets the new content under every name.
void addKeepLinksOption(CLI::App& command);

// The help of the command that the words name (bare `kelvarion`,
// `kelvarion template`): empty when they name a command that has work to do.
std::string helpForBareCommand(const CLI::App& app, int argc, const char* const* argv);

}  // namespace kelvarion::cli
