/*
 * kelvarion.h - official seals (stamps) for document-issuing applications.
 *
 * The library draws round and oval company seals with text along the arc and
 * an emblem in the middle, triangular, diamond and rectangular seals, and
 * handwritten signatures. A seal is described in millimetres; the library
 * renders it at twice the requested resolution on a 1-bit canvas and reduces
 * it 2 x 2 to an 8-bit image of ink levels (0 none ... 255 full) whose palette
 * runs from white to the seal colour. Named templates are kept in a store
 * file; seals travel as Base64 text and as 8-bit BMP files.
 *
 * Conventions
 *   - Texts are zero-terminated GBK (code page 936) byte strings; a null text
 *     is the empty text.
 *   - Lengths are millimetres, angles degrees, colours 0x00BBGGRR.
 *   - Success is 1 or a non-null handle, failure 0 or null. Nothing else is
 *     reported, nothing is logged, and no export throws.
 *   - Images are bottom-up: the first byte is the leftmost pixel of the bottom
 *     row, rows are padded to a multiple of 4 bytes.
 *   - The drawing exports share one process-wide canvas. Calls from several
 *     threads at once are taken one after the other (one lock), in an order
 *     that is the host's business. An image pointer stays valid until the
 *     next MakeSeal or PrepareWrite, from any thread, or until the library is
 *     unloaded.
 *   - Each export leaves the calling thread's floating-point state (x87
 *     control word, MXCSR, exception flags) as it found it, and draws the
 *     same pixels whatever that state is.
 *
 * Example: a 40 mm round seal at 300 dpi, written as a BMP file.
 *
 *     uint8_t* pixels; int32_t w, h;
 *     HDC dc = MakeSeal(KELVARION_SEAL_ROUND, "\xcb\xce\xcc\xe5", name, NULL, code,
 *                       40, 40, 1.2, 6.5, 6.5, 0.8, 240, 0, 14, 0, 0, 0, 0,
 *                       4, 4, 1, 3, 3, 1.5, 120, 0, 0x0000FF, 300,
 *                       &pixels, &w, &h);
 *     if (dc) SaveImageToBMP("seal.bmp", pixels, w, h, 300, 0x0000FF);
 */
#ifndef KELVARION_H
#define KELVARION_H

#include <stdint.h>

/* The calling convention of every export: stdcall on 32-bit Windows, as
 * the hosts of such DLLs declare it by default; the platform's own
 * elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define KELVARION_CALL __stdcall
#else
#define KELVARION_CALL
#endif

/* No export throws; C++ callers may rely on it. */
#if defined(__cplusplus)
#define KELVARION_NOEXCEPT noexcept
#else
#define KELVARION_NOEXCEPT
#endif

#if defined(_WIN32)
#include <windows.h>
/* The DLL's exports are named by its module-definition file. */
#define KELVARION_API
#else
#if defined(KELVARION_BUILDING)
#define KELVARION_API __attribute__((visibility("default")))
#else
#define KELVARION_API
#endif
/* Opaque handles of the library's drawing layer, standing in for GDI's. */
typedef struct HDC__* HDC;
typedef struct HBITMAP__* HBITMAP;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Shape codes (SealShape). Any other code renders a blank image. */
enum {
    KELVARION_SEAL_ROUND = 1,                 /* circle or oval, arc texts, emblem */
    KELVARION_SEAL_TRIANGLE = 2,              /* base on top, point at the bottom */
    KELVARION_SEAL_DIAMOND = 3,               /* rhombus touching the four edges */
    KELVARION_SEAL_RECTANGLE_ONE_LINE = 4,
    KELVARION_SEAL_RECTANGLE_TWO_LINES = 5,
    KELVARION_SEAL_RECTANGLE_TWO_COLUMNS = 6,
    KELVARION_SEAL_RECTANGLE_THREE_LINES = 7
};

/* ---- Seals ------------------------------------------------------------- */

/* Draws a seal. The twenty measurements follow the parameter block: width,
 * height, borderWidth, text1CharWidth, text1CharHeight, text1Offset,
 * text1ArcAngle, innerBorderGap, emblemSize, barWidth, barPenWidth, barHeight,
 * barOffset, text2CharWidth, text2CharHeight, text2Offset, text3CharWidth,
 * text3CharHeight, text3Offset, text3ArcAngle. Returns the DC holding the new
 * 8-bit image and writes its pixels, width and height; null on failure, and
 * then nothing is written. */
