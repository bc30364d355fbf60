// DllMain: the loader's process and thread notifications, as the library's
// ELF constructor and destructor give them on Linux.
#include <windows.h>

#include "library/library.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    // A drawing context that cannot be created makes the load fail.
    const int result = kelvarion::library::processNotification(reason);
    return reason == DLL_PROCESS_ATTACH ? (result != 0 ? TRUE : FALSE) : TRUE;
}
