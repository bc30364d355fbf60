# Writes OUTPUT, a C++ source holding every rules/*.rule of RULE_DIR as a
# string, so that the library knows its rules wherever it is installed.
# Run as: cmake -DRULE_DIR=... -DOUTPUT=... -P embed_rules.cmake
file(GLOB rule_files "${RULE_DIR}/*.rule")
list(SORT rule_files)
set(entries "")
foreach(rule_file IN LISTS rule_files)
  get_filename_component(rule_name "${rule_file}" NAME_WE)
  file(READ "${rule_file}" rule_text)
  string(FIND "${rule_text}" ")kelvarion_rule\"" delimiter_found)
  if(NOT delimiter_found EQUAL -1)
    message(FATAL_ERROR "${rule_file} contains the string delimiter")
  endif()
  string(APPEND entries "    {\"${rule_name}\", R\"kelvarion_rule(${rule_text})kelvarion_rule\"},\n")
endforeach()
set(content "// Generated from src/conformance/rules/*.rule by embed_rules.cmake.
#include \"conformance/rule.h\"

namespace kelvarion::conformance {

namespace {
constexpr BuiltinRule kRules[] = {
${entries}};
}  // namespace

std::span<const BuiltinRule> builtinRules() { return kRules; }

const BuiltinRule* findBuiltinRule(std::string_view name) {
    for (const BuiltinRule& rule : kRules) {
        if (name == rule.name) return &rule;
    }
    return nullptr;
}

}  // namespace kelvarion::conformance
")
# Only touch the output when it changes, so an unchanged rule set rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
