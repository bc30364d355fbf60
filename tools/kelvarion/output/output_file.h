// The command's output files, put in place by the library as it writes
// every file (kelvarion_file_write): the new content whole in a temporary
// file beside the output, flushed, then renamed over it, so that a failure
// or a kill leaves the old file or the complete new one. An output with
// several names (hard links) gets a new file under its name, and the
// command says that the other names keep the old one; with --keep-links it
// gets the new content under every name. "-" is standard output.
#pragma once

#include <string>

namespace kelvarion::cli {

// --keep-links, for the outputs of this run.
void setOutputIntoLinks(bool intoLinks);
bool outputIntoLinks();

// Writes `bytes` to `path`, or to standard output for "-"; OperationError
// naming the path and the cause when it cannot.
void writeOutput(const std::string& path, const std::string& bytes);

// The same for text.
inline void writeTextOutput(const std::string& path, const std::string& text) { writeOutput(path, text); }

// Flushes standard output; OperationError if what was written is lost.
void finishStandardOutput();

}  // namespace kelvarion::cli
