# Writes OUTPUT, a C++ source holding the designer's page files of WEB_DIR
# (index.html, *.css, *.js) as byte arrays, so that `kelvarion serve`
# serves them from the program itself: nothing is fetched or read at run
# time. Run as: cmake -DWEB_DIR=... -DOUTPUT=... -P embed_web.cmake
file(GLOB web_files "${WEB_DIR}/*.html" "${WEB_DIR}/*.css" "${WEB_DIR}/*.js" "${WEB_DIR}/*.svg")
list(SORT web_files)
set(arrays "")
set(entries "")
set(index 0)
foreach(web_file IN LISTS web_files)
  get_filename_component(name "${web_file}" NAME)
  get_filename_component(extension "${web_file}" LAST_EXT)
  if(extension STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(extension STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(extension STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  else()
    set(type "image/svg+xml")
  endif()
  file(READ "${web_file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kFile${index}[] = {${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", \"${type}\", kFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(content "// Generated from tools/kelvarion/web by embed_web.cmake.
#include <cstring>
#include <string>

#include \"serve/designer.h\"

namespace kelvarion::serve {

namespace {
${arrays}
const WebAsset kAssets[] = {
${entries}};
}  // namespace

const WebAsset* findWebAsset(const std::string& name) {
    for (const WebAsset& asset : kAssets) {
        if (name == asset.name) return &asset;
    }
    return nullptr;
}

}  // namespace kelvarion::serve
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