KELVARION_API HDC KELVARION_CALL MakeSeal(int32_t shape, const char* face, const char* text1,
                                          const char* text2, const char* text3, double width,
                                          double height, double borderWidth, double text1CharWidth,
                                          double text1CharHeight, double text1Offset,
                                          double text1ArcAngle, double innerBorderGap,
                                          double emblemSize, double barWidth, double barPenWidth,
                                          double barHeight, double barOffset,
                                          double text2CharWidth, double text2CharHeight,
                                          double text2Offset, double text3CharWidth,
                                          double text3CharHeight, double text3Offset,
                                          double text3ArcAngle, uint32_t emblemNumber,
                                          uint32_t colour, uint32_t dpi, uint8_t** pixels,
                                          int32_t* imageWidth,
                                          int32_t* imageHeight) KELVARION_NOEXCEPT;

/* Registers a bitmap as the next emblem number (1, 2, ...). The host keeps
 * the bitmap alive. 1 on success, 0 if the list cannot grow. */
KELVARION_API int32_t KELVARION_CALL AddImage(HBITMAP bitmap) KELVARION_NOEXCEPT;

/* ---- Template store ---------------------------------------------------- */

/* Saves a seal under a name (at most 255 bytes) with a 64 x 64 preview of the
 * given ink image; an existing name is overwritten in place. 1 on success. */
KELVARION_API int32_t KELVARION_CALL SaveToTemplate(int32_t shape, const char* name,
                                                    const char* face, const char* text1,
                                                    const char* text2, const char* text3,
                                                    double width, double height,
                                                    double borderWidth, double text1CharWidth,
                                                    double text1CharHeight, double text1Offset,
                                                    double text1ArcAngle, double innerBorderGap,
                                                    double emblemSize, double barWidth,
                                                    double barPenWidth, double barHeight,
                                                    double barOffset, double text2CharWidth,
                                                    double text2CharHeight, double text2Offset,
                                                    double text3CharWidth, double text3CharHeight,
                                                    double text3Offset, double text3ArcAngle,
                                                    uint32_t emblemNumber, uint32_t colour,
                                                    uint32_t dpi, const uint8_t* pixels,
                                                    uint32_t imageWidth,
                                                    uint32_t imageHeight) KELVARION_NOEXCEPT;

/* Loads a stored seal by name into the host's locations (face 64 bytes,
 * texts 512 bytes each, GBK). 1 on success, 0 (nothing written) otherwise. */
KELVARION_API int32_t KELVARION_CALL LoadFromTemplate(int32_t* shape, const char* name, char* face,
                                                      char* text1, char* text2, char* text3,
                                                      double* width, double* height,
                                                      double* borderWidth, double* text1CharWidth,
                                                      double* text1CharHeight, double* text1Offset,
                                                      double* text1ArcAngle,
                                                      double* innerBorderGap, double* emblemSize,
                                                      double* barWidth, double* barPenWidth,
                                                      double* barHeight, double* barOffset,
                                                      double* text2CharWidth,
                                                      double* text2CharHeight, double* text2Offset,
                                                      double* text3CharWidth,
                                                      double* text3CharHeight, double* text3Offset,
                                                      double* text3ArcAngle,
                                                      uint32_t* emblemNumber, uint32_t* colour,
                                                      uint32_t* dpi) KELVARION_NOEXCEPT;

/* Copies the 256-byte name field of record `index` into `name` and paints
 * its preview, tinted, at (0..63, 0..63) of `dc`. 0 past the end. */
KELVARION_API int32_t KELVARION_CALL GetPreview(int32_t index, char* name,
                                                HDC dc) KELVARION_NOEXCEPT;

/* Copies the whole store to `path` / takes `path` over as the store.
 * Nonzero on success, 0 on failure. */
KELVARION_API int32_t KELVARION_CALL BackupTemplate(const char* path) KELVARION_NOEXCEPT;
KELVARION_API int32_t KELVARION_CALL RestoreTemplate(const char* path) KELVARION_NOEXCEPT;

