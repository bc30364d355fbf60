// The word lists the generators draw names from. They ship with the project
// (src/dataset/words) and are compiled into the library, so that a seed
// gives the same names wherever the library is installed.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarion::dataset {

struct WordFile {
    const char* name;  // "regions.tsv"
    const char* text;
};

// Every file of src/dataset/words (generated source).
std::span<const WordFile> wordFiles();

struct Region {
    std::string code;       // the first four digits of the division code
    std::string name;       // 深圳市
    std::string shortName;  // 深圳
    std::string pinyin;     // SHENZHEN
};

// A word and its English (or pinyin) form.
struct Word {
    std::string text;
    std::string english;
};

struct WordLists {
    std::vector<Region> regions;
    std::vector<std::string> districts;
    std::vector<Word> brands, trades, forms;
    std::vector<std::string> institutions, banks, titles, stamps, printed;
    std::vector<std::string> familyNames, givenNameCharacters;
};

// The lists, read from the compiled files once; their lines in file order,
// without comments (#) and blank lines.
const WordLists& builtInWords();

// The lines of a word file; an unknown name gives none.
std::vector<std::string> wordLines(std::string_view file);

}  // namespace kelvarion::dataset
