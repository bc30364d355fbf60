# Part of the install script (install(CODE) in CMakeLists.txt): writes
# kelvarion.pc for the prefix the tree is installed under (cmake --install
# --prefix, or the configured one), into $DESTDIR<libdir>/pkgconfig. Its
# directories are the real ones, <prefix>/include rather than a path from
# the file's own place: pkg-config hands them to the compiler as they are.
#
# Given: KELVARION_PC_TEMPLATE, KELVARION_PC_LIBDIR, KELVARION_PC_INCLUDEDIR
# (each relative to the prefix or absolute) and PROJECT_VERSION.
get_filename_component(KELVARION_PC_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(kelvarion_pc_libdir "${KELVARION_PC_LIBDIR}")
foreach(kind LIBDIR INCLUDEDIR)
  if(NOT IS_ABSOLUTE "${KELVARION_PC_${kind}}")
    set(KELVARION_PC_${kind} "\${prefix}/${KELVARION_PC_${kind}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${kelvarion_pc_libdir}")
  set(kelvarion_pc_file "$ENV{DESTDIR}${kelvarion_pc_libdir}/pkgconfig/kelvarion.pc")
else()
  set(kelvarion_pc_file "$ENV{DESTDIR}${KELVARION_PC_PREFIX}/${kelvarion_pc_libdir}/pkgconfig/kelvarion.pc")
endif()
message(STATUS "Installing: ${kelvarion_pc_file}")
configure_file("${KELVARION_PC_TEMPLATE}" "${kelvarion_pc_file}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${kelvarion_pc_file}")
