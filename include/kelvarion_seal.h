/*
 * kelvarion_seal.h - the seal library's interface for new hosts: UTF-8 texts,
 * a description with named fields, a context per thread, images the caller
 * owns, and an error code with a message for every failure.
 *
 * It stands beside the fifteen exports of kelvarion.h in the same library
 * and draws with the same code: a seal described here comes out byte for
 * byte as MakeSeal draws the same values.
 *
 * Where it is exported: this interface is the Linux library's
 * (libkelvarion.so, with the host functions of kelvarion_host.h and the
 * fifteen exports). The Windows build, Kelvarion.dll, exports the fifteen
 * functions of kelvarion.h and nothing else, under their undecorated
 * stdcall names; no second DLL offers this interface on Windows (it would
 * lack the PNG encoder, the font functions and stamping there).
 *
 * Conventions
 *   - Texts are zero-terminated UTF-8; NULL is the empty text. Any character
 *     a font has can be drawn (not only those of GBK): a character no
 *     installed font has is KELVARION_ERROR_FONT_NOT_FOUND, not left out.
 *   - Lengths are millimetres, angles degrees, colours 0xRRGGBB (as #RRGGBB
 *     is written: red in bits 16-23).
 *   - Every function that can fail returns a kelvarion_status; on failure
 *     kelvarion_context_message() says why (naming the field of a bad
 *     argument) and no output is written.
 *   - A context holds everything a render needs (drawing surfaces,
 *     registered emblems). Use each context from one thread at a time; any
 *     number of threads may each render with a context of their own at the
 *     same time. Nothing is shared between contexts.
 *   - Images, templates and encoded files belong to the caller, who frees
 *     them with the matching _free function; they stay valid after the
 *     context is freed.
 *   - Enumerations are passed as themselves, but every struct field that
 *     holds one is an int32_t (the enumeration named in its comment), so
 *     that a struct has the same layout whatever size a compiler gives an
 *     enum.
 *
 * Example: the company seal as a PNG file.
 *
 *     kelvarion_context* ctx;
 *     kelvarion_seal* seal;
 *     kelvarion_image* image;
 *     const char* fields[] = {"name", "北京星河科技有限公司", "code", "1101080123456", NULL};
 *     if (kelvarion_context_create(&ctx) != KELVARION_OK) return 1;
 *     if (kelvarion_seal_preset(ctx, "company", fields, 0, &seal) == KELVARION_OK &&
 *         kelvarion_render(ctx, seal, KELVARION_FORMAT_RGBA, &image) == KELVARION_OK) {
 *         kelvarion_image_save(ctx, image, "seal.png", KELVARION_FILE_PNG);
 *         kelvarion_image_free(image);
 *     } else {
 *         fprintf(stderr, "%s\n", kelvarion_context_message(ctx));
 *     }
 *     kelvarion_seal_free(seal);
 *     kelvarion_context_free(ctx);
 */
#ifndef KELVARION_SEAL_H
#define KELVARION_SEAL_H

#include <stddef.h>
#include <stdint.h>

#include "kelvarion_version.h"

#if defined(_WIN32)
#define KELVARION_SEAL_API
#elif defined(KELVARION_BUILDING)
#define KELVARION_SEAL_API __attribute__((visibility("default")))
#else
#define KELVARION_SEAL_API
#endif

