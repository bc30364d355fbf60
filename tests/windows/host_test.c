/* Kelvarion.dll as a host sees it: loaded with LoadLibraryA, every export
 * taken by its undecorated name with GetProcAddress and called through a
 * stdcall function pointer, the results checked. Exit status 0 when all
 * hold; each failure is printed. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* The casts in main go unchecked, so this list must match the export argument for argument. With
   stdcall the callee pops the arguments in a 32-bit process, and a missing or extra one would
   unbalance the stack. After the shape and four strings come twenty doubles, then emblem, colour
   and dpi, then three out pointers for pixels, width and height. */
typedef HDC(WINAPI* MakeSealFn)(int32_t, const char*, const char*, const char*, const char*, double,
                                double, double, double, double, double, double, double, double, double,
                                double, double, double, double, double, double, double, double, double,
                                double, uint32_t, uint32_t, uint32_t, uint8_t**, int32_t*, int32_t*);
typedef int32_t(WINAPI* AddImageFn)(HBITMAP);
typedef int32_t(WINAPI* SaveToTemplateFn)(int32_t, const char*, const char*, const char*, const char*,
                                          const char*, double, double, double, double, double, double,
                                          double, double, double, double, double, double, double, double,
                                          double, double, double, double, double, double, uint32_t,
                                          uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t);
/* Reads back through pointers what SaveToTemplateFn takes by value, in the same order, without the
   image. The text buffers come with no capacity, so their size is the caller's responsibility. */
typedef int32_t(WINAPI* LoadFromTemplateFn)(int32_t*, const char*, char*, char*, char*, char*, double*,
                                            double*, double*, double*, double*, double*, double*,
                                            double*, double*, double*, double*, double*, double*,
                                            double*, double*, double*, double*, double*, double*,
                                            double*, uint32_t*, uint32_t*, uint32_t*);
typedef int32_t(WINAPI* GetPreviewFn)(int32_t, char*, HDC);
typedef int32_t(WINAPI* PathFn)(const char*);
typedef void(WINAPI* TemplateToBase64Fn)(int32_t, char*, const char*, const char*, const char*,
                                         const char*, double, double, double, double, double, double,
                                         double, double, double, double, double, double, double,
                                         double, double, double, double, double, double, double,
                                         uint32_t, uint32_t, uint32_t);
typedef int32_t(WINAPI* LoadFromBase64Fn)(int32_t*, const char*, char*, char*, char*, char*, double*,
                                          double*, double*, double*, double*, double*, double*, double*,
                                          double*, double*, double*, double*, double*, double*, double*,
                                          double*, double*, double*, double*, double*, uint32_t*,
                                          uint32_t*, uint32_t*);
typedef int32_t(WINAPI* SizeFn)(void);
typedef int32_t(WINAPI* SaveImageToBMPFn)(const char*, const uint8_t*, int32_t, int32_t, uint32_t,
                                          uint32_t);
/* Returns nothing and is told no buffer size: the caller asks GetImageBase64Size first and checks
   the text itself. */
typedef void(WINAPI* GetImageBase64Fn)(char*, const uint8_t*, int32_t, int32_t, uint32_t, uint32_t);
typedef uint32_t(WINAPI* GetImageBase64SizeFn)(int32_t, int32_t);
typedef int32_t(WINAPI* PrepareWriteFn)(uint8_t**, int32_t, int32_t, uint32_t);
typedef HDC(WINAPI* AddLineFn)(uint8_t**, int32_t, int32_t, int32_t, int32_t, int32_t);

/* Touched by the main thread alone, so a plain int will do; drawAtOnce counts in g_threadFailures
   instead. */
static int failures = 0;

/* A failed condition is counted and the run goes on, so code that depends on it needs its own
   guard. The condition is evaluated exactly once, which lets calls with side effects stand inside
   it. */
