// The data set library (libkelvarion-dataset), loaded by `kelvarion dataset`
// alone: the command links only the seal library, so no other command (and
// no stamping or signing) can reach the realism stage.
#pragma once

#include "kelvarion_dataset.h"

namespace kelvarion::cli {

// The functions of kelvarion_dataset.h the command calls.
struct DatasetLibrary {
    decltype(&kelvarion_dataset_create) create;
    decltype(&kelvarion_dataset_free) free;
    decltype(&kelvarion_dataset_message) message;
    decltype(&kelvarion_dataset_set) set;
    decltype(&kelvarion_dataset_settings) settings;
    decltype(&kelvarion_dataset_sample_make) sampleMake;
    decltype(&kelvarion_dataset_sample_free) sampleFree;
    decltype(&kelvarion_dataset_save) save;
    decltype(&kelvarion_dataset_text_free) textFree;
    decltype(&kelvarion_dataset_rest_entry) restEntry;
    decltype(&kelvarion_dataset_effect_count) effectCount;
    decltype(&kelvarion_dataset_effect_at) effectAt;
    decltype(&kelvarion_dataset_kind_count) kindCount;
    decltype(&kelvarion_dataset_kind_at) kindAt;
};

// The library, loaded on first use and kept; OperationError when it cannot
// be found or lacks a function.
const DatasetLibrary& datasetLibrary();

}  // namespace kelvarion::cli
