/* Draws every seal of seal_table.h through MakeSeal and writes each ink
 * image as a PGM file (ink levels 0..255, top row first), as a host of the
 * library: on Linux linked with libkelvarion, on Windows loading
 * Kelvarion.dll with LoadLibraryA and taking the exports by their
 * undecorated names.
 *
 *   render_seals OUTDIR            every seal, OUTDIR/<name>.pgm
 *   render_seals --time N          the company seal N times, timed in this
 *                                  process: prints the median in ms
 *   render_seals --hosts           (Windows) every seal again in the
 *                                  floating-point states of real hosts, on
 *                                  this thread and on a CreateThread worker:
 *                                  fails unless each is byte for byte the
 *                                  first drawing and each state is as it was
 *
 * The emblems are made here from integer geometry, so that both sides stamp
 * exactly the same pictures: emblem 1 is a five-pointed star, emblem 2 a
 * 120 x 60 picture with grey and near-white pixels (ink) and pure white
 * (paper), stretched to the square. */
#if defined(_WIN32)
#include <windows.h>
#else
#define _POSIX_C_SOURCE 200809L
#include <iconv.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelvarion.h"
#include "seal_table.h"

typedef HDC(KELVARION_CALL* MakeSealFn)(int32_t, const char*, const char*, const char*, const char*,
                                        double, double, double, double, double, double, double,
                                        double, double, double, double, double, double, double,
                                        double, double, double, double, double, double, uint32_t,
                                        uint32_t, uint32_t, uint8_t**, int32_t*, int32_t*);
typedef int32_t(KELVARION_CALL* AddImageFn)(HBITMAP);

static MakeSealFn makeSeal;
static AddImageFn addImage;

/* ---- What differs between the two sides ---------------------------------- */

#if defined(_WIN32)

static int bindLibrary(void) {
    HMODULE dll = LoadLibraryA("Kelvarion.dll");
    if (dll == NULL) {
        fprintf(stderr, "cannot load Kelvarion.dll (error %lu)\n", (unsigned long)GetLastError());
        return 0;
    }
    makeSeal = (MakeSealFn)(void (*)(void))GetProcAddress(dll, "MakeSeal");
    addImage = (AddImageFn)(void (*)(void))GetProcAddress(dll, "AddImage");
    return makeSeal != NULL && addImage != NULL;
}

/* A 32-bit top-down DIB section holding the COLORREFs. */
static HBITMAP pictureBitmap(int32_t width, int32_t height, const uint32_t* pixels) {
    BITMAPINFO info;
    void* bits = NULL;
    HBITMAP bitmap;
    int32_t i;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (bitmap == NULL) return NULL;
    for (i = 0; i < width * height; ++i) {
        const uint32_t c = pixels[i]; /* 0x00BBGGRR to the B G R words of a DIB */
        ((uint32_t*)bits)[i] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    GdiFlush();
    return bitmap;
}

/* UTF-8 to GBK through UTF-16, as a Windows host would convert. */
static char* gbk(const char* utf8) {
    wchar_t wide[512];
    char* out;
    int n;
    if (utf8 == NULL) return NULL;
    n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 512);
    if (n <= 0) return NULL;
    out = (char*)malloc(1024);
    if (out == NULL) return NULL;
    if (WideCharToMultiByte(936, 0, wide, -1, out, 1024, NULL, NULL) <= 0) {
        free(out);
        return NULL;
    }
    return out;
}

static double nowMs(void) {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * (double)count.QuadPart / (double)frequency.QuadPart;
}

static int makeDirectory(const char* path) { return CreateDirectoryA(path, NULL) || GetLastError() == ERROR_ALREADY_EXISTS; }

#else

static int bindLibrary(void) {
    makeSeal = MakeSeal;
    addImage = AddImage;
    return 1;
}

static HBITMAP pictureBitmap(int32_t width, int32_t height, const uint32_t* pixels) {
    return CreateHostBitmap(width, height, pixels);
}