#define CHECK(condition)                                                   \
    do {                                                                   \
        if (!(condition)) {                                                \
            printf("%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                    \
        }                                                                  \
    } while (0)

/* Byte escapes keep these strings the same whatever encoding the source is read in; the round
   trips below compare them byte for byte with strcmp. */
#define SONG "\xcb\xce\xcc\xe5"
#define NAME "\xb1\xb1\xbe\xa9\xd0\xc7\xba\xd3\xbf\xc6\xbc\xbc\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe"

/* Threads drawing through the exports at once: each call is whole, so
 * every one succeeds and nothing is written where another call's bitmaps
 * were. */
static MakeSealFn g_makeSeal;
/* main fills these three pointers before it creates the threads, and the threads only read them,
   so no lock is needed. */
static PrepareWriteFn g_prepareWrite;
static AddLineFn g_addLine;
static volatile LONG g_threadFailures = 0;

/* The seed is a number carried in the pointer, never dereferenced. Seeds 0, 7, 14 and 21 give k
   from 0 to 70, and threads at the same step ask for different sizes: at i = 0 the dpi is 96, 103,
   110 and 117. Only the returned values are checked, not the pixels. */
static DWORD WINAPI drawAtOnce(LPVOID seed) {
    int i;
    for (i = 0; i < 50; ++i) {
        uint8_t* pixels = NULL;
        int32_t width = 0, height = 0;
        const int32_t k = (int32_t)(intptr_t)seed + i;
        if (g_makeSeal(1, SONG, NAME, NULL, "1101081234567", 40, 40, 1.2, 5.4, 6, 0.9, 200 + k % 40, 0, 14, 15,
                       0.45, 0, 8.6, 4, 4, 1, 2.3, 2.6, 0.9, 72, 1, 0x0000FF, 96 + k % 50, &pixels, &width,
                       &height) == NULL) {
            /* Four threads may count at the same moment, and a plain increment could lose some.
               The loop carries on after a failure. */
            InterlockedIncrement(&g_threadFailures);
        }
        /* The line is tried only if the preparation succeeded, so this pair adds at most one
           failure per pass. Its end points stay inside the smallest image, 150 by 120: x runs from
           0 to 149, and with k = 70 y goes from 70 to 49. */
        if (g_prepareWrite(&pixels, 150 + k % 50, 120, 0xFF0000) != 1 ||
            g_addLine(&pixels, 0, k % 120, 149, 119 - k % 120, 1 + k % 5) == NULL) {
            InterlockedIncrement(&g_threadFailures);
        }
    }
    return 0;
}

/* A missing export is counted but does not stop the run, so one run names them all before main
   gives up. */
static FARPROC take(HMODULE dll, const char* name) {
    FARPROC f = GetProcAddress(dll, name);
    if (f == NULL) {
        printf("no export named %s\n", name);
        ++failures;
    }
    return f;
}

/* The blocks depend on their order: the emblem is added before the seals that use it, the template
   is saved before it is loaded, and the temporary directory found in the seal block is used again
   in the store block. */
int main(int argc, char** argv) {
    const char* dllPath = argc > 1 ? argv[1] : "Kelvarion.dll";
    char directory[MAX_PATH];
    char store[MAX_PATH];
    HMODULE dll = LoadLibraryA(dllPath);
    if (dll == NULL) {
        printf("cannot load %s (error %lu)\n", dllPath, (unsigned long)GetLastError());
        return 1;
    }
    MakeSealFn makeSeal = (MakeSealFn)take(dll, "MakeSeal");
    AddImageFn addImage = (AddImageFn)take(dll, "AddImage");
    SaveToTemplateFn saveToTemplate = (SaveToTemplateFn)take(dll, "SaveToTemplate");
    LoadFromTemplateFn loadFromTemplate = (LoadFromTemplateFn)take(dll, "LoadFromTemplate");
    GetPreviewFn getPreview = (GetPreviewFn)take(dll, "GetPreview");
    PathFn backupTemplate = (PathFn)take(dll, "BackupTemplate");
    PathFn restoreTemplate = (PathFn)take(dll, "RestoreTemplate");
    TemplateToBase64Fn templateToBase64 = (TemplateToBase64Fn)take(dll, "TemplateToBase64");
    LoadFromBase64Fn loadFromBase64 = (LoadFromBase64Fn)take(dll, "LoadFromBase64");
    SizeFn getTemplateBase64Size = (SizeFn)take(dll, "GetTemplateBase64Size");
    SaveImageToBMPFn saveImageToBMP = (SaveImageToBMPFn)take(dll, "SaveImageToBMP");
    GetImageBase64Fn getImageBase64 = (GetImageBase64Fn)take(dll, "GetImageBase64");
    GetImageBase64SizeFn getImageBase64Size = (GetImageBase64SizeFn)take(dll, "GetImageBase64Size");
    PrepareWriteFn prepareWrite = (PrepareWriteFn)take(dll, "PrepareWrite");
    AddLineFn addLine = (AddLineFn)take(dll, "AddLine");
    /* Stops before any call could go through a null pointer. */
    if (failures != 0) return 1;

    /* An emblem from a GDI bitmap: a black square on white. */
    {
        BITMAPINFO info;
        void* bits = NULL;
        HBITMAP emblem;
        int x, y;
        /* Zeroing leaves the optional header fields at their defaults. The positive height set
           below makes the bitmap bottom-up, which does not matter here because the square is
           symmetric. */
        memset(&info, 0, sizeof info);
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 32;
        info.bmiHeader.biHeight = 32;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        emblem = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
        CHECK(emblem != NULL);
        /* Columns and rows 8 to 23 are black, a 16 by 16 square in the middle. At 32 bits a pixel
           the rows have no padding, so y * 32 + x finds the pixel. */
        for (y = 0; y < 32; ++y) {
            for (x = 0; x < 32; ++x) {
                ((uint32_t*)bits)[y * 32 + x] = (x >= 8 && x < 24 && y >= 8 && y < 24) ? 0 : 0xFFFFFF;
            }
        }
        CHECK(addImage(emblem) == 1);
    }

    /* A round seal with the emblem: its centre is ink, a corner is not. */
    {
        uint8_t* pixels = NULL;
        int32_t width = 0, height = 0;
        HDC dc = makeSeal(1, SONG, NAME, NULL, "1101081234567", 40, 40, 1.2, 5.4, 6, 0.9, 240, 0, 14, 15,
                          0.45, 0, 8.6, 4, 4, 1, 2.3, 2.6, 0.9, 72, 1, 0x0000FF, 300, &pixels, &width,
                          &height);
        /* One byte a pixel, each row rounded up to a multiple of four as bitmaps require: 472
           stays 472, while 473 would become 476. */
        const int32_t stride = (width + 3) & ~3;
        CHECK(dc != NULL);
        /* The size 40 is in millimetres: 40 / 25.4 * 300 = 472.4, cut to 472 pixels. */
        CHECK(width == 472 && height == 472);
        /* CHECK does not stop the test, so this keeps the pixel reads from a null pointer or an
           image of another size. */
        if (dc != NULL && width == 472) {
            CHECK(pixels[236 * stride + 236] == 255);
            CHECK(pixels[0] == 0);
            /* A COLORREF is laid out as 0x00BBGGRR, so 0x0000FF is red; full ink, index 255, shows
               as exactly the colour asked for. */
            CHECK(GetPixel(dc, 236, 236) == 0x0000FF); /* the palette is tinted red */
        }

        /* BMP file and Base64 text of the same image. */
        GetTempPathA(sizeof directory, directory);
        {
            char path[MAX_PATH];
            const uint32_t length = getImageBase64Size(width, height);
            /* Static because two million bytes would not fit on the default one-megabyte stack. */
            static char text[2000000];
            snprintf(path, sizeof path, "%skelvarion-host-test.bmp", directory);
            CHECK(saveImageToBMP(path, pixels, width, height, 300, 0x0000FF) == 1);
            /* An 8-bit BMP has 14 + 40 + 256 * 4 = 1078 bytes before its pixels. With 472 * 472 =
               222784 pixel bytes the file is 223862 bytes, or 74621 groups of three, hence 298484
               characters. */
            CHECK(length == 4 * ((1078 + (uint32_t)stride * (uint32_t)height + 2) / 3));
            getImageBase64(text, pixels, width, height, 300, 0x0000FF);
            CHECK(strlen(text) == length);
            /* Two bytes fix only the first two Base64 characters; the third also takes bits from
               the file size that follows. */
            CHECK(strncmp(text, "Qk", 2) == 0); /* "BM" */
            DeleteFileA(path);
        }

        /* The store, in the Windows directory: save, load, list, back up, restore. */
        CHECK(saveToTemplate(1, "host test seal", SONG, NAME, NULL, "1101081234567", 40, 40, 1.2, 5.4, 6,
                             0.9, 240, 0, 14, 15, 0.45, 0, 8.6, 4, 4, 1, 2.3, 2.6, 0.9, 72, 1, 0x0000FF,
                             300, pixels, (uint32_t)width, (uint32_t)height) == 1);
    }
    {
        int32_t shape = 0;
        char face[64], t1[512], t2[512], t3[512], name[256];
        double m[20];
        uint32_t emblem = 0, colour = 0, dpi = 0;
        int32_t index, found = 0;
        HDC preview = CreateCompatibleDC(NULL);
        HBITMAP previewBitmap = CreateCompatibleBitmap(GetDC(NULL), 64, 64);
        /* A new memory DC holds a one-by-one monochrome bitmap, so the previews need this one
           selected before the loop below. */
        SelectObject(preview, previewBitmap);
        CHECK(loadFromTemplate(&shape, "host test seal", face, t1, t2, t3, &m[0], &m[1], &m[2], &m[3],
                               &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13],
                               &m[14], &m[15], &m[16], &m[17], &m[18], &m[19], &emblem, &colour,
                               &dpi) == 1);
        /* The second text was saved as NULL and comes back as an empty string. */
        CHECK(shape == 1 && strcmp(face, SONG) == 0 && strcmp(t1, NAME) == 0 && t2[0] == 0);
        /* Checking the first and the last of the twenty measures would reveal a list shifted by
           one; whole numbers like 40 and 72 are exact as doubles. */
        CHECK(m[0] == 40 && m[19] == 72 && emblem == 1 && colour == 0x0000FF && dpi == 300);
        /* Walks the store until an index is refused, since other templates may be there and the
           position of this one is not known. */
        for (index = 0; getPreview(index, name, preview) == 1; ++index) {
            if (strcmp(name, "host test seal") == 0) found = 1;
        }
        CHECK(found);
        /* GetTempPathA ends the directory with a backslash, so none is added here. */
        snprintf(store, sizeof store, "%skelvarion-host-test-backup.dat", directory);
        CHECK(backupTemplate(store) != 0);
        CHECK(restoreTemplate(store) != 0);
        CHECK(loadFromTemplate(&shape, "host test seal", face, t1, t2, t3, &m[0], &m[1], &m[2], &m[3],
                               &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13],
                               &m[14], &m[15], &m[16], &m[17], &m[18], &m[19], &emblem, &colour,
                               &dpi) == 1);
        DeleteFileA(store);
        DeleteObject(previewBitmap);
        DeleteDC(preview);
    }

    /* Template text round trip. */
    {
        /* Room for the 2376 characters and the terminating zero; 2376 / 4 * 3 allows for up to
           1782 bytes of template. */
        char text[2377];
        int32_t shape = 0;
        char face[64], t1[512], t2[512], t3[512];
        double m[20];
        uint32_t emblem = 0, colour = 0, dpi = 0;
        CHECK(getTemplateBase64Size() == 2376);
        templateToBase64(3, text, SONG, NAME, "A", "B", 50, 30, 1, 5, 5, 0, 0, 0, 0, 20, 0.5, 8, 0, 4, 4,
                         0, 0, 0, 0, 0, 0, 0xFF, 300);
        CHECK(strlen(text) == 2376);
        CHECK(loadFromBase64(&shape, text, face, t1, t2, t3, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5],
                             &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15],
                             &m[16], &m[17], &m[18], &m[19], &emblem, &colour, &dpi) == 1);
        CHECK(shape == 3 && strcmp(t1, NAME) == 0 && strcmp(t3, "B") == 0 && m[0] == 50 && dpi == 300);
    }

    /* Handwriting. */
    {
        uint8_t* pixels = NULL;
        uint8_t* again = NULL;
        HDC dc;
        CHECK(prepareWrite(&pixels, 100, 50, 0xFF0000) == 1);
        dc = addLine(&again, 0, 5, 10, 5, 0);
        /* The line lands in the image PrepareWrite made, so both calls must hand out the same
           buffer. */
        CHECK(dc != NULL && again == pixels);
        if (pixels != NULL) {
            /* Rows are stored bottom-up, so y = 5 lies in row 49 - 5 = 44, and a width of 100
               needs no padding. The line covers x = 0 to 9, bytes 4400 to 4409; its end point, x =
               10, is left blank as GDI lines do. */
            CHECK(pixels[(49 - 5) * 100 + 0] == 128);
            CHECK(pixels[(49 - 5) * 100 + 9] == 128);
            CHECK(pixels[(49 - 5) * 100 + 10] == 0);
        }
    }

    /* Four threads at once. */
    {
        HANDLE threads[4];
        int t;
        g_makeSeal = makeSeal;
        g_prepareWrite = prepareWrite;
        g_addLine = addLine;
        for (t = 0; t < 4; ++t) threads[t] = CreateThread(NULL, 0, drawAtOnce, (LPVOID)(intptr_t)(t * 7), 0, NULL);
        for (t = 0; t < 4; ++t) CHECK(threads[t] != NULL);
        /* A null handle would make the whole wait fail, so it is done only when all four threads
           exist. */
        if (threads[0] != NULL && threads[1] != NULL && threads[2] != NULL && threads[3] != NULL) {
            /* TRUE waits for all of them, for two minutes at most, so a deadlock shows up as a
               failure instead of a hang. */
            CHECK(WaitForMultipleObjects(4, threads, TRUE, 120000) == WAIT_OBJECT_0);
        }
        for (t = 0; t < 4; ++t) {
            if (threads[t] != NULL) CloseHandle(threads[t]);
        }
        /* Covers 4 * 50 * 2 = 400 checked steps. */
        CHECK(g_threadFailures == 0);
    }

    FreeLibrary(dll);
    printf("%s\n", failures == 0 ? "all exports behave" : "failures");
    return failures == 0 ? 0 : 1;
}
