/*
 * kelvarion_dataset.h - seal data sets for recognition research: seals drawn
 * from built-in generators (company names from the word lists that ship with
 * the library, registration and taxpayer numbers with their check
 * characters, titles, dates), in every shape and preset with their
 * variations, aged by a seeded realism stage (uneven ink, rough and broken
 * edges, tilted and second impressions, rotation and perspective, blur,
 * sensor noise, procedural paper with printed lines under the seal), and
 * labelled exactly: each text line's transcription and polygon (arc texts
 * as curved polygons), each character's rotated box, the seal's outline and
 * the parameters that made it.
 *
 * This is libkelvarion-dataset, a library of its own over the seal library
 * (kelvarion_seal.h). Nothing that stamps or signs a document links it: no
 * stamped or signed document can be made to look aged or scanned.
 *
 * Samples are a pure function of the settings and their index: sample n of
 * a seed is the same bytes on every machine (with the same fonts), in any
 * order and on any number of threads.
 *
 * Conventions: as kelvarion_seal.h. A data set object is used by one thread
 * at a time; threads each make their own with the same settings and share
 * the indices out.
 *
 * Example: a thousand labelled seals into out/.
 *
 *     kelvarion_dataset* set;
 *     if (kelvarion_dataset_create(&set) != KELVARION_OK) return 1;
 *     kelvarion_dataset_set(set, "seed", "7");
 *     kelvarion_dataset_set(set, "blur", "0.5");
 *     for (uint64_t i = 0; i < 1000; ++i) {
 *         if (kelvarion_dataset_save(set, i, "out", NULL) != KELVARION_OK) {
 *             fprintf(stderr, "%s\n", kelvarion_dataset_message(set));
 *             break;
 *         }
 *     }
 *     kelvarion_dataset_free(set);
 */
#ifndef KELVARION_DATASET_H
#define KELVARION_DATASET_H

#include <stddef.h>
#include <stdint.h>

#include "kelvarion_seal.h"

#if defined(KELVARION_BUILDING) && !defined(_WIN32)
#define KELVARION_DATASET_API __attribute__((visibility("default")))
#else
#define KELVARION_DATASET_API
#endif

