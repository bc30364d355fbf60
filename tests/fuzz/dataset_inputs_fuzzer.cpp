// The data set library's outside inputs: a setting's name and value (from
// the command line or a host), and the labels of an image read back when a
// run goes on (labels/NNNNNN.json of an earlier run, which anyone may have
// changed). Beyond not crashing: a refused setting leaves the settings as
// they were, and an accepted labels text gives a JSON list.
//
// Input: the setting's name, a zero byte, its value, a zero byte, the labels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "kelvarion_dataset.h"

namespace {

std::string settingsOf(kelvarion_dataset* set) {
    char* json = nullptr;
    if (kelvarion_dataset_settings(set, &json) != KELVARION_OK) std::abort();
    std::string text = json;
    kelvarion_dataset_text_free(json);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\0');
    if (first == std::string::npos) return 0;
    const std::size_t second = input.find('\0', first + 1);
    if (second == std::string::npos) return 0;
    const std::string name = input.substr(0, first);
    const std::string value = input.substr(first + 1, second - first - 1);
    const std::string labels = input.substr(second + 1);

    kelvarion_dataset* set = nullptr;
    if (kelvarion_dataset_create(&set) != KELVARION_OK) return 0;
    const std::string before = settingsOf(set);
    if (kelvarion_dataset_set(set, name.c_str(), value.c_str()) != KELVARION_OK) {
        // (The message first: the next call that succeeds clears it.)
        if (*kelvarion_dataset_message(set) == 0) std::abort();
        if (settingsOf(set) != before) std::abort();
    }
    kelvarion_dataset_free(set);

    char* rest = nullptr;
    char message[256];
    if (kelvarion_dataset_rest_entry(labels.c_str(), &rest, message, sizeof message) == KELVARION_OK) {
        if (!nlohmann::json::parse(rest, nullptr, false).is_array()) std::abort();
        kelvarion_dataset_text_free(rest);
    }
    return 0;
}
