// The C interface of the data set library: settings checked with their
// message, samples that are a function of the settings and the index, and
// the kinds and effects listed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kelvarion_dataset.h"

namespace {

// Owns one data set for the length of a test and frees it also when an ASSERT returns early. The
// constructor uses EXPECT, since ASSERT contains a return that a constructor does not allow.
struct Handle {
    kelvarion_dataset* set = nullptr;
    Handle() { EXPECT_EQ(kelvarion_dataset_create(&set), KELVARION_OK); }
    ~Handle() { kelvarion_dataset_free(set); }
};

TEST(DatasetInterface, SettingsAreCheckedAndSaySo) {
    Handle h;
    struct Case {
        const char* name;
        const char* value;
        const char* message;  // "" when taken
    };
    // The cases run in order on one handle, so accepted values add up to the settings read at the
    // end. The first seed is the largest 64-bit value, 2^64 - 1.
    const Case cases[] = {
        {"seed", "18446744073709551615", ""},
        {"seed", "-1", "seed: -1; it is a whole number"},
        {"dpi", "600", ""},
        {"dpi", "1201", "dpi: 1201"},
        {"kinds", "invoice,triangle", ""},
        {"kinds", "invoice,,triangle", "unknown seal kind ''"},
        {"effects", "none", ""},
        {"effects", "some", "effects: some; it is none or standard"},
        {"blur", "0.25", ""},
        {"blur", "2", "strength of blur: 2"},
        {"colour", "red", "unknown effect 'colour'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const kelvarion_status status = kelvarion_dataset_set(h.set, c.name, c.value);
        if (*c.message == 0) {
            EXPECT_EQ(status, KELVARION_OK);
            // A success also clears the message: dpi 600 follows the refused seed -1 and must find
            // it empty.
            EXPECT_STREQ(kelvarion_dataset_message(h.set), "");
        } else {
            EXPECT_EQ(status, KELVARION_ERROR_BAD_ARGUMENT);
            EXPECT_NE(std::string(kelvarion_dataset_message(h.set)).find(c.message), std::string::npos)
                << kelvarion_dataset_message(h.set);
        }
    }
    char* json = nullptr;
    ASSERT_EQ(kelvarion_dataset_settings(h.set, &json), KELVARION_OK);
    const std::string settings = json;
    kelvarion_dataset_text_free(json);
    // What was refused left the settings as they were.
    EXPECT_NE(settings.find("\"seed\":18446744073709551615,\"dpi\":600,\"kinds\":[\"invoice\",\"triangle\"]"),
              std::string::npos) << settings;
    EXPECT_NE(settings.find("\"blur\":0.25"), std::string::npos) << settings;
    EXPECT_EQ(kelvarion_dataset_set(nullptr, "seed", "1"), KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(kelvarion_dataset_set(h.set, "seed", nullptr), KELVARION_ERROR_BAD_ARGUMENT);
}

TEST(DatasetInterface, SamplesAreTheSameForTheSameSettingsAndIndex) {
    Handle a, b;
    // Pointers, because a list of Handles would copy them, and each copy would free the same data
    // set.
    for (Handle* h : {&a, &b}) {
        ASSERT_EQ(kelvarion_dataset_set(h->set, "seed", "99"), KELVARION_OK);
        ASSERT_EQ(kelvarion_dataset_set(h->set, "kinds", "company,diamond"), KELVARION_OK);
    }
    kelvarion_dataset_sample *first = nullptr, *again = nullptr, *next = nullptr;
    ASSERT_EQ(kelvarion_dataset_sample_make(a.set, 3, &first), KELVARION_OK) << kelvarion_dataset_message(a.set);
    ASSERT_EQ(kelvarion_dataset_sample_make(b.set, 3, &again), KELVARION_OK);
    ASSERT_EQ(kelvarion_dataset_sample_make(a.set, 4, &next), KELVARION_OK);
    // Indexes count from 0 and names from 1, padded to six digits, so index 3 is 000004.
    EXPECT_STREQ(first->name, "000004");
    // Sizes are compared first with ASSERT, since the byte comparison below takes its length from
    // the first sample and would run past a smaller second one.
    ASSERT_EQ(first->width, again->width);
    ASSERT_EQ(first->height, again->height);
    EXPECT_EQ(std::memcmp(first->rgb, again->rgb, first->stride * first->height), 0);
    EXPECT_STREQ(first->labels, again->labels);
    EXPECT_STREQ(first->rest, again->rest);
    EXPECT_STRNE(first->labels, next->labels);
    char* rest = nullptr;
    char message[128];
    // The rest text can be rebuilt from the labels alone, and has to match the one made with the
    // sample.
    ASSERT_EQ(kelvarion_dataset_rest_entry(first->labels, &rest, message, sizeof message), KELVARION_OK);
    EXPECT_STREQ(rest, first->rest);
    kelvarion_dataset_text_free(rest);
    // A number for texts is refused; the reason goes into the caller's buffer, as this call takes
    // no handle.
    EXPECT_EQ(kelvarion_dataset_rest_entry("{\"texts\": 3}", &rest, message, sizeof message),
              KELVARION_ERROR_BAD_ARGUMENT);
    EXPECT_STRNE(message, "");
    kelvarion_dataset_sample_free(first);
    kelvarion_dataset_sample_free(again);
    kelvarion_dataset_sample_free(next);
    // Nothing can be created under /proc, so the save fails whoever runs the test.
    EXPECT_EQ(kelvarion_dataset_save(a.set, 0, "/proc/no-such-place", nullptr), KELVARION_ERROR_IO);
    EXPECT_NE(std::string(kelvarion_dataset_message(a.set)).find("cannot"), std::string::npos)
        << kelvarion_dataset_message(a.set);
}

TEST(DatasetInterface, ListsTheEffectsAndKinds) {
    ASSERT_EQ(kelvarion_dataset_effect_count(), 14u);
    EXPECT_STREQ(kelvarion_dataset_effect_at(8)->name, "blur");
    // Fourteen effects fill indexes 0 to 13; the first index past the end gives null, which lets a
    // caller loop until it meets one.
    EXPECT_EQ(kelvarion_dataset_effect_at(14), nullptr);
    ASSERT_GE(kelvarion_dataset_kind_count(), 11u);
    EXPECT_STREQ(kelvarion_dataset_kind_at(0)->name, "company");
    EXPECT_EQ(kelvarion_dataset_kind_at(kelvarion_dataset_kind_count()), nullptr);
}

}  // namespace
