/*
 * kelvarion_host.h - the functions a host of the fifteen exports uses on
 * Linux in place of GDI: bitmaps to register as emblems, a DC for
 * GetPreview and its pixels, the standard star, and the fonts texts are
 * drawn with. The Linux library exports them beside the fifteen of
 * kelvarion.h (which includes this header there); Kelvarion.dll has none,
 * a Windows host uses GDI itself.
 */
#ifndef KELVARION_HOST_H
#define KELVARION_HOST_H

#include "kelvarion.h"

#if !defined(_WIN32)

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Host functions (in place of GDI on Linux) --------------------------- */

/* A 32-bit bitmap from width x height COLORREFs, top row first; null for
 * sizes <= 0 or a null pointer. */
KELVARION_API HBITMAP KELVARION_CALL CreateHostBitmap(int32_t width, int32_t height,
                                                      const uint32_t* pixels) KELVARION_NOEXCEPT;

/* A bitmap from an uncompressed BMP file of 1, 4, 8, 24 or 32 bits per
 * pixel; null when the file is missing or malformed. */
KELVARION_API HBITMAP KELVARION_CALL LoadHostBitmap(const char* path) KELVARION_NOEXCEPT;

/* A memory DC holding a white 32-bit bitmap of that size (for GetPreview). */
KELVARION_API HDC KELVARION_CALL CreateHostDc(int32_t width, int32_t height) KELVARION_NOEXCEPT;

/* The COLORREF at (x, y) of the bitmap selected into `dc` (any DC of the
 * library, also the one MakeSeal returns); 0xFFFFFFFF outside it. */
KELVARION_API uint32_t KELVARION_CALL GetHostPixel(HDC dc, int32_t x,
                                                   int32_t y) KELVARION_NOEXCEPT;

/* A side x side bitmap of a black five-pointed star on white, point up: the
 * standard emblem of a round seal, to register with AddImage. Free it with
 * DeleteHostBitmap. Null for a side <= 0 or above 8192. */
KELVARION_API HBITMAP KELVARION_CALL CreateStarBitmap(int32_t side) KELVARION_NOEXCEPT;

/* The installed font family that texts in `face` are drawn with (a Windows
 * face name such as 宋体 is aliased to a Linux family first): its UTF-8 name
 * and zero byte into `family` (`size` bytes). Both names are UTF-8 here.
 * `replaced` (may be null) receives 1 when that family stands in for a face
 * that is not installed (仿宋 drawn in the Song face, say), else 0. The
 * name's length, or 0 when no font is found or it does not fit. */
KELVARION_API int32_t KELVARION_CALL GetFontFamily(const char* face, char* family, int32_t size,
                                                  int32_t* replaced) KELVARION_NOEXCEPT;

/* The Windows face name number `index` (from 0) that is aliased to a Linux
 * family, as UTF-8 into `face` (`size` bytes); its length, 0 past the last. */
KELVARION_API int32_t KELVARION_CALL GetKnownFontFace(int32_t index, char* face,
                                                     int32_t size) KELVARION_NOEXCEPT;

/* Makes the fonts of a font file (TrueType, OpenType, collections) available
 * by the family names the file declares, for every later text of the
 * process. 1 on success, 0 when the file is no font. */
KELVARION_API int32_t KELVARION_CALL AddFontFile(const char* path) KELVARION_NOEXCEPT;

/* Free them; null does nothing. */
KELVARION_API void KELVARION_CALL DeleteHostBitmap(HBITMAP bitmap) KELVARION_NOEXCEPT;
KELVARION_API void KELVARION_CALL DeleteHostDc(HDC dc) KELVARION_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* !_WIN32 */

#endif /* KELVARION_HOST_H */
