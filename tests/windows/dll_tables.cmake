# Kelvarion.dll's export and import tables, as objdump -p prints them: the
# exports are exactly the fifteen functions under their undecorated names
# (no decorated duplicate, nothing exported by ordinal alone), and the
# imports are exactly the system functions listed here: a function that
# appears or goes away is a change of what the DLL needs from Windows, made
# on purpose here or not at all (no threads runtime's SuspendThread,
# SetThreadContext, OpenProcess or SetSystemTime).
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
# The drawing operations (src/drawing/operations.h) and the desktop DC.
set(expected_GDI32.DLL
  BeginPath CreateCompatibleDC CreateDIBSection CreateFontIndirectW CreateFontW CreatePen DeleteDC
  DeleteObject Ellipse EndPath GdiFlush GetCurrentObject GetCurrentPositionEx GetDIBits GetGlyphIndicesW
  GetObjectType GetObjectW GetPath GetPixel GetStockObject GetTextAlign LineTo MoveToEx Rectangle
  SelectObject SetBkMode SetPixelV SetTextAlign SetTextColor TextOutW)
set(expected_USER32.DLL FillRect GetDesktopWindow GetWindowDC ReleaseDC)
# The store's files and lock, the code page, the Windows directory and the
# export lock; and what the win32 thread model's C and C++ runtimes call
# (critical sections, semaphores and TLS for their threads support, the
# exception frames' registration, MinGW's pseudo-relocations).
set(expected_KERNEL32.DLL
  AcquireSRWLockExclusive CloseHandle CreateDirectoryA CreateFileA CreateSemaphoreW DeleteCriticalSection
  DeleteFileA EnterCriticalSection FindClose FindFirstFileA FindNextFileA FlushFileBuffers FormatMessageA FreeLibrary
  GetCurrentProcessId GetCurrentThreadId GetFileAttributesA GetFileInformationByHandle GetFileSizeEx
  GetFileType GetLastError GetModuleHandleA GetModuleHandleW GetProcAddress GetSystemTimeAsFileTime
  GetTimeZoneInformation GetWindowsDirectoryA InitializeCriticalSection IsDBCSLeadByteEx
  LeaveCriticalSection LoadLibraryA LoadLibraryW LockFileEx MoveFileExA MultiByteToWideChar
  QueryPerformanceCounter ReadFile ReleaseSRWLockExclusive ReleaseSemaphore ReplaceFileA SetEndOfFile
  SetFilePointerEx SetLastError Sleep TlsAlloc TlsFree TlsGetValue TlsSetValue VirtualProtect
  VirtualQuery WaitForSingleObject WideCharToMultiByte WriteFile)
# The C runtime: memory, strings, buffered files, and the C++ runtime's.
set(expected_MSVCRT.DLL
  __mb_cur_max __setusermatherr _amsg_exit _close _errno _hypot _initterm _iob _lock
  _read _unlock abort atoi calloc fputc fputs free fwrite getenv localeconv malloc memchr
  memcmp memcpy memmove memset realloc setlocale strchr strcmp strcspn strerror strlen strncmp
  vfprintf wcslen)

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
    string(TOUPPER "${name}" dll)
    list(APPEND imports "${name}")
    set(functions_${dll})
  elseif(dll AND line MATCHES "^\t[0-9a-fA-F]+\t +[0-9]+ +([A-Za-z_][A-Za-z0-9_]*)$")
    list(APPEND functions_${dll} "${CMAKE_MATCH_1}")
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
    continue()
  endif()
  set(found ${functions_${upper}})
  set(wanted ${expected_${upper}})
  list(SORT found)
  list(SORT wanted)
  if(NOT found STREQUAL wanted)
    set(extra ${found})
    set(missing ${wanted})
    if(wanted)
      list(REMOVE_ITEM extra ${wanted})
    endif()
    if(found)
      list(REMOVE_ITEM missing ${found})
    endif()
    message(SEND_ERROR "${name}: imports besides the list: ${extra}; listed but not imported: ${missing}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures EQUAL 0)
  message(STATUS "exports: ${exports}")
  message(STATUS "imports: ${imports}")
endif()
