# Writes OUTPUT, a C++ source holding every file of WORD_DIR as a string, so
# that the data set generators carry their word lists wherever the library
# is installed. Run as: cmake -DWORD_DIR=... -DOUTPUT=... -P embed_words.cmake
file(GLOB word_files "${WORD_DIR}/*.txt" "${WORD_DIR}/*.tsv")
list(SORT word_files)
set(entries "")
foreach(word_file IN LISTS word_files)
  get_filename_component(word_name "${word_file}" NAME)
  file(READ "${word_file}" words)
  string(FIND "${words}" ")kelvarion_words\"" delimiter_found)
  if(NOT delimiter_found EQUAL -1)
    message(FATAL_ERROR "${word_file} contains the string delimiter")
  endif()
  string(APPEND entries "    {\"${word_name}\", R\"kelvarion_words(${words})kelvarion_words\"},\n")
endforeach()
set(content "// Generated from src/dataset/words by cmake/embed_words.cmake.
#include \"dataset/words.h\"

namespace kelvarion::dataset {

namespace {
constexpr WordFile kWordFiles[] = {
${entries}};
}  // namespace

std::span<const WordFile> wordFiles() { return kWordFiles; }

}  // namespace kelvarion::dataset
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
