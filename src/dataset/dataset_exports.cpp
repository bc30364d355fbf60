// The C interface of libkelvarion-dataset (kelvarion_dataset.h): thin
// functions over SampleMaker, no exception crossing any of them.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/guarded_call.h"
#include "dataset/json_writer.h"
#include "dataset/sample.h"
#include "kelvarion_dataset.h"

// Hands samples and settings to C callers through an opaque handle that keeps the settings, a
// SampleMaker built from them and the text of the last failure. Calls that work on a handle run
// inside onDataset, which turns exceptions into status codes and stores the message. Setting a
// value drops the maker, so the next sample or save builds one from the new settings. Nothing here
// locks, so calls on one data set must not overlap.
struct kelvarion_dataset {
    kelvarion::dataset::Settings settings;
    std::unique_ptr<kelvarion::dataset::SampleMaker> maker;  // made at the first sample, again after a change
    std::string message;
};

namespace {

using kelvarion::guardedCall;
using namespace kelvarion::dataset;

// A sample as the interface hands it out, with the strings it points at.
struct OwnedSample : kelvarion_dataset_sample {
    // The base struct's pointers refer to these members, so a filled sample must stay where it is:
    // a copy would still point into the original.
    std::string ownName, ownLabels, ownRest;
    std::vector<uint8_t> ownRgb;
};

// Allocates with malloc because kelvarion_dataset_text_free releases with free. The extra byte
// carries the terminating zero: "{}" has size 2 and takes 3 bytes.
char* copyOut(const std::string& text) {
    auto* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr) throw std::bad_alloc();
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Runs a call on a data set: its failure becomes a status and the message.
template <typename Body>
kelvarion_status onDataset(kelvarion_dataset* dataset, Body&& body) noexcept {
    // Without a data set there is nowhere to keep a message, so the status alone reports it.
    if (dataset == nullptr) return KELVARION_ERROR_BAD_ARGUMENT;
    return guardedCall(KELVARION_ERROR_OUT_OF_MEMORY, [&] {
        // bad_alloc and invalid_argument both derive from std::exception, so their handlers must
        // stay ahead of the general one or they would be reported as drawing failures.
        try {
            const kelvarion_status status = body();
            // A body may return a failure status after setting its own message, as the save does,
            // so the message is cleared on success only.
            if (status == KELVARION_OK) dataset->message.clear();
            return status;
        } catch (const std::bad_alloc&) {
            dataset->message = "out of memory";
            return KELVARION_ERROR_OUT_OF_MEMORY;
        } catch (const std::invalid_argument& error) {
            dataset->message = error.what();
            return KELVARION_ERROR_BAD_ARGUMENT;
        } catch (const std::exception& error) {
            dataset->message = error.what();
            return KELVARION_ERROR_DRAWING;
        }
    });
}

// The reference holds until the next successful kelvarion_dataset_set, which destroys the maker.
SampleMaker& makerOf(kelvarion_dataset* dataset) {
    if (!dataset->maker) dataset->maker = std::make_unique<SampleMaker>(dataset->settings);
    return *dataset->maker;
}

// Built once at first use and never changed afterwards, so the pointers
// kelvarion_dataset_effect_at gives out stay valid while the program runs.
const std::vector<kelvarion_dataset_effect>& effects() {
    static const std::vector<kelvarion_dataset_effect> list = [] {
        std::vector<kelvarion_dataset_effect> out;
        for (const auto& info : kelvarion::realism::kEffects) out.push_back({info.name, info.standard, info.summary});
        return out;
    }();
    return list;
}

const std::vector<kelvarion_dataset_kind>& kinds() {
    static const std::vector<kelvarion_dataset_kind> list = [] {
        std::vector<kelvarion_dataset_kind> out;
        for (const SealKind& kind : sealKinds()) out.push_back({kind.name, kind.summary});
        return out;
    }();
    return list;
}

}  // namespace

