# Writes OUTPUT, a C++ source holding every presets/*.json of PRESET_DIR as a
# string, so the command carries its presets wherever it is installed.
# Run as: cmake -DPRESET_DIR=... -DOUTPUT=... -P embed_presets.cmake
file(GLOB preset_files "${PRESET_DIR}/*.json")
list(SORT preset_files)
set(entries "")
foreach(preset_file IN LISTS preset_files)
  get_filename_component(preset_name "${preset_file}" NAME_WE)
  file(READ "${preset_file}" preset_json)
  string(FIND "${preset_json}" ")kelvarion_preset\"" delimiter_found)
  if(NOT delimiter_found EQUAL -1)
    message(FATAL_ERROR "${preset_file} contains the string delimiter")
  endif()
  string(APPEND entries "    {\"${preset_name}\", R\"kelvarion_preset(${preset_json})kelvarion_preset\"},\n")
endforeach()
set(content "// Generated from tools/kelvarion/presets/*.json by embed_presets.cmake.
#include \"presets.h\"

namespace kelvarion::cli {

namespace {
constexpr PresetFile kPresets[] = {
${entries}};
}  // namespace

std::span<const PresetFile> presetFiles() { return kPresets; }

}  // namespace kelvarion::cli
")
# Only touch the output when it changes, so an unchanged preset set rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
