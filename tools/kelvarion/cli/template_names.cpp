#include "cli/template_names.h"

#include <optional>

#include "cli/errors.h"
#include "cli/gbk_text.h"

namespace kelvarion::cli {

namespace {

const char* const kWhat = "the template name";

// Characters of Chinese text: CJK radicals, symbols and punctuation,
// ideographs and full-width forms. UTF-8 Chinese read as UTF-8 is made of
// these; GBK bytes that happen to be valid UTF-8 decode to two-byte
// sequences (Latin, Greek, Cyrillic, ...) instead, which tells them apart.
bool isChineseTextCharacter(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool looksLikeUtf8Chinese(const std::string& bytes) {
    if (!isUtf8(bytes)) return false;
    bool chinese = false;
    for (const char32_t c : utf8CodePoints(bytes)) {
        if (c < 0x80) continue;
        if (!isChineseTextCharacter(c)) return false;
        chinese = true;
    }
    return chinese;
}

UsageError tooLong(std::size_t bytes) {
    return UsageError(std::string(kWhat) + " is " + std::to_string(bytes) + " bytes long in GBK, at most " +
                      std::to_string(kMaxTemplateNameBytes) + " fit");
}

}  // namespace

std::string storedTemplateName(const std::string& name) {
    if (name.empty()) throw UsageError(std::string(kWhat) + " is empty");
    std::string gbk = utf8ToGbk(name, kWhat);  // names what is not UTF-8 or has no GBK form
    if (gbk.size() > kMaxTemplateNameBytes) throw tooLong(gbk.size());
    return gbk;
}

std::vector<std::string> templateNameForms(const std::string& name) {
    if (name.empty()) throw UsageError(std::string(kWhat) + " is empty");
    utf16Length(name, kWhat);  // UTF-8 or a UsageError
    std::vector<std::string> forms;
    const std::optional<std::string> gbk = tryUtf8ToGbk(name);
    if (gbk && gbk->size() <= kMaxTemplateNameBytes) forms.push_back(*gbk);
    const std::string legacy = legacyTemplateName(name);
    if (!legacy.empty()) forms.push_back(legacy);
    if (forms.empty()) {
        if (!gbk) utf8ToGbk(name, kWhat);  // throws, naming the character
        throw tooLong(gbk->size());
    }
    return forms;
}

std::string legacyTemplateName(const std::string& name) {
    const std::optional<std::string> gbk = tryUtf8ToGbk(name);
    if ((gbk && *gbk == name) || name.size() > kMaxTemplateNameBytes) return {};
    return name;
}

std::string readableTemplateName(const std::string& stored) {
    if (looksLikeUtf8Chinese(stored)) return stored;
    if (const std::optional<std::string> text = strictGbkToUtf8(stored)) return printable(*text);
    return printable(stored);
}

}  // namespace kelvarion::cli
