/*
 * Splits the compiled-in word files into lines and tab-separated fields, and builds the lists from
 * them. Each list is filled through wordLines, which finds a file by name and drops comments and
 * blanks, so the parsers here never see either. The whole set is built on the first call of
 * builtInWords and shared by reference afterwards.
 */
#include "dataset/words.h"

#include <stdexcept>

namespace kelvarion::dataset {
namespace {

// Empty fields are kept: two tabs in a row give an empty string between them. The result has at
// least one field, even for an empty line, so callers may read the first one unchecked.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// A line without a tab gives a word with an empty English form; fields after the second are
// ignored.
std::vector<Word> wordsOf(std::string_view file) {
    std::vector<Word> words;
    for (const std::string& line : wordLines(file)) {
        const std::vector<std::string> fields = fieldsOf(line);
        words.push_back({fields[0], fields.size() > 1 ? fields[1] : ""});
    }
    return words;
}

WordLists readLists() {
    WordLists lists;
    for (const std::string& line : wordLines("regions.tsv")) {
        const std::vector<std::string> f = fieldsOf(line);
        // The code must be four bytes long. A throw here leaves the static in builtInWords
        // uninitialised, so the next call reads the lists again.
        if (f.size() != 4 || f[0].size() != 4) throw std::logic_error("regions.tsv: " + line);
        lists.regions.push_back({f[0], f[1], f[2], f[3]});
    }
    lists.districts = wordLines("districts.txt");
    lists.brands = wordsOf("brands.tsv");
    lists.trades = wordsOf("trades.tsv");
    lists.forms = wordsOf("forms.tsv");
    lists.institutions = wordLines("institutions.txt");
    lists.banks = wordLines("banks.txt");
    lists.titles = wordLines("titles.txt");
    lists.stamps = wordLines("stamps.txt");
    lists.printed = wordLines("printed.txt");
    // One file holds two lists: lines before "--" are family names, lines after it given name
    // characters. The separator itself goes into neither.
    bool given = false;
    for (const std::string& line : wordLines("people.txt")) {
        if (line == "--") {
            given = true;
        } else {
            (given ? lists.givenNameCharacters : lists.familyNames).push_back(line);
        }
    }
    return lists;
}

}  // namespace

std::vector<std::string> wordLines(std::string_view file) {
    std::vector<std::string> lines;
    for (const WordFile& word : wordFiles()) {
        if (file != word.name) continue;
        const std::string_view text = word.text;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string line(text.substr(start, end - start));
            // The carriage return goes before the blank test, so an empty line ending in CRLF is
            // dropped too.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] != '#') lines.push_back(std::move(line));
            // Steps past the newline; after a last line without one, start lands beyond the size
            // and the loop ends.
            start = end + 1;
        }
    }
    return lines;
}

const WordLists& builtInWords() {
    // Initialisation of a local static is thread-safe, so simultaneous first callers get the same
    // finished lists.
    static const WordLists lists = readLists();
    return lists;
}

}  // namespace kelvarion::dataset
