# Kelvarion.dll's export and import tables, as objdump -p prints them: the
# exports are exactly the fifteen functions under their undecorated names
# (no decorated duplicate, nothing exported by ordinal alone), and every
# imported DLL is a system DLL.
#
#   cmake -DOBJDUMP=i686-w64-mingw32-objdump -DDLL=Kelvarion.dll -P dll_tables.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT OBJDUMP OR NOT DLL)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=<objdump> -DDLL=<dll> -P dll_tables.cmake")
endif()

set(expected_exports
  AddImage AddLine BackupTemplate GetImageBase64 GetImageBase64Size GetPreview
  GetTemplateBase64Size LoadFromBase64 LoadFromTemplate MakeSeal PrepareWrite
  RestoreTemplate SaveImageToBMP SaveToTemplate TemplateToBase64)
# Upper case; the C runtime the MinGW toolchain links against is msvcrt.
set(allowed_imports KERNEL32.DLL GDI32.DLL USER32.DLL MSVCRT.DLL)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${status}")
endif()
string(REPLACE "\n" ";" lines "${dump}")

set(exports)
set(imports)
set(address_entries "")
set(in_names FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_names TRUE)
  elseif(in_names AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
    list(APPEND exports "${CMAKE_MATCH_1}")
  elseif(in_names AND line MATCHES "^[ \t]*$")
    set(in_names FALSE)
  endif()
  # Its count comes first ("Number in:"), its address later.
  if(address_entries STREQUAL "" AND line MATCHES "^[ \t]*Export Address Table[ \t]+([0-9a-fA-F]+)[ \t]*$")
    set(address_entries "${CMAKE_MATCH_1}")
  endif()
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" name)
    list(APPEND imports "${name}")
  endif()
endforeach()

set(failures 0)
list(SORT exports)
list(SORT expected_exports)
if(NOT exports STREQUAL expected_exports)
  message(SEND_ERROR "exports: ${exports}\nexpected: ${expected_exports}")
  math(EXPR failures "${failures} + 1")
endif()
list(LENGTH expected_exports expected_count)
math(EXPR address_count "0x0${address_entries}")
if(NOT address_count EQUAL expected_count)
  message(SEND_ERROR "the export address table holds ${address_count} entries, not ${expected_count}")
  math(EXPR failures "${failures} + 1")
endif()

if(NOT imports)
  message(SEND_ERROR "no import table found")
  math(EXPR failures "${failures} + 1")
endif()
foreach(name IN LISTS imports)
  string(TOUPPER "${name}" upper)
  if(NOT upper IN_LIST allowed_imports)
    message(SEND_ERROR "imports ${name}, which is not among the allowed system DLLs (${allowed_imports})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures EQUAL 0)
  message(STATUS "exports: ${exports}")
  message(STATUS "imports: ${imports}")
endif()
