# The seal designer: its server (serve/) and its page (web/, built into the
# program as byte arrays by embed_web.cmake, so that nothing is read or
# fetched at run time).
#
# kelvarion_serve_sources(<variable>) sets <variable> to the server's
# sources and the generated source of the page's files, and
# KELVARION_SERVE_LIBRARIES to what they link besides the seal library.
# kelvarion_serve_library(<target> <seal library target>) makes them the
# static library <target>, for the command and its tests; the fuzz target
# compiles them into itself on every layer's objects.
set(KELVARION_SERVE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
function(kelvarion_serve_sources variable)
  find_package(PkgConfig REQUIRED)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(nlohmann_json REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
  set(web_dir ${KELVARION_SERVE_DIR}/web)
  file(GLOB web_files CONFIGURE_DEPENDS ${web_dir}/*.html ${web_dir}/*.css ${web_dir}/*.js ${web_dir}/*.svg)
  set(assets ${CMAKE_CURRENT_BINARY_DIR}/kelvarion_web_assets.cpp)
  add_custom_command(OUTPUT ${assets}
    COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${web_dir} -DOUTPUT=${assets} -P ${web_dir}/embed_web.cmake
    DEPENDS ${web_files} ${web_dir}/embed_web.cmake
    COMMENT "Building the designer's page into the program")
  file(GLOB serve_sources CONFIGURE_DEPENDS ${KELVARION_SERVE_DIR}/serve/*.cpp)
  list(FILTER serve_sources EXCLUDE REGEX "/serve/module\\.cpp$")
  set(${variable} ${serve_sources} ${assets} PARENT_SCOPE)
  set(KELVARION_SERVE_LIBRARIES nlohmann_json::nlohmann_json PkgConfig::HTTPLIB PkgConfig::POPPLER_CPP PNG::PNG
      JPEG::JPEG PARENT_SCOPE)
endfunction()

function(kelvarion_serve_library target seal_library)
  kelvarion_serve_sources(sources)
  add_library(${target} STATIC ${sources})
  # Linked into the command's module as well as into the tests.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PUBLIC ${KELVARION_SERVE_DIR})
  target_link_libraries(${target} PUBLIC ${seal_library} nlohmann_json::nlohmann_json
    PRIVATE ${KELVARION_SERVE_LIBRARIES})
endfunction()

# kelvarion_serve_module(<target> <static library target>): the module
# kelvarion-serve.so that `kelvarion serve` loads, beside the seal library.
function(kelvarion_serve_module target library)
  add_library(${target} MODULE ${KELVARION_SERVE_DIR}/serve/module.cpp)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME kelvarion-serve PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR} CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    INSTALL_RPATH "$ORIGIN")
  target_link_libraries(${target} PRIVATE ${library})
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()