#if defined(__cplusplus)
extern "C" {
#endif

typedef struct kelvarion_dataset kelvarion_dataset;

/* A data set of seed 0, 300 dpi, every seal kind and every effect at its
 * standard strength. KELVARION_ERROR_OUT_OF_MEMORY or _DRAWING on failure
 * (with *dataset NULL). */
KELVARION_DATASET_API kelvarion_status kelvarion_dataset_create(kelvarion_dataset** dataset) KELVARION_SEAL_NOEXCEPT;

/* Frees a data set; NULL does nothing. */
KELVARION_DATASET_API void kelvarion_dataset_free(kelvarion_dataset* dataset) KELVARION_SEAL_NOEXCEPT;

/* The message of the last call on the data set that failed, "" after one
 * that succeeded. */
KELVARION_DATASET_API const char* kelvarion_dataset_message(const kelvarion_dataset* dataset) KELVARION_SEAL_NOEXCEPT;

/* Changes a setting, as text:
 *   "seed"     a whole number, 0 to 2^64 - 1
 *   "dpi"      50 to 1200
 *   "kinds"    seal kinds separated by commas (kelvarion_dataset_kind_at), or "" for all
 *   "effects"  "none" (no aging: the seal as drawn, on white) or "standard"
 *   an effect's name (kelvarion_dataset_effect_at): its strength, 0 to 1
 * KELVARION_ERROR_BAD_ARGUMENT, the setting unchanged, for another name or
 * a value out of range; the message says which. */
KELVARION_DATASET_API kelvarion_status kelvarion_dataset_set(kelvarion_dataset* dataset, const char* name,
                                                            const char* value) KELVARION_SEAL_NOEXCEPT;

/* The settings as one JSON object (seed, dpi, kinds, strengths, the
 * library's version), into a text the caller frees with
 * kelvarion_dataset_text_free. */
KELVARION_DATASET_API kelvarion_status kelvarion_dataset_settings(kelvarion_dataset* dataset,
                                                                 char** json) KELVARION_SEAL_NOEXCEPT;

typedef struct kelvarion_dataset_sample {
    uint64_t index;
    const char* name;     /* the file name without extension: "000001" for index 0 */
    uint32_t width;       /* pixels */
    uint32_t height;
    size_t stride;        /* bytes from one row to the next */
    const uint8_t* rgb;   /* red, green, blue; the top row first */
    const char* labels;   /* the plain labels, one JSON object */
    const char* rest;     /* the image's entry in the ReST form: [{"points", "transcription"}, ...] */
} kelvarion_dataset_sample;

/* Makes sample `index`. Free it with kelvarion_dataset_sample_free. */
KELVARION_DATASET_API kelvarion_status kelvarion_dataset_sample_make(kelvarion_dataset* dataset, uint64_t index,
                                                                    kelvarion_dataset_sample** sample) KELVARION_SEAL_NOEXCEPT;

KELVARION_DATASET_API void kelvarion_dataset_sample_free(kelvarion_dataset_sample* sample) KELVARION_SEAL_NOEXCEPT;

/* Frees a text the library made; NULL does nothing. */
KELVARION_DATASET_API void kelvarion_dataset_text_free(char* text) KELVARION_SEAL_NOEXCEPT;

/* Makes sample `index` and writes it under `directory`: images/NAME.png,
 * then labels/NAME.json, each replacing what was there at once, so that a
 * sample whose labels file exists is whole. When `rest` is not NULL, the
 * image's ReST entry goes there (free it with kelvarion_dataset_text_free).
 * KELVARION_ERROR_IO when a file cannot be written. */
KELVARION_DATASET_API kelvarion_status kelvarion_dataset_save(kelvarion_dataset* dataset, uint64_t index,
                                                             const char* directory,
                                                             char** rest) KELVARION_SEAL_NOEXCEPT;

/* The ReST entry of an image from its plain labels (as
 * kelvarion_dataset_sample_make or _save made them): for a data set whose
 * ReST file is put together from labels written earlier. Free it with
 * kelvarion_dataset_text_free. KELVARION_ERROR_BAD_ARGUMENT for text that
 * is no such labels. */
KELVARION_DATASET_API kelvarion_status kelvarion_dataset_rest_entry(const char* labels, char** rest,
                                                                   char* message, size_t message_size) KELVARION_SEAL_NOEXCEPT;

/* The effects of the realism stage, in a fixed order. */
typedef struct kelvarion_dataset_effect {
    const char* name;      /* "pressure", "blur", ... */
    double standard;       /* the strength a data set starts with */
    const char* summary;
} kelvarion_dataset_effect;

KELVARION_DATASET_API size_t kelvarion_dataset_effect_count(void) KELVARION_SEAL_NOEXCEPT;
/* Effect `index`, NULL past the last; the library's, valid while it is loaded. */
KELVARION_DATASET_API const kelvarion_dataset_effect* kelvarion_dataset_effect_at(size_t index) KELVARION_SEAL_NOEXCEPT;

/* The kinds of seal a data set draws, in a fixed order. */
typedef struct kelvarion_dataset_kind {
    const char* name;      /* "company", "invoice", "triangle", ... */
    const char* summary;
} kelvarion_dataset_kind;

KELVARION_DATASET_API size_t kelvarion_dataset_kind_count(void) KELVARION_SEAL_NOEXCEPT;
KELVARION_DATASET_API const kelvarion_dataset_kind* kelvarion_dataset_kind_at(size_t index) KELVARION_SEAL_NOEXCEPT;

#if defined(__cplusplus)
}
#endif

#endif /* KELVARION_DATASET_H */