static char* gbk(const char* utf8) {
    iconv_t cd;
    char* in;
    char* out;
    char* at;
    size_t inLeft, outLeft = 1023;
    if (utf8 == NULL) return NULL;
    cd = iconv_open("GBK", "UTF-8");
    if (cd == (iconv_t)-1) return NULL;
    out = (char*)calloc(1, 1024);
    in = (char*)utf8;
    inLeft = strlen(utf8);
    at = out;
    if (out != NULL && iconv(cd, &in, &inLeft, &at, &outLeft) == (size_t)-1) {
        free(out);
        out = NULL;
    }
    iconv_close(cd);
    return out;
}

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return 1000.0 * (double)t.tv_sec + (double)t.tv_nsec / 1e6;
}

static int makeDirectory(const char* path) { return mkdir(path, 0755) == 0 || access(path, W_OK) == 0; }

#endif

/* ---- The emblems ---------------------------------------------------------- */

/* The star's corners in hundredths of a pixel of a 400 x 400 picture: outer
 * points on the inscribed circle, inner corners where the lines between
 * outer points cross, point up. */
static const int32_t kStar[10][2] = {
    {20000, 0},     {24490, 13820}, {39021, 13820}, {27265, 22361}, {31756, 36180},
    {20000, 27639}, {8244, 36180},  {12735, 22361}, {979, 13820},   {15510, 13820},
};

/* Even-odd test of a pixel centre, exactly, in integers. */
static int insideStar(int32_t x, int32_t y) {
    const int64_t px = 100 * (int64_t)x + 50, py = 100 * (int64_t)y + 50;
    int inside = 0, i;
    for (i = 0; i < 10; ++i) {
        const int64_t ax = kStar[i][0], ay = kStar[i][1];
        const int64_t bx = kStar[(i + 1) % 10][0], by = kStar[(i + 1) % 10][1];
        if ((ay > py) != (by > py)) {
            /* The edge crosses the centre's row: is the crossing right of it? */
            const int64_t lhs = (px - ax) * (by - ay), rhs = (bx - ax) * (py - ay);
            if (by > ay ? lhs < rhs : lhs > rhs) inside = !inside;
        }
    }
    return inside;
}

static int registerEmblems(void) {
    static uint32_t star[400 * 400];
    static uint32_t picture[120 * 60];
    int32_t x, y;
    HBITMAP a, b;
    for (y = 0; y < 400; ++y)
        for (x = 0; x < 400; ++x) star[y * 400 + x] = insideStar(x, y) ? 0x000000u : 0xFFFFFFu;
    for (y = 0; y < 60; ++y) {
        for (x = 0; x < 120; ++x) {
            uint32_t c = 0xFFFFFFu;
            if (x < 4 || y < 4 || x >= 116 || y >= 56) {
                c = 0x2020C0u; /* a red frame */
            } else if ((x / 10 + y / 10) % 2 == 0) {
                c = (x / 10) % 3 == 0 ? 0xF0F0F0u : 0xFEFFFFu; /* grey, near white: ink */
            }
            picture[y * 120 + x] = c;
        }
    }
    a = pictureBitmap(400, 400, star);
    b = pictureBitmap(120, 60, picture);
    return a != NULL && b != NULL && addImage(a) == 1 && addImage(b) == 1;
}

/* ---- Drawing -------------------------------------------------------------- */

static HDC draw(const struct SealCase* s, uint8_t** pixels, int32_t* width, int32_t* height) {
    char* face = gbk(s->face);
    char* t1 = gbk(s->text1);
    char* t2 = gbk(s->text2);
    char* t3 = gbk(s->text3);
    const double* m = s->m;
    HDC dc = makeSeal(s->shape, face, t1, t2, t3, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8],
                      m[9], m[10], m[11], m[12], m[13], m[14], m[15], m[16], m[17], m[18], m[19],
                      s->emblem, 0x0000FFu, s->dpi, pixels, width, height);
    free(face);
    free(t1);
    free(t2);
    free(t3);
    return dc;
}

