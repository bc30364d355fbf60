# The realism stage (src/realism) and the data sets made with it
# (src/dataset): libkelvarion-dataset, a library of its own over the seal
# library's UTF-8 interface. Nothing that draws, stamps or signs a document
# links it, so no document can be made to look aged or scanned; the command
# loads it only for `kelvarion dataset`.
kelvarion_layer(kelvarion_realism FOLDER realism SEPARATE DEPENDS kelvarion_base)
find_package(nlohmann_json REQUIRED)
kelvarion_layer(kelvarion_dataset FOLDER dataset SEPARATE DEPENDS kelvarion_realism nlohmann_json::nlohmann_json)

# The word lists, compiled in.
file(GLOB KELVARION_WORD_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/dataset/words/*)
set(KELVARION_WORD_SOURCE ${PROJECT_BINARY_DIR}/kelvarion_words.cpp)
add_custom_command(
  OUTPUT ${KELVARION_WORD_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DWORD_DIR=${PROJECT_SOURCE_DIR}/src/dataset/words
          -DOUTPUT=${KELVARION_WORD_SOURCE} -P ${PROJECT_SOURCE_DIR}/cmake/embed_words.cmake
  DEPENDS ${KELVARION_WORD_FILES} ${PROJECT_SOURCE_DIR}/cmake/embed_words.cmake
  COMMENT "Embedding the data set word lists"
  VERBATIM)
target_sources(kelvarion_dataset PRIVATE ${KELVARION_WORD_SOURCE})

# What decides a pixel is added and multiplied in the order the source
# says, on every machine: no fused multiply-adds. The image loops are
# vectorised (-O3; without trapping maths a clamp becomes min and max),
# which keeps every lane's arithmetic as it is written.
foreach(layer kelvarion_realism kelvarion_dataset)
  target_compile_options(${layer} PRIVATE -ffp-contract=off -fno-trapping-math
    $<$<NOT:$<CONFIG:Debug>>:-O3>)
endforeach()

# libkelvarion-dataset: the two layers, over the seal library.
# The base layer's objects (the library's own trigonometry, the file rule)
# are compiled in too: the seal library keeps them to itself.
add_library(kelvarion_datasets SHARED $<TARGET_OBJECTS:kelvarion_base> $<TARGET_OBJECTS:kelvarion_realism>
  $<TARGET_OBJECTS:kelvarion_dataset>)
target_link_libraries(kelvarion_datasets PRIVATE kelvarion)
target_include_directories(kelvarion_datasets PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                     $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(kelvarion_datasets PROPERTIES OUTPUT_NAME kelvarion-dataset
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/dataset/exports.map
  # Next to the seal library, wherever it is installed.
  INSTALL_RPATH "$ORIGIN")
target_link_options(kelvarion_datasets PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/src/dataset/exports.map)
install(TARGETS kelvarion_datasets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/kelvarion_dataset.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# Its benchmarks, through its interface: bench/dataset.
if(KELVARION_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(kelvarion_dataset_bench ${PROJECT_SOURCE_DIR}/bench/dataset/dataset_bench.cpp)
  target_link_libraries(kelvarion_dataset_bench PRIVATE kelvarion_datasets kelvarion benchmark::benchmark
    benchmark::benchmark_main)
endif()