/* ---- Interchange ------------------------------------------------------- */

/* Writes a seal's shape and parameters as 2376 Base64 characters and a zero
 * byte into `text` (at least 2377 bytes). */
KELVARION_API void KELVARION_CALL TemplateToBase64(int32_t shape, char* text, const char* face,
                                                   const char* text1, const char* text2,
                                                   const char* text3, double width, double height,
                                                   double borderWidth, double text1CharWidth,
                                                   double text1CharHeight, double text1Offset,
                                                   double text1ArcAngle, double innerBorderGap,
                                                   double emblemSize, double barWidth,
                                                   double barPenWidth, double barHeight,
                                                   double barOffset, double text2CharWidth,
                                                   double text2CharHeight, double text2Offset,
                                                   double text3CharWidth, double text3CharHeight,
                                                   double text3Offset, double text3ArcAngle,
                                                   uint32_t emblemNumber, uint32_t colour,
                                                   uint32_t dpi) KELVARION_NOEXCEPT;

/* Loads a template text written by TemplateToBase64. 1 on success, 0 (and
 * nothing written) for a text of the wrong length or content. */
KELVARION_API int32_t KELVARION_CALL LoadFromBase64(int32_t* shape, const char* text, char* face,
                                                    char* text1, char* text2, char* text3,
                                                    double* width, double* height,
                                                    double* borderWidth, double* text1CharWidth,
                                                    double* text1CharHeight, double* text1Offset,
                                                    double* text1ArcAngle, double* innerBorderGap,
                                                    double* emblemSize, double* barWidth,
                                                    double* barPenWidth, double* barHeight,
                                                    double* barOffset, double* text2CharWidth,
                                                    double* text2CharHeight, double* text2Offset,
                                                    double* text3CharWidth,
                                                    double* text3CharHeight, double* text3Offset,
                                                    double* text3ArcAngle, uint32_t* emblemNumber,
                                                    uint32_t* colour,
                                                    uint32_t* dpi) KELVARION_NOEXCEPT;

/* The length of every template text: 2376. */
KELVARION_API int32_t KELVARION_CALL GetTemplateBase64Size(void) KELVARION_NOEXCEPT;

/* Writes an 8-bit ink image as a palettised BMP file. 1 on success. */
KELVARION_API int32_t KELVARION_CALL SaveImageToBMP(const char* fileName, const uint8_t* pixels,
                                                    int32_t width, int32_t height, uint32_t dpi,
                                                    uint32_t colour) KELVARION_NOEXCEPT;

/* Writes the Base64 text of that BMP file and a zero byte into `text`, which
 * holds GetImageBase64Size(width, height) + 1 bytes. */
KELVARION_API void KELVARION_CALL GetImageBase64(char* text, const uint8_t* pixels, int32_t width,
                                                 int32_t height, uint32_t dpi,
                                                 uint32_t colour) KELVARION_NOEXCEPT;

/* The number of characters GetImageBase64 writes, without the zero byte. */
KELVARION_API uint32_t KELVARION_CALL GetImageBase64Size(int32_t width,
                                                         int32_t height) KELVARION_NOEXCEPT;

/* ---- Handwriting -------------------------------------------------------- */

/* Starts a blank handwriting canvas of width x height image pixels in the
 * given colour and writes its pixel address. 1 on success. */
KELVARION_API int32_t KELVARION_CALL PrepareWrite(uint8_t** pixels, int32_t width, int32_t height,
                                                  uint32_t colour) KELVARION_NOEXCEPT;

/* Draws one stroke (image pixels) and brings the image up to date; writes the
 * pixel address again and returns the DC holding the image. */
KELVARION_API HDC KELVARION_CALL AddLine(uint8_t** pixels, int32_t x1, int32_t y1, int32_t x2,
                                         int32_t y2, int32_t width) KELVARION_NOEXCEPT;

#ifdef __cplusplus
}
#endif

/* On Linux the library also has the functions a host uses in place of GDI
 * (kelvarion_host.h). */
#if !defined(_WIN32)
#include "kelvarion_host.h"
#endif

#endif /* KELVARION_H */