static int writePgm(const char* path, const uint8_t* pixels, int32_t width, int32_t height) {
    const int32_t stride = (width + 3) & ~3;
    FILE* f = fopen(path, "wb");
    int32_t y;
    int ok;
    if (f == NULL) return 0;
    fprintf(f, "P5\n%d %d\n255\n", (int)width, (int)height);
    ok = 1;
    for (y = 0; y < height && ok; ++y) {
        /* The image is bottom-up: picture row y is memory row height - 1 - y. */
        ok = fwrite(pixels + (size_t)(height - 1 - y) * (size_t)stride, 1, (size_t)width, f) == (size_t)width;
    }
    return fclose(f) == 0 && ok;
}

static int compareDoubles(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static int timeCompanySeal(int count) {
    const struct SealCase* s = NULL;
    double* times;
    double first = 0;
    int i;
    for (i = 0; i < SEAL_CASE_COUNT; ++i)
        if (strcmp(kSealCases[i].name, TIMED_SEAL_CASE) == 0) s = &kSealCases[i];
    times = (double*)malloc(sizeof(double) * (size_t)(count > 0 ? count : 1));
    if (s == NULL || times == NULL || count <= 0) return 1;
    for (i = 0; i < count + 1; ++i) {
        uint8_t* pixels;
        int32_t w, h;
        const double start = nowMs();
        if (draw(s, &pixels, &w, &h) == NULL) {
            fprintf(stderr, "%s: MakeSeal failed\n", s->name);
            return 1;
        }
        /* The first render opens the fonts: reported on its own. */
        if (i > 0) {
            times[i - 1] = nowMs() - start;
        } else {
            first = nowMs() - start;
        }
    }
    qsort(times, (size_t)count, sizeof(double), compareDoubles);
    printf("%s seal: median %.3f ms over %d renders (fastest %.3f, slowest %.3f; the first, opening the fonts, %.3f)\n",
           TIMED_SEAL_CASE, count % 2 ? times[count / 2] : (times[count / 2 - 1] + times[count / 2]) / 2, count,
           times[0], times[count - 1], first);
    free(times);
    return 0;
}

/* ---- Hosts' floating-point states (Windows) -------------------------------- */

#if defined(_WIN32)

struct HostState {
    const char* host;
    uint16_t x87Control;
    uint32_t mxcsr;
};

/* Delphi XE2 and later unmask invalid operation, zero-divide and overflow in
 * MXCSR, Delphi 7 in the x87 control word; VB6, MSVC and .NET hosts and
 * every CreateThread worker run at 53-bit precision, Direct3D hosts at
 * 24-bit. */
static const struct HostState kHostStates[] = {
    {"Delphi XE2 (MXCSR $1900)", 0x037F, 0x1900},
    {"Delphi 7 (x87 $1332)", 0x1332, 0x1F80},
    {"VB6, MSVC, .NET (53-bit)", 0x027F, 0x1F80},
    {"Direct3D (24-bit)", 0x007F, 0x1F80},
};

struct FpState {
    uint16_t control, status;
    uint32_t mxcsr;
};

static struct FpState readFpState(void) {
    struct FpState s;
    __asm__ volatile("fnstcw %0" : "=m"(s.control));
    __asm__ volatile("fnstsw %0" : "=m"(s.status));
    __asm__ volatile("stmxcsr %0" : "=m"(s.mxcsr));
    return s;
}

static void setFpState(uint16_t control, uint32_t mxcsr) {
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(control));
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}

static uint8_t* g_reference[SEAL_CASE_COUNT];
static size_t g_referenceSize[SEAL_CASE_COUNT];

static size_t imageBytes(int32_t width, int32_t height) { return (size_t)((width + 3) & ~3) * (size_t)height; }

/* Draws the table in `state` and compares; the state is set back to the
 * program's own at the end. Returns the number of failures. */