#if defined(__cplusplus)
#define KELVARION_SEAL_NOEXCEPT noexcept
extern "C" {
#else
#define KELVARION_SEAL_NOEXCEPT
#endif

/* ---- Version ------------------------------------------------------------ */

/* The library's version as "MAJOR.MINOR.PATCH", the same as the
 * KELVARION_VERSION_* macros of the header it was built with (compare them
 * to see which library a host has loaded). */
KELVARION_SEAL_API const char* kelvarion_version(void) KELVARION_SEAL_NOEXCEPT;

/* ---- Results ------------------------------------------------------------ */

typedef enum kelvarion_status {
    KELVARION_OK = 0,
    KELVARION_ERROR_BAD_ARGUMENT = 1,   /* a field or argument is wrong; the message names it */
    KELVARION_ERROR_SIZE_LIMIT = 2,     /* an image over 1 GiB, a text too long for its field */
    KELVARION_ERROR_FONT_NOT_FOUND = 3, /* a character of a text that no installed font has */
    KELVARION_ERROR_OUT_OF_MEMORY = 4,
    KELVARION_ERROR_UNKNOWN_EMBLEM = 5, /* an emblem number the context has not registered */
    KELVARION_ERROR_NOT_FOUND = 6,      /* no template of that name */
    KELVARION_ERROR_IO = 7,             /* a file or the store could not be read or written */
    KELVARION_ERROR_DRAWING = 8,        /* the drawing layer refused a bitmap, pen or font */
    KELVARION_ERROR_BAD_DOCUMENT = 9,   /* a document to stamp is not a PDF or an image that can be read */
    KELVARION_ERROR_UNAVAILABLE = 10    /* the stamping module is missing or of another version */
} kelvarion_status;

/* A short name of a status ("bad argument", ...); never NULL. */
KELVARION_SEAL_API const char* kelvarion_status_name(kelvarion_status status) KELVARION_SEAL_NOEXCEPT;

/* ---- Contexts ----------------------------------------------------------- */

typedef struct kelvarion_context kelvarion_context;

/* Creates a context. KELVARION_ERROR_OUT_OF_MEMORY or _DRAWING on failure
 * (with *context set to NULL). */
KELVARION_SEAL_API kelvarion_status kelvarion_context_create(kelvarion_context** context) KELVARION_SEAL_NOEXCEPT;

/* Frees a context and the emblems registered on it; NULL does nothing. */
KELVARION_SEAL_API void kelvarion_context_free(kelvarion_context* context) KELVARION_SEAL_NOEXCEPT;

/* The message of the last call on this context that failed, "" after one
 * that succeeded (UTF-8, valid until the next call on the context). */
KELVARION_SEAL_API const char* kelvarion_context_message(const kelvarion_context* context) KELVARION_SEAL_NOEXCEPT;

/* What the last call on this context that succeeded wants its caller to
 * know, a line for each KELVARION_NOTICE_* it reported ("" when nothing;
 * valid until the next call on the context). */
KELVARION_SEAL_API const char* kelvarion_context_notice(const kelvarion_context* context) KELVARION_SEAL_NOEXCEPT;

/* ---- Emblems ------------------------------------------------------------ */

/* The standard five-pointed star, known to every context without being
 * registered. It is drawn at the emblem square's own size on the canvas
 * (twice its image pixels, within 16 to 2048), as CreateStarBitmap draws a
 * star of that side, so its pixels map one to one onto the seal's. */
#define KELVARION_EMBLEM_STAR 0xFFFFFFFFu

/* Registers a picture as the context's next emblem number (1, 2, ...),
 * copied: `rgba` holds width x height pixels of 4 bytes (red, green, blue,
 * alpha), the top row first, rows `stride` bytes apart. When the seal is
 * drawn, fully transparent and pure white pixels are paper and every other
 * pixel is ink. */
KELVARION_SEAL_API kelvarion_status kelvarion_emblem_add_rgba(kelvarion_context* context, uint32_t width,
                                                             uint32_t height, const uint8_t* rgba,
                                                             size_t stride, uint32_t* number) KELVARION_SEAL_NOEXCEPT;

/* Registers an uncompressed BMP file (1, 4, 8, 24 or 32 bits per pixel) as
 * the context's next emblem number; its white pixels are paper. */
KELVARION_SEAL_API kelvarion_status kelvarion_emblem_add_bmp_file(kelvarion_context* context, const char* path,
                                                                 uint32_t* number) KELVARION_SEAL_NOEXCEPT;

/* Unregisters emblem `number` and frees the context's copy of its picture.
 * The number is not given to another emblem; a seal drawn with it is then
 * KELVARION_ERROR_UNKNOWN_EMBLEM, as is removing a number that is not
 * registered (0, KELVARION_EMBLEM_STAR, one removed already). */
KELVARION_SEAL_API kelvarion_status kelvarion_emblem_remove(kelvarion_context* context,
                                                           uint32_t number) KELVARION_SEAL_NOEXCEPT;

/* The number of emblems registered on the context now (those removed do
 * not count). */
KELVARION_SEAL_API uint32_t kelvarion_emblem_count(const kelvarion_context* context) KELVARION_SEAL_NOEXCEPT;

/* ---- Seal descriptions -------------------------------------------------- */

typedef enum kelvarion_shape {
    KELVARION_SHAPE_ROUND = 1,                 /* circle or oval, arc texts, emblem */
    KELVARION_SHAPE_TRIANGLE = 2,
    KELVARION_SHAPE_DIAMOND = 3,
    KELVARION_SHAPE_RECTANGLE_ONE_LINE = 4,
    KELVARION_SHAPE_RECTANGLE_TWO_LINES = 5,
    KELVARION_SHAPE_RECTANGLE_TWO_COLUMNS = 6,
    KELVARION_SHAPE_RECTANGLE_THREE_LINES = 7
} kelvarion_shape;

/* A seal. The measurements are those of MakeSeal, in the same order and
 * meaning (kelvarion.h; kelvarion_measurement_at names each). `size` is
 * sizeof(kelvarion_seal) as the caller was compiled: a later version of the
 * library that adds fields at the end still takes this one, and this one
 * takes a later description whose added fields are all zero.
 * kelvarion_seal_init sets it.
 *
 * Faces are drawn as named: "DejaVu Sans" draws DejaVu Sans (and characters
 * it lacks from the next font that has them), an uninstalled name the
 * installed face of its style (kelvarion_font_faces says which). The fifteen
 * exports of kelvarion.h draw as GDI does for the GB2312 character set they
 * ask for: a face without Chinese characters, or a name no font has, is
 * drawn with the Song face (宋体). */
typedef struct kelvarion_seal {
    uint32_t size;
    int32_t shape;          /* kelvarion_shape */
    const char* face;       /* font face, "宋体", "黑体", "楷体", "仿宋" or an installed family; NULL: 宋体 */
    const char* text1;      /* round seals: along the upper arc */
    const char* text2;
    const char* text3;
    double width;           /* mm; the image is trunc(width * dpi / 25.4) pixels wide */
    double height;
    double borderWidth;
    double text1CharWidth;
    double text1CharHeight;
    double text1Offset;     /* may be negative, as the other three offsets */
    double text1ArcAngle;   /* degrees */
    double innerBorderGap;
    double emblemSize;
    double barWidth;
    double barPenWidth;
    double barHeight;
    double barOffset;
    double text2CharWidth;
    double text2CharHeight;
    double text2Offset;
    double text3CharWidth;
    double text3CharHeight;
    double text3Offset;
    double text3ArcAngle;   /* degrees; 0 puts text3 of a round seal on a straight line */
    uint32_t emblem;        /* 0 none, a registered number, or KELVARION_EMBLEM_STAR */
    uint32_t colour;        /* 0xRRGGBB */
    uint32_t dpi;           /* dots per inch of the image */

    /* Added after the first description (KELVARION_SEAL_SIZE_1 is the size
     * before them). All zero, a seal draws as MakeSeal draws it; the fifteen
     * exports and the template store have none of them. */
    const char* text1Face;  /* a face for one text; NULL: `face` */
    const char* text2Face;
    const char* text3Face;
    int32_t text1Weight;    /* 1 ... 1000 (400 regular, 700 bold, 900 heavy); 0: the shape's own
                               (heavy along a round seal's upper arc, bold elsewhere) */
    int32_t text2Weight;
    int32_t text3Weight;
    int32_t sequenceWeight;
    const char* sequence;   /* round seals: a line of its own under the others, "(1)", "(2)" ... */
    const char* sequenceFace;
    double sequenceCharWidth;
    double sequenceCharHeight;
    double sequenceOffset;  /* mm from the centre down to the top of its characters */
    double innerBorderWidth; /* mm, the inner border's line (innerBorderGap not 0); 0: borderWidth */
} kelvarion_seal;

/* The size of the first kelvarion_seal, which every later library still
 * takes (its later fields read as zero). */
#define KELVARION_SEAL_SIZE_1 ((size_t)offsetof(kelvarion_seal, text1Face))

/* Zeroes the `size` bytes of a description (sizeof the caller's
 * kelvarion_seal, which kelvarion_seal_init passes) and sets its size, a
 * round shape, the colour red (0xFF0000) and 300 dpi; it never writes past
 * `size`. KELVARION_ERROR_BAD_ARGUMENT, nothing written, for a null
 * description or a size that is no kelvarion_seal's. */
KELVARION_SEAL_API kelvarion_status kelvarion_seal_init_size(kelvarion_seal* seal, size_t size) KELVARION_SEAL_NOEXCEPT;

static inline kelvarion_status kelvarion_seal_init(kelvarion_seal* seal) {
    return kelvarion_seal_init_size(seal, sizeof *seal);
}

/* Frees a description the library made (kelvarion_seal_preset); NULL does
 * nothing. Never pass one of the caller's own. */
KELVARION_SEAL_API void kelvarion_seal_free(kelvarion_seal* seal) KELVARION_SEAL_NOEXCEPT;

/* ---- The measurement table ---------------------------------------------- */
/*
 * The twenty measurements of a description under their names (the names
 * of the kelvarion_seal fields and of the keys of a JSON description), in
 * the order of the struct, with their kinds: what a host needs to read or
 * write a description field by field.
 */

typedef enum kelvarion_measurement_kind {
    KELVARION_MEASUREMENT_SIZE = 1,   /* millimetres, not negative */
    KELVARION_MEASUREMENT_OFFSET = 2, /* millimetres, either sign */
    KELVARION_MEASUREMENT_ANGLE = 3   /* degrees, at most a full turn either way */
} kelvarion_measurement_kind;

typedef struct kelvarion_measurement {
    const char* name;      /* "width", "text1CharWidth", ... */
    int32_t kind;          /* kelvarion_measurement_kind */
    size_t offset;         /* offsetof(kelvarion_seal, <name>): the double it is */
    const char* help;      /* one line on what it measures ("width of the seal, mm") */
} kelvarion_measurement;

/* 20. */
KELVARION_SEAL_API size_t kelvarion_measurement_count(void) KELVARION_SEAL_NOEXCEPT;

/* Measurement `index`, from 0 in the struct's order; NULL past the last.
 * The entry is the library's and lives as long as it is loaded. */
KELVARION_SEAL_API const kelvarion_measurement* kelvarion_measurement_at(size_t index) KELVARION_SEAL_NOEXCEPT;

/* ---- Presets ------------------------------------------------------------ */
/*
 * The standard seals, each a complete description and the named fields a
 * host fills in. A field name means the same in every preset ("name" is
 * the company's or the person's name, whichever text the preset draws it
 * as): "name", "title", "code", "tax-number", "english-name",
 * "sequence-number".
 */

/* The texts of a description, as a set. */
#define KELVARION_TEXT1 1u
#define KELVARION_TEXT2 2u
#define KELVARION_TEXT3 4u
#define KELVARION_TEXT_SEQUENCE 8u  /* the sequence number (kelvarion_seal.sequence) */

typedef struct kelvarion_preset_field {
    const char* name;        /* "name", ... */
    uint32_t texts;          /* the texts it fills (KELVARION_TEXT1 | ...); a value for two
                                texts is split, the first half of its characters (the larger
                                when odd) into the lower-numbered text */
    const char* help;        /* what it holds and where it is drawn */
    const char* sample;      /* a sample value; "" when there is none */
    int32_t optional;        /* 1: a seal without it is complete */
} kelvarion_preset_field;

typedef struct kelvarion_preset {
    const char* name;        /* "company", ... */
    const char* description; /* one line: what the seal is and how it looks */
    size_t field_count;
    const kelvarion_preset_field* fields;  /* in the order the seal reads */
    const char* rule;        /* the rule it is made to, for kelvarion_rule_load ("invoice-2011-7"),
                                or "" when no regulation fixes its figures */
    const char* clause;      /* the regulation and clause it follows, or "" */
} kelvarion_preset;

/* The number of presets. */
KELVARION_SEAL_API size_t kelvarion_preset_count(void) KELVARION_SEAL_NOEXCEPT;

/* Preset `index`, from 0 in the order of their names; NULL past the last.
 * The entry is the library's and lives as long as it is loaded. */
KELVARION_SEAL_API const kelvarion_preset* kelvarion_preset_at(size_t index) KELVARION_SEAL_NOEXCEPT;

/* Fill the sample value of every field not given. */
#define KELVARION_PRESET_SAMPLES 1u

/* A new description from the named preset with its fields filled:
 * `fields` is NULL or a list of field name and value pairs (UTF-8) ended
 * by a NULL name, {"name", "北京星河科技有限公司", "code", "1101080123456",
 * NULL}; a field not given keeps the preset's own text (a title) or none.
 * The texts are copied: the description owns them. Free it with
 * kelvarion_seal_free; its fields may be changed before it is rendered.
 * KELVARION_ERROR_BAD_ARGUMENT for a name that is no preset, a field the
 * preset does not have or gets twice, a name without a value, or a value
 * that is not UTF-8; the message names it. */
KELVARION_SEAL_API kelvarion_status kelvarion_seal_preset(kelvarion_context* context, const char* preset,
                                                         const char* const* fields, uint32_t flags,
                                                         kelvarion_seal** seal) KELVARION_SEAL_NOEXCEPT;

/* ---- Rendering ---------------------------------------------------------- */

typedef enum kelvarion_format {
    KELVARION_FORMAT_INK = 0,  /* 1 byte per pixel: ink level, 0 none ... 255 full */
    KELVARION_FORMAT_RGBA = 1  /* 4 bytes: the seal colour, alpha = ink level (straight) */
} kelvarion_format;

typedef struct kelvarion_image {
    uint32_t width;            /* pixels */
    uint32_t height;
    size_t stride;             /* bytes from one row to the next */
    int32_t format;            /* kelvarion_format */
    uint32_t colour;           /* the seal colour, 0xRRGGBB */
    uint32_t dpi;
    uint8_t* pixels;           /* the top row first */
} kelvarion_image;

/* Renders a seal into a new image of the given format. The image is the
 * caller's; free it with kelvarion_image_free. */
KELVARION_SEAL_API kelvarion_status kelvarion_render(kelvarion_context* context, const kelvarion_seal* seal,
                                                    kelvarion_format format,
                                                    kelvarion_image** image) KELVARION_SEAL_NOEXCEPT;

/* Frees an image; NULL does nothing. */
KELVARION_SEAL_API void kelvarion_image_free(kelvarion_image* image) KELVARION_SEAL_NOEXCEPT;

typedef enum kelvarion_file_format {
    KELVARION_FILE_PNG = 0,  /* 8-bit palette with transparency: the seal colour, alpha = ink */
    KELVARION_FILE_BMP = 1,  /* 8-bit palette from white to the seal colour, as SaveImageToBMP */
    KELVARION_FILE_BMP_BASE64 = 2  /* that BMP file as one line of Base64 text, as GetImageBase64 */
} kelvarion_file_format;

/* Encodes an image as the bytes of a file (an RGBA image gives its alpha
 * as the ink level). Free *data with kelvarion_bytes_free. */
KELVARION_SEAL_API kelvarion_status kelvarion_image_encode(kelvarion_context* context, const kelvarion_image* image,
                                                          kelvarion_file_format file_format, uint8_t** data,
                                                          size_t* size) KELVARION_SEAL_NOEXCEPT;

/* Writes an image as a file, replacing what is at `path` as
 * kelvarion_file_write does (without flags): on failure the file is as it
 * was and nothing is left behind. */
KELVARION_SEAL_API kelvarion_status kelvarion_image_save(kelvarion_context* context, const kelvarion_image* image,
                                                        const char* path,
                                                        kelvarion_file_format file_format) KELVARION_SEAL_NOEXCEPT;

KELVARION_SEAL_API void kelvarion_bytes_free(uint8_t* data) KELVARION_SEAL_NOEXCEPT;

/* Reads a PNG file as ink levels (KELVARION_FORMAT_INK), to measure a seal
 * in it: the ink is the alpha of a picture with transparency (as seals are
 * saved), else how far each pixel is from white (255 less its darkest
 * channel: the ink of a seal scanned on white paper). Its dpi is the file's
 * (pHYs), 0 when it records none. KELVARION_ERROR_IO for a file that is no
 * PNG (and on Windows, which reads none). Free it with kelvarion_image_free. */
KELVARION_SEAL_API kelvarion_status kelvarion_image_load(kelvarion_context* context, const char* path,
                                                        kelvarion_image** image) KELVARION_SEAL_NOEXCEPT;

/* ---- Files -------------------------------------------------------------- */
/*
 * How the library writes every file (images, stamped documents, and bytes
 * a host hands it): the new content goes whole to a temporary file beside
 * the target (".NAME.kelvarion-XXXXXX"), is flushed to the disk, and is
 * then renamed over the target, keeping its permissions. A full disk, a
 * failing write or a process killed at any moment leaves the old file or
 * the complete new one; a temporary file a killed process left is removed
 * by the next write to the same place. A symbolic link is followed; a
 * device or FIFO is written through once the content is complete; a
 * directory is refused.
 *
 * A target with several names (hard links) is never lost either. By
 * default its name gets the new file and the other names keep the old one
 * (KELVARION_NOTICE_OTHER_NAMES_KEPT, and kelvarion_context_notice says
 * so); with KELVARION_WRITE_INTO_LINKS the new content is copied into the
 * file itself, under every name, once its old content is kept in a copy
 * beside it (".NAME.kelvarion-old-..."), which is removed when the copy is
 * complete; a copy a killed process left unfinished is undone from it by
 * the next write to the same file.
 */

#define KELVARION_WRITE_INTO_LINKS 0x1u  /* a file with several names gets the new content under every one */

/* The other names of a target with several names (hard links) kept the old
 * file: only this name has the new one. */
#define KELVARION_NOTICE_OTHER_NAMES_KEPT 0x4u

/* Writes `size` bytes as the file at `path`. `flags`: KELVARION_WRITE_*;
 * `notices` (may be NULL) receives KELVARION_NOTICE_* flags.
 * KELVARION_ERROR_IO, the message naming the path and the cause ("cannot
 * write \"seal.png\": No space left on device"), when it cannot. */
KELVARION_SEAL_API kelvarion_status kelvarion_file_write(kelvarion_context* context, const char* path,
                                                        const uint8_t* data, size_t size, uint32_t flags,
                                                        uint32_t* notices) KELVARION_SEAL_NOEXCEPT;

/* Removes from `directory` every temporary file of the library's writes
 * that no process holds any more: what killed runs left of files that will
 * not be written again (each write removes its own target's). Writes how
 * many went to `removed` (may be NULL). */
KELVARION_SEAL_API kelvarion_status kelvarion_file_remove_leftovers(kelvarion_context* context, const char* directory,
                                                                   size_t* removed) KELVARION_SEAL_NOEXCEPT;

/* Documents: the seal as vectors, at its size in millimetres, in its
 * colour, drawn as the image is (glyph outlines placed as the raster
 * places them; the star as a path, other emblems as their pixels). */
typedef enum kelvarion_document_format {
    KELVARION_DOCUMENT_SVG = 1, /* UTF-8 text */
    KELVARION_DOCUMENT_PDF = 2  /* one page of the seal's size, the seal a form XObject blended as multiply */
} kelvarion_document_format;

/* The document's bytes, and a zero byte after them, into a buffer the caller
 * frees with kelvarion_bytes_free; `size` counts the document alone. */
KELVARION_SEAL_API kelvarion_status kelvarion_render_document(kelvarion_context* context, const kelvarion_seal* seal,
                                                             kelvarion_document_format document_format,
                                                             uint8_t** data, size_t* size) KELVARION_SEAL_NOEXCEPT;

/* ---- Layout ------------------------------------------------------------- */
/*
 * Where a seal puts its texts, from the numbers the drawing places them
 * with: every text the shape draws, each character with its cell, and the
 * seal's outline, in image pixels from the top left corner of the image
 * (x to the right, y down; a pixel's centre is at +0.5). The layout check
 * and fit work on the same numbers.
 *
 * A character's cell is as wide as its advance (the text's character width,
 * half of it for a narrow character such as a Latin letter or a digit) and
 * as high as the character height, turned `rotation` degrees clockwise
 * about its centre. Arc characters are placed exactly; the characters of a
 * straight line lie side by side by those advances about the line's exact
 * middle.
 */

typedef enum kelvarion_text_path {
    KELVARION_PATH_ARC = 1,     /* one character at a time along an ellipse (round seals) */
    KELVARION_PATH_LINE = 2,    /* a straight line, centred */
    KELVARION_PATH_COLUMN = 3   /* one character under the other */
} kelvarion_text_path;

typedef struct kelvarion_layout_character {
    int32_t text;             /* 1, 2 or 3; 4 the sequence number */
    uint32_t index;           /* its place in the text, from 0 (a character beyond U+FFFF is one) */
    uint32_t byte_offset;     /* where it starts in the text's UTF-8 */
    uint32_t byte_length;
    double x, y;              /* the centre of its cell */
    double rotation;          /* degrees clockwise from upright, as the font is drawn */
    double width, height;     /* the cell */
    double anchor_x, anchor_y; /* the point it is drawn from: the middle of the cell's top edge,
                                  or of its bottom edge for text standing on the lower arc */
} kelvarion_layout_character;

typedef struct kelvarion_layout_text {
    int32_t text;             /* 1, 2 or 3; 4 the sequence number */
    int32_t path;             /* kelvarion_text_path */
    int32_t weight;           /* 700 bold, 900 heavy */
    int32_t standing;         /* 1: the characters stand on their anchors (bottom edge) */
    double char_width, char_height;   /* image pixels */
    size_t first_character;   /* its characters: characters[first_character] ... */
    size_t character_count;
} kelvarion_layout_text;

typedef enum kelvarion_outline_kind {
    KELVARION_OUTLINE_ELLIPSE = 1,
    KELVARION_OUTLINE_POLYGON = 2
} kelvarion_outline_kind;

typedef struct kelvarion_layout {
    uint32_t width, height;   /* the image, pixels */
    int32_t outline;          /* kelvarion_outline_kind: the outer edge of the border */
    double centre_x, centre_y, radius_x, radius_y;  /* an ellipse */
    size_t corner_count;      /* a polygon: 3 or 4 corners, clockwise on the image */
    double corners[8];        /* x0, y0, x1, y1, ... */
    double border;            /* how far inside the outline the border's lines (and an
                                 inner border and its gap) reach; 0 without a border */
    double emblem_x, emblem_y, emblem_size;  /* the emblem's square (its top left corner and
                                 side) when the seal draws one, else all 0 */
    size_t text_count;        /* the texts the shape draws, an empty one too, in drawing order
                                 (a round seal's sequence number only when it has one) */
    kelvarion_layout_text texts[4];
    size_t character_count;
    kelvarion_layout_character* characters;  /* every character of those texts */
} kelvarion_layout;

/* The layout of a seal, checked as a render checks it (but no glyph is
 * looked up). Free it with kelvarion_layout_free. */
KELVARION_SEAL_API kelvarion_status kelvarion_seal_layout(kelvarion_context* context, const kelvarion_seal* seal,
                                                         kelvarion_layout** layout) KELVARION_SEAL_NOEXCEPT;

KELVARION_SEAL_API void kelvarion_layout_free(kelvarion_layout* layout) KELVARION_SEAL_NOEXCEPT;

/* ---- Layout check and fit ----------------------------------------------- */
/*
 * What a seal would draw without a word but no one could read: characters
 * of an arc text that touch, texts that run over the border or outside
 * the seal or over each other, an arc with no room, an emblem or a border
 * too large. A character is judged by the part of its cell where the seal
 * faces put their ink; characters that reach into each other by at most
 * an image pixel touch but do not overlap.
 */

typedef enum kelvarion_finding_kind {
    KELVARION_FINDING_BORDER_TOO_WIDE = 1,    /* wider than a quarter of the seal */
    KELVARION_FINDING_EMBLEM_TOO_LARGE = 2,   /* larger than the space inside the border */
    KELVARION_FINDING_ARC_WITHOUT_ROOM = 3,   /* an arc text's offset leaves its ellipse no room */
    KELVARION_FINDING_OUTSIDE_SEAL = 4,       /* a text runs over the seal's edge */
    KELVARION_FINDING_INTO_BORDER = 5,        /* a text runs into the border's lines */
    KELVARION_FINDING_CHARACTERS_OVERLAP = 6, /* characters of an arc text overlap each other */
    KELVARION_FINDING_TEXTS_OVERLAP = 7       /* two texts overlap */
} kelvarion_finding_kind;

typedef struct kelvarion_finding {
    int32_t kind;             /* kelvarion_finding_kind */
    int32_t text;             /* the text it concerns (1 to 3, 4 the sequence number); 0 for the
                                 border and the emblem */
    int32_t other_text;       /* two texts overlapping: the second, else 0 */
    uint32_t character;       /* the first character concerned, by its place in the text
                                 (as kelvarion_layout_character.index) */
    uint32_t other_character; /* characters overlapping: the second of the first pair */
    uint32_t pairs;           /* characters overlapping: how many pairs */
    double millimetres;       /* by how much: the overlap, how far over the edge or into the
                                 border, how much too large or too wide */
    int32_t fit_helps;        /* 1: kelvarion_seal_fit mends this kind on a round seal */
    const char* fields;       /* the measurements to change, comma-separated ("text1ArcAngle,
                                 text1CharWidth") */
    const char* message;      /* one sentence (UTF-8) naming them */
} kelvarion_finding;

typedef struct kelvarion_findings {
    size_t count;             /* 0: nothing found */
    kelvarion_finding* findings;
} kelvarion_findings;

/* Checks a seal's layout (the description is checked as a render checks
 * it, glyphs aside). Free the findings with kelvarion_findings_free. */
KELVARION_SEAL_API kelvarion_status kelvarion_seal_check(kelvarion_context* context, const kelvarion_seal* seal,
                                                        kelvarion_findings** findings) KELVARION_SEAL_NOEXCEPT;

KELVARION_SEAL_API void kelvarion_findings_free(kelvarion_findings* findings) KELVARION_SEAL_NOEXCEPT;

/* Renders a seal and encodes it as the bytes of a file, in one call: the
 * bytes kelvarion_render and kelvarion_image_encode give for it, without an
 * image for the caller to free. Free *data with kelvarion_bytes_free. With
 * `findings` not NULL the seal's layout is checked in the same call, as
 * kelvarion_seal_check does (free them with kelvarion_findings_free). */
KELVARION_SEAL_API kelvarion_status kelvarion_render_encode(kelvarion_context* context, const kelvarion_seal* seal,
                                                           kelvarion_file_format file_format, uint8_t** data,
                                                           size_t* size,
                                                           kelvarion_findings** findings) KELVARION_SEAL_NOEXCEPT;

/* Renders a seal into a new image as kelvarion_render does and, with
 * `findings` not NULL, checks its layout in the same call, as
 * kelvarion_seal_check does (free them with kelvarion_findings_free): a
 * host that reports the findings of every render makes one call a seal.
 * On failure neither output is written. */
KELVARION_SEAL_API kelvarion_status kelvarion_render_checked(kelvarion_context* context, const kelvarion_seal* seal,
                                                            kelvarion_format format, kelvarion_image** image,
                                                            kelvarion_findings** findings) KELVARION_SEAL_NOEXCEPT;

/* Fits a round seal's arc texts: chooses the character width and the arc
 * of text1, and of text3 when it runs along the lower arc, so that a name
 * of 2 to 40 characters stands inside the border with its characters
 * apart and clear of the other texts. The design size stays while the
 * characters fit at it and the arc grows with the name (up to 300 degrees,
 * 20 degrees clear of the lower arc at either end); past that the
 * characters narrow to 0.7 of their height, and a name too long even then
 * gets shorter characters. Writes the six measurements into `seal` (in
 * hundredths of a millimetre and tenths of a degree); nothing else
 * changes. KELVARION_ERROR_BAD_ARGUMENT, nothing written, for a seal that
 * is not round. */
KELVARION_SEAL_API kelvarion_status kelvarion_seal_fit(kelvarion_context* context,
                                                      kelvarion_seal* seal) KELVARION_SEAL_NOEXCEPT;

/* ---- Conformance -------------------------------------------------------- */
/*
 * A seal held against the rule it must follow, measured from its image, not
 * from its description: the outline and its borders, the emblem, each text
 * along the arcs and each line across the middle split into its characters,
 * their heights and widths, a line's length and place, an arc's span and
 * its distance from the border; then every figure the rule sets, with what
 * the rule asks, what the image shows and the verdict.
 *
 * A rule is a text file of figures and limits, one [section] per part of the
 * seal (the built-in ones are installed in <datadir>/kelvarion/rules to
 * start from):
 *
 *     rule = invoice-2011-7
 *     [taxpayer number]
 *     place = line 1          # upper arc, lower arc, line N, emblem, outline
 *     script = latin          # letters and digits, each one piece
 *     height = 3.7 ± 0.1 mm   # or A .. B, <= B, >= A
 *     length = 26 ± 0.3 mm
 *
 * Lengths are millimetres, angles degrees. A character's height and width
 * are its ink's; a text's are the middle (median) of its characters' (a
 * Latin text's width that of its wide characters: a 1 beside digits does
 * not count).
 */

typedef struct kelvarion_rule kelvarion_rule;

/* Loads a rule. `name` is a file's path when it holds a '/' or ends in
 * ".rule"; otherwise the rule of that name: NAME.rule in the directories of
 * $KELVARION_RULE_PATH (':' between them), then in
 * $XDG_DATA_HOME/kelvarion/rules (~/.local/share/kelvarion/rules), where a
 * user keeps rules of their own, then a built-in rule, then (not on
 * Windows) in kelvarion/rules of the directories of $XDG_DATA_DIRS
 * (/usr/local/share, /usr/share), where rules for every user are added.
 * KELVARION_ERROR_NOT_FOUND for a name no rule has, _IO for a file that
 * cannot be read, _BAD_ARGUMENT for a rule with a mistake (the message names
 * its line). Free it with kelvarion_rule_free. */
KELVARION_SEAL_API kelvarion_status kelvarion_rule_load(kelvarion_context* context, const char* name,
                                                       kelvarion_rule** rule) KELVARION_SEAL_NOEXCEPT;

/* A rule from the text of a rule file (`size` bytes of UTF-8). */
KELVARION_SEAL_API kelvarion_status kelvarion_rule_parse(kelvarion_context* context, const char* text, size_t size,
                                                        kelvarion_rule** rule) KELVARION_SEAL_NOEXCEPT;

/* Its name ("invoice-2011-7"), title and the regulation it follows; valid
 * while the rule is. */
KELVARION_SEAL_API const char* kelvarion_rule_name(const kelvarion_rule* rule) KELVARION_SEAL_NOEXCEPT;
KELVARION_SEAL_API const char* kelvarion_rule_title(const kelvarion_rule* rule) KELVARION_SEAL_NOEXCEPT;
KELVARION_SEAL_API const char* kelvarion_rule_source(const kelvarion_rule* rule) KELVARION_SEAL_NOEXCEPT;

KELVARION_SEAL_API void kelvarion_rule_free(kelvarion_rule* rule) KELVARION_SEAL_NOEXCEPT;

/* The built-in rules: their number, and the name of rule `index` (from 0, in
 * the order of their names; NULL past the last). */
KELVARION_SEAL_API size_t kelvarion_rule_count(void) KELVARION_SEAL_NOEXCEPT;
KELVARION_SEAL_API const char* kelvarion_rule_name_at(size_t index) KELVARION_SEAL_NOEXCEPT;

typedef enum kelvarion_verdict {
    KELVARION_VERDICT_PASS = 0,    /* within the rule's limits */
    KELVARION_VERDICT_FAIL = 1,    /* outside them */
    KELVARION_VERDICT_MISSING = 2, /* the rule asks for something the image does not show: a failure */
    KELVARION_VERDICT_ABSENT = 3,  /* an optional part the seal does not have */
    KELVARION_VERDICT_NOTE = 4     /* no figure: what was not or could not be checked (a face) */
} kelvarion_verdict;

typedef struct kelvarion_rule_line {
    const char* element;   /* the rule's name for the part, "taxpayer number" ("" for the report as a whole) */
    const char* quantity;  /* "character height", "arc", "present", "face", ... */
    const char* clause;    /* of the regulation, as the rule gives it */
    const char* required;  /* as the rule writes it, "3.7 ± 0.1 mm" */
    int32_t has_measured;  /* 1: `measured` holds the figure found */
    double measured;
    const char* unit;      /* "mm", "°" or "" */
    int32_t verdict;       /* kelvarion_verdict */
    const char* note;      /* what a missing, absent or note line says, or a face's family */
} kelvarion_rule_line;

typedef enum kelvarion_text_place {
    KELVARION_PLACE_UPPER_ARC = 1,
    KELVARION_PLACE_LOWER_ARC = 2,
    KELVARION_PLACE_LINE = 3
} kelvarion_text_place;

typedef struct kelvarion_measured_character {
    double position;       /* arcs: its middle's angle, degrees clockwise from the top; lines: mm right of the centre */
    double height, width;  /* its ink, mm; an arc's character upright along its radius */
    double top;            /* arcs: mm from the innermost border to its ink; lines: its top, mm below the centre */
} kelvarion_measured_character;

typedef struct kelvarion_measured_text {
    int32_t place;         /* kelvarion_text_place */
    uint32_t line;         /* lines: 1 at the top */
    double height, width;  /* the middle of the characters' */
    double length;         /* lines: from the first character's ink to the last's, mm */
    double arc_span;       /* arcs: degrees from the first character's ink to the last's, seen from the centre */
    double gap;            /* arcs: the nearest character's distance from the innermost border, mm */
    double top;            /* lines: the top below the centre, mm */
    size_t character_count;
    const kelvarion_measured_character* characters;
} kelvarion_measured_text;

typedef struct kelvarion_rule_report {
    const char* rule;      /* the rule's name, title and source */
    const char* title;
    const char* source;
    int32_t passed;        /* 1: no line failed or is missing */
    size_t line_count;
    const kelvarion_rule_line* lines;  /* one a figure, in the rule's order */
    /* What the image shows. */
    double width, height, border_width;           /* the outline, mm */
    int32_t inner_border;                         /* 1: there is one */
    double inner_border_gap, inner_border_width;
    int32_t emblem;                               /* 1: there is one */
    double emblem_size;                           /* the circle about the centre that holds it */
    int32_t bars;                                 /* straight rules across the middle */
    size_t text_count;
    const kelvarion_measured_text* texts;         /* the upper arc's, the lower arc's, then the lines top to bottom */
} kelvarion_rule_report;

/* Measures an image (ink levels, or RGBA whose alpha is the ink; its dpi
 * gives the millimetres) and holds it against the rule. The report says
 * that faces cannot be read from an image. KELVARION_ERROR_BAD_ARGUMENT
 * ("image: no seal outline found ...") when the image shows no round or
 * oval seal's border. Free the report with kelvarion_rule_report_free. */
KELVARION_SEAL_API kelvarion_status kelvarion_rule_check_image(kelvarion_context* context, const kelvarion_image* image,
                                                         const kelvarion_rule* rule,
                                                         kelvarion_rule_report** report) KELVARION_SEAL_NOEXCEPT;

/* Renders the seal, measures its image as kelvarion_rule_check_image does and
 * holds it against the rule; each text the rule names a face for gets a line
 * with the face it was drawn in (a note when that face is not installed and
 * another stands in for it, a failure when the description asks for another
 * face than the rule). */
KELVARION_SEAL_API kelvarion_status kelvarion_rule_check_seal(kelvarion_context* context, const kelvarion_seal* seal,
                                                        const kelvarion_rule* rule,
                                                        kelvarion_rule_report** report) KELVARION_SEAL_NOEXCEPT;

KELVARION_SEAL_API void kelvarion_rule_report_free(kelvarion_rule_report* report) KELVARION_SEAL_NOEXCEPT;

/* ---- Fonts (the Linux library) ------------------------------------------ */
/*
 * Seals name their faces as Windows hosts do ("宋体", "仿宋", "黑体", "楷体",
 * ...); the Linux library draws each with an installed family, and with a
 * family of another style when none of its own is installed (仿宋 in the
 * Song face, say). These functions say which, list the installed families
 * and add font files of the host's own, for every context of the process.
 * The Windows library (GDI's own fonts) answers KELVARION_ERROR_DRAWING.
 */

typedef struct kelvarion_font_face {
    const char* face;         /* the face name asked about (UTF-8) */
    const char* family;       /* the installed family its texts are drawn with; "" when no
                                 installed font can draw them */
    int32_t replaced;         /* 1: `family` stands in for a face that is not installed */
} kelvarion_font_face;

typedef struct kelvarion_font_list {
    size_t count;
    kelvarion_font_face* faces;
} kelvarion_font_list;

/* Each face name of `faces` (NULL, or a list ended by NULL) with the family
 * it is drawn with; with NULL, every Windows face name the library maps to
 * installed families. Free the list with kelvarion_font_list_free. */
KELVARION_SEAL_API kelvarion_status kelvarion_font_faces(kelvarion_context* context, const char* const* faces,
                                                        kelvarion_font_list** list) KELVARION_SEAL_NOEXCEPT;

/* Every installed family (and those of the font files added), sorted, as
 * faces drawn with themselves. */
KELVARION_SEAL_API kelvarion_status kelvarion_font_families(kelvarion_context* context,
                                                           kelvarion_font_list** list) KELVARION_SEAL_NOEXCEPT;

KELVARION_SEAL_API void kelvarion_font_list_free(kelvarion_font_list* list) KELVARION_SEAL_NOEXCEPT;

/* Makes the faces of a font file (TrueType, OpenType, a collection) usable
 * by the family names it declares, in every context of the process; a
 * family whose name says a style (FangSong, 仿宋, Kai, ...) also draws the
 * faces of that style that are not installed (方正仿宋_GBK for 仿宋). Only a
 * regular file is read: a directory, a FIFO or a device is refused at once
 * (KELVARION_ERROR_BAD_ARGUMENT, as a file with no font in it);
 * KELVARION_ERROR_IO when it cannot be opened. */
KELVARION_SEAL_API kelvarion_status kelvarion_font_add_file(kelvarion_context* context,
                                                           const char* path) KELVARION_SEAL_NOEXCEPT;

/* ---- Signatures --------------------------------------------------------- */
/*
 * A handwritten signature from its strokes, as the handwriting canvas
 * draws them (PrepareWrite, AddLine), but in one pass: every segment is
 * drawn on the canvas and the canvas reduced once, so the cost grows with
 * the ink, not with segments x image (AddLine keeps reducing the whole
 * image after each segment). The image is the same byte for byte.
 */

/* One straight stroke of a signature, in image pixels (the top left is
 * 0, 0), as the handwriting canvas draws it (AddLine). */
typedef struct kelvarion_signature_segment {
    int32_t x1, y1, x2, y2;
    int32_t width;                /* the pen, image pixels */
} kelvarion_signature_segment;

/* A signature: its strokes on an image of width x height pixels. `size` is
 * sizeof(kelvarion_signature) as the caller was compiled. */
typedef struct kelvarion_signature {
    uint32_t size;
    uint32_t width;               /* image pixels; the image at most 1 GiB */
    uint32_t height;
    uint32_t colour;              /* 0xRRGGBB */
    uint32_t dpi;                 /* the image's resolution, which gives it its size in mm */
    const kelvarion_signature_segment* segments;
    size_t segment_count;
} kelvarion_signature;

/* The signature's image (the colour with the ink as alpha in RGBA). Its
 * image is at most 1,000,000 pixels either way and 1 GiB; a segment's ends
 * lie within 1,000,000,000 pixels of the top left corner and its pen is 0
 * to 1,000,000 pixels wide; the message of a bad one names it
 * ("segments[3].width"). */
KELVARION_SEAL_API kelvarion_status kelvarion_render_signature(kelvarion_context* context,
                                                              const kelvarion_signature* signature,
                                                              kelvarion_format format,
                                                              kelvarion_image** image) KELVARION_SEAL_NOEXCEPT;

/* The signature as an SVG or PDF document of the image's size in
 * millimetres (as kelvarion_render_document: a zero byte after it, freed
 * with kelvarion_bytes_free). */
KELVARION_SEAL_API kelvarion_status kelvarion_render_signature_document(kelvarion_context* context,
                                                                       const kelvarion_signature* signature,
                                                                       kelvarion_document_format document_format,
                                                                       uint8_t** data,
                                                                       size_t* size) KELVARION_SEAL_NOEXCEPT;

/* ---- Templates ---------------------------------------------------------- */
/*
 * Named seals kept in a store file of the format the fifteen exports use.
 * `store` is the file's path; NULL is the store of the fifteen exports
 * ($XDG_DATA_HOME/kelvarion/ZUMKelvarion.dat). Names are UTF-8, 1 to 255
 * bytes, compared byte for byte. Each call opens, locks and closes the
 * store, so threads and processes may share one.
 */

#define KELVARION_PREVIEW_SIDE 64

typedef struct kelvarion_template {
    const char* name;                /* UTF-8 (a name an old host stored in GBK is converted) */
    const kelvarion_seal* seal;      /* its texts point into the template */
    int32_t index;                   /* the record's position in the store */
    uint8_t preview[KELVARION_PREVIEW_SIDE * KELVARION_PREVIEW_SIDE]; /* ink levels, top row first */
} kelvarion_template;

typedef struct kelvarion_template_list {
    size_t count;
    kelvarion_template* templates;   /* in the order of the store */
} kelvarion_template_list;

/* Saves a seal under a name, with the preview of its rendering; a name that
 * is stored already is overwritten in place. */
KELVARION_SEAL_API kelvarion_status kelvarion_template_save(kelvarion_context* context, const char* store,
                                                           const char* name,
                                                           const kelvarion_seal* seal) KELVARION_SEAL_NOEXCEPT;

/* Writes the index of the named template; KELVARION_ERROR_NOT_FOUND when
 * there is none (or no store). */
KELVARION_SEAL_API kelvarion_status kelvarion_template_find(kelvarion_context* context, const char* store,
                                                           const char* name, int32_t* index) KELVARION_SEAL_NOEXCEPT;

/* Loads the named template. Free it with kelvarion_template_free. */
KELVARION_SEAL_API kelvarion_status kelvarion_template_load(kelvarion_context* context, const char* store,
                                                           const char* name,
                                                           kelvarion_template** result) KELVARION_SEAL_NOEXCEPT;

/* Every template with its preview (an empty list when there is no store).
 * Free it with kelvarion_template_list_free. */
KELVARION_SEAL_API kelvarion_status kelvarion_template_list_all(kelvarion_context* context, const char* store,
                                                               kelvarion_template_list** result) KELVARION_SEAL_NOEXCEPT;

/* Removes the named template; the templates after it move up one index.
 * The store is replaced as a whole, atomically. */
KELVARION_SEAL_API kelvarion_status kelvarion_template_delete(kelvarion_context* context, const char* store,
                                                             const char* name) KELVARION_SEAL_NOEXCEPT;

/* Gives the template `from` the name `to`, in place; NOT_FOUND when there is
 * no `from`, BAD_ARGUMENT when another template is named `to`. */
KELVARION_SEAL_API kelvarion_status kelvarion_template_rename(kelvarion_context* context, const char* store,
                                                             const char* from, const char* to) KELVARION_SEAL_NOEXCEPT;

/* The path of the store a NULL `store` names, as it is now (the
 * environment decides it), and a zero byte after it, into a buffer freed
 * with kelvarion_bytes_free (`size` counts the path); KELVARION_ERROR_IO
 * when no data directory can be found. */
KELVARION_SEAL_API kelvarion_status kelvarion_template_default_store(kelvarion_context* context, uint8_t** path,
                                                                    size_t* size) KELVARION_SEAL_NOEXCEPT;

/* Copies the whole store to the file at `path` (replacing a regular file
 * there, as kelvarion_file_write does); NOT_FOUND when there is no store,
 * BAD_ARGUMENT for a path that is no regular file (a directory, a device,
 * a FIFO). The store is read under its lock, so the copy holds whole
 * records only. */
KELVARION_SEAL_API kelvarion_status kelvarion_template_backup(kelvarion_context* context, const char* store,
                                                             const char* path) KELVARION_SEAL_NOEXCEPT;

/* Replaces the whole store with a copy of the store file at `path` (a
 * backup); BAD_ARGUMENT, the store left as it was, for a file that is no
 * regular file or no store. */
KELVARION_SEAL_API kelvarion_status kelvarion_template_restore(kelvarion_context* context, const char* store,
                                                              const char* path) KELVARION_SEAL_NOEXCEPT;

/* A seal as template text: the one line of 2376 Base64 characters that
 * TemplateToBase64 gives for the same values, and a zero byte after it,
 * into a buffer freed with kelvarion_bytes_free (`size` counts the text).
 * A seal that says more than a template keeps (a face or weight of a text
 * of its own, a sequence number, an inner border width) is BAD_ARGUMENT. */
KELVARION_SEAL_API kelvarion_status kelvarion_template_to_text(kelvarion_context* context, const kelvarion_seal* seal,
                                                              uint8_t** data, size_t* size) KELVARION_SEAL_NOEXCEPT;

/* The template a text holds (`size` bytes; spaces and line breaks in it are
 * skipped), as a template with an empty name, index -1 and an empty
 * preview; free it with kelvarion_template_free. BAD_ARGUMENT for a text
 * that is not one. */
KELVARION_SEAL_API kelvarion_status kelvarion_template_from_text(kelvarion_context* context, const char* text,
                                                                size_t size,
                                                                kelvarion_template** result) KELVARION_SEAL_NOEXCEPT;

KELVARION_SEAL_API void kelvarion_template_free(kelvarion_template* item) KELVARION_SEAL_NOEXCEPT;
KELVARION_SEAL_API void kelvarion_template_list_free(kelvarion_template_list* list) KELVARION_SEAL_NOEXCEPT;

/* ---- Stamping documents ------------------------------------------------- */
/*
 * A seal or a signature put on a PDF, PNG, JPEG, TIFF or BMP document at its true
 * size, as ink: blended as multiply, so that what lies under it shows
 * through.
 *   - PDF: the mark's vector form is painted on each chosen page, wherever
 *     the page's boxes, rotation and user unit put it, as an incremental
 *     update: the input's bytes come first, unchanged, and the rest of the
 *     file (earlier updates, signatures over them) stays as it was. A PDF
 *     whose cross-reference table is damaged is written anew
 *     (KELVARION_NOTICE_REWRITTEN). Before anything is written the result
 *     is read back with QPDF (the stamped pages where they were asked,
 *     painting the mark) and rendered with poppler where the mark lies: a
 *     mark that would not show (under an annotation, over a picture too
 *     dark for its ink, mostly off the page) is refused naming the page.
 *   - Images (PNG, JPEG, TIFF of one page or many, BMP): the mark is drawn
 *     at the image's own resolution along each axis (its pHYs, JFIF, EXIF,
 *     TIFF or BMP density, or `dpi`; under 50 dpi is refused as no true
 *     resolution), placed on the picture as it is seen (its EXIF
 *     orientation, which the output keeps), and the image is written back
 *     in its own kind with its metadata (ICC profile, EXIF, XMP, text) and
 *     in its own pixel format where that holds the mark's colours, else in
 *     the smallest that does (KELVARION_NOTICE_IMAGE_FORMAT). A JPEG keeps
 *     its quantisation tables and sampling, or is encoded at `quality`;
 *     a TIFF's pages are chosen with `pages`.
 * The document's kind is read from its first bytes. The position is the
 * mark's centre, measured in millimetres from a corner of the page as it is
 * seen; a cross-page seal (`across`) is cut into equal vertical slices of
 * its ink as it is seen turned (at most 20), one at the right edge of each
 * page, so that the pages laid side by side show the whole seal.
 *
 * Stamping lives in a module that the library loads on the first stamping
 * call, kelvarion-document.so, next to the library or in its kelvarion/
 * folder (<libdir>/kelvarion once installed): a host that only draws never
 * loads QPDF or libjpeg. KELVARION_ERROR_UNAVAILABLE when it cannot be
 * loaded (the message says where it looked), and always in the Windows DLL.
 *
 * A document that is not one that can be stamped is
 * KELVARION_ERROR_BAD_DOCUMENT, one too large to hold KELVARION_ERROR_SIZE_LIMIT,
 * a bad field of the request (a page the document lacks, a position off
 * the page) KELVARION_ERROR_BAD_ARGUMENT; the message names the field
 * ("input: ...", "pages: ...", "x: ..."). On any failure nothing is written
 * and the input is left as it was. The output may be the input's own path:
 * the file is replaced whole, or not at all.
 *
 *     kelvarion_stamp stamp;
 *     kelvarion_stamp_init(&stamp);
 *     stamp.seal = &seal;
 *     stamp.pages = "all";
 *     stamp.x = 50; stamp.y = 60;    (mm from the bottom-right corner)
 *     if (kelvarion_stamp_file(ctx, &stamp, "contract.pdf", "stamped.pdf", NULL, NULL, NULL) != KELVARION_OK)
 *         fprintf(stderr, "%s\n", kelvarion_context_message(ctx));
 */

typedef enum kelvarion_corner {
    KELVARION_CORNER_BOTTOM_RIGHT = 0,
    KELVARION_CORNER_BOTTOM_LEFT = 1,
    KELVARION_CORNER_TOP_RIGHT = 2,
    KELVARION_CORNER_TOP_LEFT = 3
} kelvarion_corner;

/* What to stamp and where. `size` is sizeof(kelvarion_stamp) as the caller
 * was compiled; kelvarion_stamp_init sets it. */
typedef struct kelvarion_stamp {
    uint32_t size;
    const kelvarion_seal* seal;             /* the mark: a seal (its emblem one of the context's) */
    const kelvarion_signature* signature;   /*   or a signature; exactly one of the two */
    const char* pages;      /* PDF or TIFF pages: "1,3-5", "last", "-2", "2-last", "odd", "even" or "all"; across pages
                             * such a list of 2 to 20 pages; NULL: page 1 */
    int32_t across;         /* nonzero: a cross-page seal over `pages` */
    int32_t corner;         /* kelvarion_corner the position is measured from */
    double x;               /* mm from the corner's side edge, inwards (unused across pages) */
    double y;               /* mm from the corner's top or bottom edge, inwards */
    double rotation;        /* degrees counter-clockwise, -360 to 360 */
    double opacity;         /* 0 to 1 */
    double dpi;             /* an image's resolution, 1 to 2400, for one that records none; 0: its own */
    const struct kelvarion_signer* signer;  /* a PDF signed too, the mark its appearance (see below); NULL: stamped only */
    uint32_t flags;         /* KELVARION_STAMP_ALLOW_REWRITE, _WRITE_INTO_LINKS, _OVER_ANNOTATIONS */
    int32_t quality;        /* a JPEG encoded anew at this quality, 1 to 100; 0: with the input's own
                               quantisation tables and sampling */
} kelvarion_stamp;

/* A signed PDF that QPDF must repair cannot take an update: stamping or
 * signing it writes it anew and breaks its signatures. Without this flag
 * that is refused (KELVARION_ERROR_BAD_DOCUMENT); with it, done. */
#define KELVARION_STAMP_ALLOW_REWRITE 0x1u

/* An output file with several names (hard links) gets the stamped document
 * under every name, as KELVARION_WRITE_INTO_LINKS writes a file; without
 * it, the output's name gets a new file and the other names keep the old
 * one (KELVARION_NOTICE_OTHER_NAMES_KEPT). */
#define KELVARION_STAMP_WRITE_INTO_LINKS 0x2u

/* A PDF's mark that would lie under an annotation (a form field's widget, a
 * note, a stamp), which readers draw over the page's content, goes above it
 * as a /Stamp annotation of its own with the mark as its appearance
 * (printed, locked). Without this flag such a stamp is refused
 * (KELVARION_ERROR_BAD_ARGUMENT, "x: the seal would lie under the form field
 * \"...\" on page N ..."). */
#define KELVARION_STAMP_OVER_ANNOTATIONS 0x4u

/* The sizes of the earlier kelvarion_stamps, which every later library
 * still takes: the first (no signer, no flags), the second (no quality). */
#define KELVARION_STAMP_SIZE_1 ((size_t)offsetof(kelvarion_stamp, signer))
#define KELVARION_STAMP_SIZE_2 ((size_t)offsetof(kelvarion_stamp, quality))

/* The kinds of document that can be stamped. */
typedef enum kelvarion_document_kind {
    KELVARION_DOCUMENT_KIND_UNKNOWN = 0,
    KELVARION_DOCUMENT_KIND_PDF = 1,
    KELVARION_DOCUMENT_KIND_PNG = 2,
    KELVARION_DOCUMENT_KIND_JPEG = 3,
    KELVARION_DOCUMENT_KIND_TIFF = 4,
    KELVARION_DOCUMENT_KIND_BMP = 5
} kelvarion_document_kind;

/* The kind of document whose first `size` bytes are at `head` (1024 decide
 * it), as stamping reads it: a PDF has "%PDF-" within them, a PNG its
 * signature, a JPEG a start-of-image marker, a TIFF its byte order and 42
 * (43: BigTIFF), a BMP "BM" and the size of a Windows info header. */
KELVARION_SEAL_API kelvarion_document_kind kelvarion_document_kind_of(const uint8_t* head,
                                                                     size_t size) KELVARION_SEAL_NOEXCEPT;

/* Notices of a stamp that succeeded (flags; kelvarion_context_notice says
 * them in words). */
#define KELVARION_NOTICE_REWRITTEN      0x1u /* a PDF whose cross-reference table was damaged was written anew, not updated */
#define KELVARION_NOTICE_READER_WARNING 0x2u /* the image's decoder warned about the file */
#define KELVARION_NOTICE_IMAGE_FORMAT   0x8u /* the image is written in a larger pixel format than its own,
                                               which cannot hold the mark's colour */

/* Zeroes the `size` bytes of a request (sizeof the caller's kelvarion_stamp,
 * which kelvarion_stamp_init passes) and sets its size, page 1, the
 * bottom-right corner, no turn and full opacity; no mark yet. It never
 * writes past `size`. KELVARION_ERROR_BAD_ARGUMENT, nothing written, for a
 * null request or a size that is no kelvarion_stamp's. */
KELVARION_SEAL_API kelvarion_status kelvarion_stamp_init_size(kelvarion_stamp* stamp, size_t size) KELVARION_SEAL_NOEXCEPT;
static inline kelvarion_status kelvarion_stamp_init(kelvarion_stamp* stamp) {
    return kelvarion_stamp_init_size(stamp, sizeof *stamp);
}

/* Stamps the document at `input_path`. The result goes to `output_path`
 * when it is not NULL, else into a buffer in *output_data and *output_size
 * that the caller frees with kelvarion_bytes_free. `notices` (may be NULL)
 * receives the KELVARION_NOTICE_* flags. */
KELVARION_SEAL_API kelvarion_status kelvarion_stamp_file(kelvarion_context* context, const kelvarion_stamp* stamp,
                                                        const char* input_path, const char* output_path,
                                                        uint8_t** output_data, size_t* output_size,
                                                        uint32_t* notices) KELVARION_SEAL_NOEXCEPT;

/* The same for a document given as `input_size` bytes at `input`. */
KELVARION_SEAL_API kelvarion_status kelvarion_stamp_bytes(kelvarion_context* context, const kelvarion_stamp* stamp,
                                                         const uint8_t* input, size_t input_size,
                                                         const char* output_path, uint8_t** output_data,
                                                         size_t* output_size,
                                                         uint32_t* notices) KELVARION_SEAL_NOEXCEPT;

/* ---- Signing and verifying PDFs ------------------------------------------ */
/*
 * A stamp whose `signer` is set signs the PDF as well: the seal (or
 * signature) becomes the appearance of a signature field on the one page
 * chosen, at its true size, and the incremental update that adds it is
 * signed (PAdES baseline: a CMS of type ETSI.CAdES.detached, SHA-256, RSA or
 * ECDSA, with signing-certificate-v2; B-T with a time-stamp server). A
 * cross-page seal's slices go on their pages in the same update, covered by
 * a signature without an appearance. Each later signature is an update of
 * its own, and the earlier ones stay valid.
 *
 * Before anything is changed the document is read for what it allows: one
 * certified as allowing no changes is refused, so is page content (a plain
 * stamp, a cross-page seal) on one certified for forms or annotations, and
 * a certification of a document signed already (KELVARION_ERROR_BAD_DOCUMENT,
 * the message saying why; plain stamping is checked alike). A key or
 * certificate that must not sign is KELVARION_ERROR_BAD_ARGUMENT with a
 * message "signer: ..." naming the cause (a wrong password, a key that does
 * not match its certificate, a certificate expired, not yet valid or
 * without digital-signature key usage, a time-stamp server that does not
 * answer within tsa_timeout seconds); nothing is written then.
 *
 * The key: a PKCS#12 file, or a PEM (or DER) key with its certificate and
 * chain in a PEM file, or a PKCS#11 URI (through OpenSSL's pkcs11 engine)
 * with the certificates in a PEM file. Its password or PIN is given as
 * bytes (borrowed for the call), or as the file or environment variable
 * that holds it; the library keeps no copy past the call and wipes the
 * ones it made. Private keys are never written anywhere.
 *
 * Two-step signing, for keys the library never holds: with
 * KELVARION_SIGN_PREPARE and only the certificates, the stamp writes the
 * prepared PDF (the signature's room left empty) and the digest to sign to
 * `digest_path` as JSON: "documentDigest" (SHA-256 of the byte ranges, for
 * a signer that returns a CMS), "signedAttributes" (DER, hex) and
 * "signedAttributesDigest" (for one that returns a signature value).
 * kelvarion_signature_complete then puts the outside signer's value or CMS
 * in place.
 *
 *     kelvarion_signer signer;
 *     kelvarion_signer_init(&signer);
 *     signer.pkcs12 = "id.p12";
 *     signer.secret_file = "id.pass";
 *     stamp.signer = &signer;
 *     kelvarion_stamp_file(ctx, &stamp, "contract.pdf", "signed.pdf", NULL, NULL, NULL);
 */

typedef enum kelvarion_certification {
    KELVARION_CERTIFY_NONE = 0,
    KELVARION_CERTIFY_NO_CHANGES = 1,  /* DocMDP P=1 */
    KELVARION_CERTIFY_FORMS = 2,       /* P=2: filling in forms and signing */
    KELVARION_CERTIFY_ANNOTATIONS = 3  /* P=3: forms, signing and annotations */
} kelvarion_certification;

#define KELVARION_SIGN_ALLOW_EXPIRED 0x1u /* sign with a certificate outside its validity all the same */
#define KELVARION_SIGN_PREPARE       0x2u /* two-step signing, step one */

/* Who signs and how. `size` is sizeof(kelvarion_signer) as the caller was
 * compiled; kelvarion_signer_init sets it. Unused strings are NULL. */
typedef struct kelvarion_signer {
    uint32_t size;
    const char* pkcs12;         /* a PKCS#12 file of key, certificate and chain */
    const char* key;            /*   or a PEM or DER private key, */
    const char* pkcs11_uri;     /*   or a key on a PKCS#11 token ("pkcs11:token=...;object=...") */
    const char* pkcs11_module;  /* the token's PKCS#11 module; NULL: the engine's default */
    const char* certificates;   /* PEM: the signer's certificate and its issuers (with key, pkcs11_uri, two-step) */
    const char* chain;          /* PEM: more issuers */
    const char* secret;         /* the password or PIN, `secret_size` bytes, */
    size_t secret_size;
    const char* secret_file;    /*   or the file whose first line it is, */
    const char* secret_env;     /*   or the environment variable that holds it */
    const char* tsa_url;        /* an RFC 3161 time-stamp server (http or https); NULL: none */
    int32_t tsa_timeout;        /* seconds to wait for it, 1 to 600 (0: 15) */
    int32_t certify;            /* kelvarion_certification: the first signature may certify the document */
    uint32_t flags;             /* KELVARION_SIGN_* */
    const char* field_name;     /* the signature field's name; NULL: "Signature<N>" */
    const char* reason;         /* UTF-8, or NULL */
    const char* location;       /* UTF-8, or NULL */
    size_t reserve;             /* bytes at least kept for the signature (two-step with a CMS from outside) */
    const char* digest_path;    /* KELVARION_SIGN_PREPARE: where the digest to sign is written */
} kelvarion_signer;

/* Zeroes the `size` bytes of a signer (sizeof the caller's
 * kelvarion_signer, which kelvarion_signer_init passes) and sets its size:
 * no key, no time-stamp, no certification. It never writes past `size`.
 * KELVARION_ERROR_BAD_ARGUMENT, nothing written, for a null signer or a size
 * that is no kelvarion_signer's. */
KELVARION_SEAL_API kelvarion_status kelvarion_signer_init_size(kelvarion_signer* signer,
                                                              size_t size) KELVARION_SEAL_NOEXCEPT;
static inline kelvarion_status kelvarion_signer_init(kelvarion_signer* signer) {
    return kelvarion_signer_init_size(signer, sizeof *signer);
}

/* Step two of two-step signing: the PDF that step one prepared, at
 * `prepared_path`, completed with `value` (`value_size` bytes): the outside
 * signer's signature of the signed attributes (value_is_cms 0; the
 * signer's `certificates` are needed, and the value is checked against
 * them) or its CMS over the document digest (value_is_cms 1; checked
 * against the digest and its own certificate). The signer's tsa_url, when
 * set, adds a time-stamp. The result goes to `output_path`. A PDF with no
 * prepared signature, or one changed since, is KELVARION_ERROR_BAD_ARGUMENT. */
KELVARION_SEAL_API kelvarion_status kelvarion_signature_complete(kelvarion_context* context,
                                                                const kelvarion_signer* signer,
                                                                const char* prepared_path, const uint8_t* value,
                                                                size_t value_size, int32_t value_is_cms,
                                                                const char* output_path) KELVARION_SEAL_NOEXCEPT;

/* Verifies every signature of the PDF at `path`: its signer, times
 * (claimed, and the time-stamp's), algorithm, byte ranges and whether they
 * cover the whole document, the CMS check, what later updates changed
 * (pages, content, annotations, form fields) against the document's
 * certification, and the chain against the PEM certificates of
 * `trust_path` (NULL: chains are not checked). The report, text or (json
 * nonzero) JSON, zero-terminated, goes to *report (*report_size bytes,
 * freed with kelvarion_bytes_free); *all_valid is 1 when the document has
 * signatures and every one holds. KELVARION_OK whenever the report was made;
 * KELVARION_ERROR_BAD_DOCUMENT for a file that is not a readable PDF. */
KELVARION_SEAL_API kelvarion_status kelvarion_verify_file(kelvarion_context* context, const char* path,
                                                         const char* trust_path, int32_t json, uint8_t** report,
                                                         size_t* report_size,
                                                         int32_t* all_valid) KELVARION_SEAL_NOEXCEPT;

#if defined(__cplusplus)
}
#endif

#endif /* KELVARION_SEAL_H */
