// Template names: UTF-8 on the command line and in listings, GBK bytes in
// the store, as every host of the library passes them. Earlier versions of
// this command stored the UTF-8 bytes; such records are still found by name
// and listed readably.
#pragma once

#include <string>
#include <vector>

namespace kelvarion::cli {

// The store holds at most this many bytes of a name (in GBK).
inline constexpr std::size_t kMaxTemplateNameBytes = 255;

// The GBK bytes a name is stored under. UsageError for an empty name, one
// that is not UTF-8 or holds a character GBK lacks, and one of more than
// 255 bytes in GBK.
std::string storedTemplateName(const std::string& name);

// The byte forms a name is looked up by, in order: its GBK form, then its
// UTF-8 bytes when they differ (a record of an earlier version). UsageError
// when the name has no form that fits the store.
std::vector<std::string> templateNameForms(const std::string& name);

// The UTF-8 bytes an earlier version stored the name under, when they
// differ from the GBK form and fit; empty otherwise.
std::string legacyTemplateName(const std::string& name);

// A stored name as printable UTF-8: a GBK name converted, a name an earlier
// version stored in UTF-8 as it is, bytes that are neither as \xNN.
std::string readableTemplateName(const std::string& stored);

}  // namespace kelvarion::cli