extern "C" {

kelvarion_status kelvarion_dataset_create(kelvarion_dataset** dataset) noexcept {
    if (dataset == nullptr) return KELVARION_ERROR_BAD_ARGUMENT;
    *dataset = nullptr;
    // The caller's pointer is already null here, so a failed allocation leaves it null rather than
    // unset.
    return guardedCall(KELVARION_ERROR_OUT_OF_MEMORY, [&] {
        *dataset = new kelvarion_dataset();
        return KELVARION_OK;
    });
}

void kelvarion_dataset_free(kelvarion_dataset* dataset) noexcept { delete dataset; }

// The text belongs to the data set: a later call that changes the message, or freeing the data
// set, ends the pointer's validity.
const char* kelvarion_dataset_message(const kelvarion_dataset* dataset) noexcept {
    return dataset == nullptr ? "no data set" : dataset->message.c_str();
}

kelvarion_status kelvarion_dataset_set(kelvarion_dataset* dataset, const char* name, const char* value) noexcept {
    return onDataset(dataset, [&] {
        if (name == nullptr || value == nullptr) throw std::invalid_argument("a setting needs a name and a value");
        // The change is tried on a copy, so a rejected name or value leaves both the settings and
        // the current maker as they were.
        Settings changed = dataset->settings;
        const std::string error = changed.set(name, value);
        if (!error.empty()) throw std::invalid_argument(error);
        dataset->settings = changed;
        // Samples must match the settings their labels are written with, so the maker built from
        // the old ones goes.
        dataset->maker.reset();
        return KELVARION_OK;
    });
}

kelvarion_status kelvarion_dataset_settings(kelvarion_dataset* dataset, char** json) noexcept {
    return onDataset(dataset, [&] {
        if (json == nullptr) throw std::invalid_argument("json: no place for the settings");
        const Settings& s = dataset->settings;
        JsonWriter out;
        out.beginObject().key("seed").value(s.seed).key("dpi").value(s.dpi).key("kinds").beginArray();
        for (const std::string& kind : s.kinds) out.value(kind);
        out.endArray().key("strengths").beginObject();
        // Walks the effect table rather than the stored strengths, so each effect in it is listed
        // by name, whatever was set.
        for (const auto& info : kelvarion::realism::kEffects) out.key(info.name).number(s.strengths[info.effect], 4);
        out.endObject().key("library").value(kelvarion_version()).endObject();
        *json = copyOut(out.text());
        return KELVARION_OK;
    });
}

kelvarion_status kelvarion_dataset_sample_make(kelvarion_dataset* dataset, uint64_t index,
                                               kelvarion_dataset_sample** sample) noexcept {
    return onDataset(dataset, [&] {
        if (sample == nullptr) throw std::invalid_argument("sample: no place for the sample");
        SampleMaker& maker = makerOf(dataset);
        const Sample made = maker.make(index);
        // Held by unique_ptr until every field is filled: an exception on the way frees it and
        // leaves the caller's pointer untouched.
        auto owned = std::make_unique<OwnedSample>();
        owned->ownName = sampleName(index);
        owned->ownLabels = made.labels(dataset->settings);
        owned->ownRest = made.rest();
        // Copied because the made sample ends with this call while the caller keeps the pixels.
        owned->ownRgb = made.aged.image.pixels;
        owned->index = index;
        // The pointers are taken only once the strings have their final contents, since a later
        // assignment could move their storage.
        owned->name = owned->ownName.c_str();
        owned->width = static_cast<uint32_t>(made.aged.image.width);
        owned->height = static_cast<uint32_t>(made.aged.image.height);
        // Bytes per row, three to a pixel without padding: a width of 100 gives 300. The cast
        // comes first so the product is computed as size_t.
        owned->stride = static_cast<std::size_t>(made.aged.image.width) * 3;
        owned->rgb = owned->ownRgb.data();
        owned->labels = owned->ownLabels.c_str();
        owned->rest = owned->ownRest.c_str();
        *sample = owned.release();
        return KELVARION_OK;
    });
}

// Deleting as the derived type runs the destructors of the strings and pixels, which the plain C
// struct knows nothing of. Null is accepted.
void kelvarion_dataset_sample_free(kelvarion_dataset_sample* sample) noexcept {
    // Every sample handed out is an OwnedSample.
    delete static_cast<OwnedSample*>(sample);
}

void kelvarion_dataset_text_free(char* text) noexcept { std::free(text); }

kelvarion_status kelvarion_dataset_save(kelvarion_dataset* dataset, uint64_t index, const char* directory,
                                        char** rest) noexcept {
    return onDataset(dataset, [&] {
        if (directory == nullptr || *directory == 0) throw std::invalid_argument("directory: none given");
        SampleMaker& maker = makerOf(dataset);
        const Sample made = maker.make(index);
        // Made before saving, so a failure here comes before any file is written; skipped when the
        // caller wants no entry.
        std::string entry = rest != nullptr ? made.rest() : std::string();
        // Only the save is wrapped, so a runtime_error from drawing still ends as a drawing error
        // and not as an input/output one.
        try {
            maker.save(made, directory);
        } catch (const std::runtime_error& error) {
            dataset->message = error.what();
            return KELVARION_ERROR_IO;
        }
        if (rest != nullptr) *rest = copyOut(entry);
        return KELVARION_OK;
    });
}

// Works without a data set, so the failure text goes to the caller's buffer, which may be null or
// of size zero when no text is wanted.
kelvarion_status kelvarion_dataset_rest_entry(const char* labels, char** rest, char* message,
                                              size_t message_size) noexcept {
    auto say = [&](const char* text) {
        if (message != nullptr && message_size > 0) {
            // strncpy adds no zero when the text fills the space, hence the explicit one: with a
            // size of 8, "no labels given" becomes "no labe".
            std::strncpy(message, text, message_size - 1);
            message[message_size - 1] = 0;
        }
    };
    if (labels == nullptr || rest == nullptr) {
        say("no labels given");
        return KELVARION_ERROR_BAD_ARGUMENT;
    }
    return guardedCall(KELVARION_ERROR_OUT_OF_MEMORY, [&] {
        try {
            *rest = copyOut(restEntry(labels));
            // Empties the buffer on success, so an earlier call's text does not linger.
            say("");
            return KELVARION_OK;
        } catch (const std::invalid_argument& error) {
            say(error.what());
            return KELVARION_ERROR_BAD_ARGUMENT;
        }
    });
}

size_t kelvarion_dataset_effect_count(void) noexcept { return effects().size(); }

const kelvarion_dataset_effect* kelvarion_dataset_effect_at(size_t index) noexcept {
    return guardedCall<const kelvarion_dataset_effect*>(nullptr, [&] {
        // Valid indexes run from 0 to the count less one; anything beyond gives null.
        return index < effects().size() ? &effects()[index] : nullptr;
    });
}

size_t kelvarion_dataset_kind_count(void) noexcept { return kinds().size(); }

const kelvarion_dataset_kind* kelvarion_dataset_kind_at(size_t index) noexcept {
    return guardedCall<const kelvarion_dataset_kind*>(nullptr, [&] {
        return index < kinds().size() ? &kinds()[index] : nullptr;
    });
}

}  // extern "C"