static int drawTableIn(const struct HostState* state, const char* where) {
    const struct FpState own = readFpState();
    int failures = 0, i;
    for (i = 0; i < SEAL_CASE_COUNT; ++i) {
        uint8_t* pixels;
        int32_t w, h;
        struct FpState before, after;
        HDC dc;
        setFpState(state->x87Control, state->mxcsr);
        before = readFpState();
        dc = draw(&kSealCases[i], &pixels, &w, &h);
        after = readFpState();
        setFpState(own.control, own.mxcsr);
        if (dc == NULL) {
            printf("%s, %s: %s: MakeSeal failed\n", state->host, where, kSealCases[i].name);
            ++failures;
            continue;
        }
        if (before.control != after.control || before.status != after.status || before.mxcsr != after.mxcsr) {
            printf("%s, %s: %s: state %04x/%04x/%08lx became %04x/%04x/%08lx\n", state->host, where,
                   kSealCases[i].name, before.control, before.status, (unsigned long)before.mxcsr, after.control,
                   after.status, (unsigned long)after.mxcsr);
            ++failures;
        }
        if (imageBytes(w, h) != g_referenceSize[i] || memcmp(pixels, g_reference[i], g_referenceSize[i]) != 0) {
            printf("%s, %s: %s: not the same pixels\n", state->host, where, kSealCases[i].name);
            ++failures;
        }
    }
    return failures;
}

static DWORD WINAPI workerDrawsTable(LPVOID state) {
    return (DWORD)drawTableIn((const struct HostState*)state, "worker thread");
}

static int drawInHostStates(void) {
    int failures = 0, i;
    size_t k;
    for (i = 0; i < SEAL_CASE_COUNT; ++i) {
        uint8_t* pixels;
        int32_t w, h;
        if (draw(&kSealCases[i], &pixels, &w, &h) == NULL) return 1;
        g_referenceSize[i] = imageBytes(w, h);
        g_reference[i] = (uint8_t*)malloc(g_referenceSize[i]);
        if (g_reference[i] == NULL) return 1;
        memcpy(g_reference[i], pixels, g_referenceSize[i]);
    }
    for (k = 0; k < sizeof kHostStates / sizeof kHostStates[0]; ++k) {
        HANDLE worker;
        DWORD workerFailures = 1;
        failures += drawTableIn(&kHostStates[k], "main thread");
        worker = CreateThread(NULL, 0, workerDrawsTable, (LPVOID)&kHostStates[k], 0, NULL);
        if (worker == NULL || WaitForSingleObject(worker, INFINITE) != WAIT_OBJECT_0 ||
            !GetExitCodeThread(worker, &workerFailures)) {
            printf("%s: the worker thread did not run\n", kHostStates[k].host);
        }
        if (worker != NULL) CloseHandle(worker);
        failures += (int)workerFailures;
    }
    printf("%d seals in %d host states on the main thread and a worker: %d failures\n", SEAL_CASE_COUNT,
           (int)(sizeof kHostStates / sizeof kHostStates[0]), failures);
    return failures == 0 ? 0 : 1;
}

#endif

int main(int argc, char** argv) {
    int i;
    if (argc < 2) {
        fprintf(stderr, "usage: render_seals OUTDIR | --time N | --hosts\n");
        return 2;
    }
    if (!bindLibrary() || !registerEmblems()) {
        fprintf(stderr, "the library or its emblems are not available\n");
        return 1;
    }
    if (strcmp(argv[1], "--time") == 0) return timeCompanySeal(argc > 2 ? atoi(argv[2]) : 20);
#if defined(_WIN32)
    if (strcmp(argv[1], "--hosts") == 0) return drawInHostStates();
#endif
    if (!makeDirectory(argv[1])) {
        fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    for (i = 0; i < SEAL_CASE_COUNT; ++i) {
        const struct SealCase* s = &kSealCases[i];
        char path[1024];
        uint8_t* pixels;
        int32_t w, h;
        if (draw(s, &pixels, &w, &h) == NULL) {
            fprintf(stderr, "%s: MakeSeal failed\n", s->name);
            return 1;
        }
        snprintf(path, sizeof path, "%s/%s.pgm", argv[1], s->name);
        if (!writePgm(path, pixels, w, h)) {
            fprintf(stderr, "cannot write %s\n", path);
            return 1;
        }
    }
    printf("%d seals written to %s\n", SEAL_CASE_COUNT, argv[1]);
    return 0;
}
