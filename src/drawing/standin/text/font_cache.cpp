/*
 * Turns a Windows face name and weight into a sorted chain of installed fonts, and keeps opened
 * faces, glyph indices, hinted outlines and rendered pixels for the whole process. resolveText
 * maps each code point to the first font of the chain that has it, sizeGlyphs then attaches the
 * outlines, and findPixels and keepPixels hold what was rendered from them. One shared mutex
 * guards these stores: a shared lock reads what is known, an exclusive one adds to it, and helpers
 * such as build, open and the Locked methods rely on their caller holding it. Full stores are
 * emptied, while shared pointers keep alive what callers still use.
 */
#include "standin/text/font_cache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <new>

#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include "standin/objects.h"
#include "standin/text/face_aliases.h"

namespace kelvarion::standin {
namespace {

// Null before the first get() and after releaseFontCache. A cache whose start() failed is stored
// too, with usable_ false, so that the failure is not repeated for each text.
std::atomic<FontCache*> g_cache{nullptr};
// Guards building and freeing the cache (not its use).
constinit std::mutex g_cacheMutex;

// Outlines kept before the store is emptied: a few seals' worth of
// characters, a few megabytes.
constexpr std::size_t kMaxCachedGlyphs = 4096;
// Bytes of glyph pixels kept: some hundreds of seals' characters at 300 dpi.
constexpr std::size_t kMaxPixelBytes = std::size_t{16} << 20;

// The pointer is good only while the string lives unchanged.
const FcChar8* fc(const std::string& s) { return reinterpret_cast<const FcChar8*>(s.c_str()); }

// These deleters free fontconfig's objects on every return path. Strings and character sets read
// from a pattern or font set belong to it and go with it, so whatever must outlive it is copied
// first.
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;

// The OpenType weight of a font pattern; a variable font counts its lightest.
double weightOf(const FcPattern* font) {
    // Fontconfig counts weights on its own scale (regular 80, bold 200), so each value is
    // converted to OpenType's (400, 700) before simulatesBold compares it. A missing or unreadable
    // weight counts as regular.
    FcValue value;
    if (FcPatternGet(font, FC_WEIGHT, 0, &value) != FcResultMatch) return 400;
    switch (value.type) {
        case FcTypeInteger: return FcWeightToOpenTypeDouble(value.u.i);
        case FcTypeDouble: return FcWeightToOpenTypeDouble(value.u.d);
        case FcTypeRange: {
            double begin = 0, end = 0;
            // A variable font that spans 100 to 900 yields 100 here, so simulatesBold treats it as
            // a light font when bold is asked for.
            if (FcRangeGetDouble(value.u.r, &begin, &end)) return FcWeightToOpenTypeDouble(begin);
            return 400;
        }
        default: return 400;
    }
}

}  // namespace

// Must run before the FreeType library is freed, because freeing the library closes the faces that
// are still open and this call would then close one twice.
OpenFace::~OpenFace() {
    if (face != nullptr) FT_Done_Face(face);
}

// Double-checked creation: the acquire load pairs with the release store below, so a thread that
// sees the pointer also sees everything start() wrote. The second load may be relaxed because the
// mutex already orders it after another thread's store.
FontCache* FontCache::get() {
    FontCache* cache = g_cache.load(std::memory_order_acquire);
    if (cache == nullptr) {
        const std::lock_guard lock(g_cacheMutex);
        cache = g_cache.load(std::memory_order_relaxed);
        if (cache == nullptr) {
            cache = new (std::nothrow) FontCache;
            // Nothing is stored in this case, so, unlike a failed start(), a shortage of memory is
            // tried again by the next call.
            if (cache == nullptr) return nullptr;
            cache->usable_ = cache->start();
            g_cache.store(cache, std::memory_order_release);
        }
    }
    return cache->usable_ ? cache : nullptr;
}

FontCache::~FontCache() = default;

namespace {

// The font directories and caches of a Debian system (and of most others),
// without the configuration rules: reading the fifty-odd files of conf.d
// takes some 8 ms, the fonts themselves half a millisecond from the caches.
constexpr const char* kFontDirectories = R"(<?xml version="1.0"?>
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <dir>~/.fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <cachedir>~/.fontconfig</cachedir>
</fontconfig>)";

}  // namespace

bool FontCache::start() {
    // Configurations of our own, not fontconfig's global one: the host may
    // use fontconfig too, and unloading must free only what we made.
    // A configuration file named in the environment is the user's choice of
    // fonts: then it alone is used.
    const bool chosen = std::getenv("FONTCONFIG_FILE") != nullptr || std::getenv("FONTCONFIG_SYSROOT") != nullptr;
    // When the environment names a configuration, fontsConfig_ stays null, the condition below is
    // true at its first test, and the fallback loads the configuration through fontconfig's normal
    // start, which reads those variables.
    if (!chosen) fontsConfig_.reset(FcConfigCreate());
    if (!fontsConfig_ ||
        !FcConfigParseAndLoadFromMemory(fontsConfig_.get(), reinterpret_cast<const FcChar8*>(kFontDirectories),
                                        FcFalse) ||
        !FcConfigBuildFonts(fontsConfig_.get())) {
        // No such directories: the system's configuration knows where they
        // are.
        fontsConfig_.reset(FcInitLoadConfigAndFonts());
    }
    if (!fontsConfig_) return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    // From here library_ owns the FreeType handle that open() passes to FT_New_Face.
    library_.reset(library);
    return true;
}

// Loads the full system configuration, rules included, at the first request that needs it, as most
// of the cost is in reading it. Since it may write systemConfig_, the caller holds mutex_
// exclusively. If loading fails, fontsConfig_ answers instead and the next call tries again.
FcConfig* FontCache::systemConfig() {
    if (!systemConfig_) {
        systemConfig_.reset(FcInitLoadConfigAndFonts());
        if (!systemConfig_) return fontsConfig_.get();
        // Files added before this configuration existed went only into fontsConfig_; they are
        // replayed here so that both know the same fonts.
        for (const std::string& file : addedFiles_) {
            FcConfigAppFontAddFile(systemConfig_.get(), reinterpret_cast<const FcChar8*>(file.c_str()));
        }
    }
    return systemConfig_.get();
}

// Whether fontsConfig_ lists a font of this family. Both answers are remembered, so addFontFile
// has to clear installed_: a family that was absent may have arrived with the new file.
bool FontCache::installed(const std::string& family) {
    const auto known = installed_.find(family);
    if (known != installed_.end()) return known->second;
    bool found = false;
    Pattern pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (pattern && objects && FcPatternAddString(pattern.get(), FC_FAMILY, fc(family))) {
        const FontSet list(FcFontList(fontsConfig_.get(), pattern.get(), objects.get()));
        found = list && list->nfont > 0;
    }
    installed_.emplace(family, found);
    return found;
}

// Returns the face itself, or an empty name when a GB2312 request names a face with no installed
// font for simplified Chinese; faceRequest answers an empty name with the Song families. Aliased
// names pass unchanged, since they already lead to Chinese fonts or a chosen substitute. The
// result views the caller's text or nothing, not the local copy.
std::u16string_view FontCache::mappedFace(std::u16string_view face, uint8_t charSet) {
    constexpr uint8_t kGb2312CharSet = 134;
    if (charSet != kGb2312CharSet || face.empty() || isAliasedFace(face)) return face;
    const std::u16string name(face);
    {
        const std::shared_lock lock(mutex_);
        const auto known = chinese_.find(name);
        if (known != chinese_.end()) return known->second ? face : std::u16string_view{};
    }
    // The shared lock is gone before this one is taken, so another thread may have stored the same
    // name meanwhile; emplace then leaves the existing entry as it is.
    const std::unique_lock lock(mutex_);
    bool chinese = false;
    Pattern pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    const std::string family = toUtf8(face);
    if (pattern && objects && FcPatternAddString(pattern.get(), FC_FAMILY, fc(family)) &&
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"))) {
        const FontSet list(FcFontList(fontsConfig_.get(), pattern.get(), objects.get()));
        chinese = list && list->nfont > 0;
    }
    // Names come from the host without limit, so the answers are dropped as a whole once
    // kMaxChains of them are held.
    if (chinese_.size() >= kMaxChains) chinese_.clear();
    chinese_.emplace(name, chinese);
    return chinese ? face : std::u16string_view{};
}

namespace {

// GDI draws two weights: every weight above 550 is bold (700, 900 and 1000
// alike), every other one regular.
int weightClass(int weight) { return weight > 550 ? 700 : 400; }

// The weight is reduced to its class before it enters the key, so SimSun at 700 and at 900 share
// one chain while 550 takes the regular one. The zero unit separates the name from the weight.
std::u16string chainKey(std::u16string_view face, int weight) {
    std::u16string key(face);
    key.push_back(u'\0');
    key.push_back(static_cast<char16_t>(weightClass(weight)));
    return key;
}

// Where a glyph's hinted outline is kept in its face.
uint64_t glyphKey(FT_UInt index, int32_t em, bool bold) {
    // The index takes bits 0 to 31, em starts at bit 32 and bold is bit 48. The parts stay apart
    // while em lies in 0 to 65535; index 5 at em 64 in bold gives 5 + (64 << 32) + (1 << 48).
    return static_cast<uint64_t>(index) | (static_cast<uint64_t>(em) << 32) |
           (static_cast<uint64_t>(bold) << 48);
}

}  // namespace

// Hands out shared ownership, so the chain outlives its eviction or a clearing of chains_.
// chainLocked returns only a reference, hence the second lookup for the pointer itself.
std::shared_ptr<const FontChain> FontCache::chain(std::u16string_view face, int weight) {
    const std::unique_lock lock(mutex_);
    chainLocked(face, weight);
    return chains_.find(chainKey(face, weight))->second;
}

std::size_t FontCache::chainCount() {
    const std::shared_lock lock(mutex_);
    return chains_.size();
}

// Finds or builds the chain and marks it as used. Room is made before the new chain is inserted,
// so the newcomer cannot be the one closed. The reference is good until chains_ next drops the
// entry, so it must not be kept past the lock.
FontChain& FontCache::chainLocked(std::u16string_view face, int weight) {
    std::u16string key = chainKey(face, weight);
    const auto known = chains_.find(key);
    if (known != chains_.end()) {
        touch(*known->second);
        return *known->second;
    }
    auto chain = std::make_shared<FontChain>();
    chain->weight = weightClass(weight);
    build(*chain, face);
    while (chains_.size() >= kMaxChains) closeLeastRecentChain();
    touch(*chain);
    return *chains_.emplace(std::move(key), std::move(chain)).first->second;
}

void FontCache::closeLeastRecentChain() {
    // A scan of at most kMaxChains, made only when a new chain is built:
    // far less than the fontconfig search that builds it.
    auto oldest = chains_.begin();
    for (auto it = chains_.begin(); it != chains_.end(); ++it) {
        // Relaxed loads are enough: lastUse only ranks chains for eviction, and resolveText marks
        // a chain as used while holding just the shared lock.
        if (it->second->lastUse.load(std::memory_order_relaxed) <
            oldest->second->lastUse.load(std::memory_order_relaxed)) {
            oldest = it;
        }
    }
    if (oldest == chains_.end()) return;
    // Resolved code points hold faces and glyph indices, not the chain: texts
    // being laid out keep what they resolved.
    glyphCount_ -= std::min(glyphCount_, oldest->second->resolved.size());
    // The faces opened for this chain stay in faces_, where other chains may share them and
    // resolved glyphs point to them.
    chains_.erase(oldest);
}

// Fills the chain with the fonts fontconfig sorts for the face, best first, without opening one of
// them. If a pattern or the sorted set cannot be made, the chain stays empty and primaryLocked
// later finds no face.
void FontCache::build(FontChain& chain, std::u16string_view face) {
    const FaceRequest request = faceRequest(face, addedFamilies_);
    std::vector<std::string> families;
    if (request.generic.empty()) {
        families = request.families;
    } else {
        // An alias names families that may not be installed; asking only
        // for those that are keeps configuration rules for absent names
        // from choosing something else first.
        for (const std::string& family : request.families) {
            // For SimSun with only the second Song family installed, the list becomes Noto Serif
            // CJK SC, then serif.
            if (installed(family)) families.push_back(family);
        }
        families.push_back(request.generic);
    }
    Pattern pattern(FcPatternCreate());
    if (!pattern) return;
    for (const std::string& family : families) {
        FcPatternAddString(pattern.get(), FC_FAMILY, fc(family));
    }
    // Chinese seals: every match prefers fonts covering simplified Chinese.
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddDouble(pattern.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(chain.weight));
    // An aliased name asks for installed families by name and needs no rules;
    // any other name is matched as the system's configuration matches it.
    FcConfig* config = request.generic.empty() ? systemConfig() : fontsConfig_.get();
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // FcTrue trims the list: a font that adds no characters to those before it is left out, which
    // keeps the fallback search in resolveLocked short.
    const FontSet sorted(FcFontSort(config, pattern.get(), FcTrue, nullptr, &result));
    if (!sorted) return;
    for (int i = 0; i < sorted->nfont; ++i) {
        const FcPattern* font = sorted->fonts[i];
        FcChar8* file = nullptr;
        FcBool outline = FcTrue;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        // Bitmap-only fonts have no outlines to scale. A font that does not state the property is
        // kept, and open() decides.
        if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) continue;
        ChainFont entry;
        entry.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(font, FC_INDEX, 0, &entry.index);
        FcChar8* family = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch) {
            entry.family = reinterpret_cast<const char*>(family);
        }
        entry.weight = weightOf(font);
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch) {
            // Takes a reference of its own, because the sorted set is freed when this method
            // returns. An entry without a character set is still tried, by opening its file.
            entry.charset.reset(FcCharSetCopy(charset));
        }
        chain.fonts.push_back(std::move(entry));
    }
}

// Opens a chain's font, or returns null and marks the entry unusable so that it is not tried
// again. Faces are keyed by file and index within the file, so chains that name the same font
// share one OpenFace and its outlines.
OpenFace* FontCache::open(ChainFont& font) {
    if (font.face != nullptr || font.unusable) return font.face;
    std::string key = font.file;
    key.push_back('\0');
    key += std::to_string(font.index);
    // This creates an empty slot for a new key. Each refusal below erases it again, because
    // limitGlyphs and emptyGlyphCaches dereference every face in the map.
    auto& slot = faces_[key];
    if (!slot) {
        auto face = std::make_unique<OpenFace>();
        FT_Face ft = nullptr;
        if (FT_New_Face(library_.get(), font.file.c_str(), font.index, &ft) != 0) {
            font.unusable = true;
            faces_.erase(key);
            return nullptr;
        }
        // Ownership passes at once, so the refusal below closes the FreeType face when the
        // OpenFace is destroyed.
        face->face = ft;
        if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0 ||
            (ft->charmap == nullptr && FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0)) {
            font.unusable = true;
            faces_.erase(key);
            return nullptr;
        }
        face->unitsPerEm = ft->units_per_EM;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
        const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
        // FreeType gives version 0xFFFF when the font has no OS/2 table. The Windows metrics come
        // first, then hhea, then FreeType's own values; each is taken only if its height is
        // positive.
        if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            face->ascent = os2->usWinAscent;
            face->descent = os2->usWinDescent;
        } else if (hhea != nullptr && hhea->Ascender - hhea->Descender > 0) {
            face->ascent = hhea->Ascender;
            // Descenders below the baseline are negative in hhea and positive here: -120 becomes
            // 120.
            face->descent = -hhea->Descender;
        } else if (ft->ascender - ft->descender > 0) {
            face->ascent = ft->ascender;
            face->descent = -ft->descender;
        } else {
            // With no usable metrics the two shares add up to one em, so the cell height is never
            // zero.
            face->ascent = 0.88 * face->unitsPerEm;
            face->descent = 0.12 * face->unitsPerEm;
        }
        face->averageWidth = os2 != nullptr && os2->version != 0xFFFF && os2->xAvgCharWidth > 0
                                 ? os2->xAvgCharWidth
                                 : ft->units_per_EM / 2;
        slot = std::move(face);
    }
    font.face = slot.get();
    return font.face;
}

OpenFace* FontCache::primaryFace(FontChain& chain) {
    const std::unique_lock lock(mutex_);
    return primaryLocked(chain);
}

// The primary face is the first font of the chain that opens. primaryKnown is set even when none
// does, which tells a search that failed from one not yet made and lets resolveText trust a null
// primary.
OpenFace* FontCache::primaryLocked(FontChain& chain) {
    if (!chain.primaryKnown) {
        chain.primary = nullptr;
        for (ChainFont& font : chain.fonts) {
            if (OpenFace* face = open(font)) {
                chain.primary = face;
                break;
            }
        }
        chain.primaryKnown = true;
    }
    return chain.primary;
}

// Names the family actually used and reports whether it stands in for the one asked for. With no
// usable font it returns an empty name and leaves replaced false.
std::string FontCache::primaryFamily(std::u16string_view face, int weight, bool& replaced) {
    replaced = false;
    const std::unique_lock lock(mutex_);
    FontChain& chain = chainLocked(face, weight);
    if (primaryLocked(chain) == nullptr) return {};
    std::string family;
    for (const ChainFont& font : chain.fonts) {
        // Entries skipped as unusable have a null face, and the primary is not null here, so they
        // cannot match.
        if (font.face == chain.primary) {
            family = font.family;
            break;
        }
    }
    const FaceRequest request = faceRequest(face, addedFamilies_);
    replaced = true;
    // Only the first ownFamilies entries count as the face itself. SimSun drawn with AR PL UMing
    // CN is therefore not replaced, but FangSong drawn with it is, as the Song families come after
    // FangSong's own.
    for (std::size_t i = 0; i < request.ownFamilies && i < request.families.size(); ++i) {
        const std::string& own = request.families[i];
        if (own.size() == family.size() &&
            std::equal(own.begin(), own.end(), family.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            replaced = false;
        }
    }
    return family;
}

bool FontCache::addFontFile(const char* path) {
    const std::unique_lock lock(mutex_);
    if (FcConfigAppFontAddFile(fontsConfig_.get(), reinterpret_cast<const FcChar8*>(path)) != FcTrue) {
        return false;
    }
    // Only if it is already loaded; otherwise systemConfig() adds the file from addedFiles_ when
    // it loads.
    if (systemConfig_) FcConfigAppFontAddFile(systemConfig_.get(), reinterpret_cast<const FcChar8*>(path));
    addedFiles_.emplace_back(path);
    // The file's own families serve the faces of their style that are not
    // installed (a FangSong font of any name for 仿宋).
    Pattern pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (pattern && objects && FcPatternAddString(pattern.get(), FC_FILE, reinterpret_cast<const FcChar8*>(path))) {
        const FontSet list(FcFontList(fontsConfig_.get(), pattern.get(), objects.get()));
        for (int i = 0; list && i < list->nfont; ++i) {
            FcChar8* family = nullptr;
            for (int n = 0; FcPatternGetString(list->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
                // Copied, since the string belongs to the font set. A font may carry its family
                // name in several languages, and any of them may be the one that tells its style
                // to faceRequest.
                const std::string name(reinterpret_cast<const char*>(family));
                if (std::find(addedFamilies_.begin(), addedFamilies_.end(), name) == addedFamilies_.end()) {
                    addedFamilies_.push_back(name);
                }
            }
        }
    }
    // Chains held elsewhere (chain()) stay valid until let go.
    chains_.clear();
    // Chains and installed families were worked out without the new file, so they are built again
    // on demand. faces_ is kept, and with it the face pointers held by resolved glyphs.
    installed_.clear();
    return true;
}

std::vector<std::string> FontCache::families() {
    // Exclusive although this only lists fonts, because systemConfig() may have to load its
    // configuration.
    const std::unique_lock lock(mutex_);
    std::vector<std::string> names;
    Pattern pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!pattern || !objects) return names;
    const FontSet list(FcFontList(systemConfig(), pattern.get(), objects.get()));
    for (int i = 0; list && i < list->nfont; ++i) {
        FcChar8* family = nullptr;
        // A font may give its family in several languages: each is a name.
        for (int n = 0; FcPatternGetString(list->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
            names.emplace_back(reinterpret_cast<const char*>(family));
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool FontCache::simulatesBold(const ChainFont& font, int weight) {
    // A regular font of weight 400 asked for at 900 is thickened; one of weight 600 or more is
    // taken as bold enough, and a regular request is never thickened.
    return weightClass(weight) == 700 && font.weight < 600;
}

// Returns the stored outline or loads it, recording the face and key by which pixelsKey later
// identifies the pixels rendered from it. A null result means the glyph could not be loaded.
std::shared_ptr<const GlyphOutline> FontCache::glyphLocked(OpenFace& face, FT_UInt index, int32_t em,
                                                           bool bold) {
    const uint64_t key = glyphKey(index, em, bold);
    const auto known = face.glyphs.find(key);
    if (known != face.glyphs.end()) return known->second;
    auto outline = std::make_shared<GlyphOutline>();
    if (loadGlyphOutline(face.face, index, em, bold, *outline)) {
        outline->face = &face;
        outline->key = key;
    } else {
        outline.reset();
    }
    ++glyphCount_;
    // A refused glyph is remembered as such.
    return face.glyphs.emplace(key, std::move(outline)).first->second;
}

// Attaches outlines to resolved glyphs whose em is already set, as em is part of the key. The
// first pass needs only the shared lock; if one outline is missing, a second pass under the
// exclusive lock loads the rest.
void FontCache::sizeGlyphs(std::vector<ResolvedGlyph>& glyphs) {
    bool complete = true;
    {
        const std::shared_lock lock(mutex_);
        for (ResolvedGlyph& glyph : glyphs) {
            if (glyph.face == nullptr) continue;
            const auto known = glyph.face->glyphs.find(glyphKey(glyph.index, glyph.em, glyph.simulatedBold));
            if (known == glyph.face->glyphs.end()) {
                complete = false;
                continue;
            }
            glyph.outline = known->second;
        }
    }
    if (complete) return;
    const std::unique_lock lock(mutex_);
    // Done before loading, so the outlines added below are not dropped at once. Those attached in
    // the first pass survive through their shared pointers.
    limitGlyphs();
    for (ResolvedGlyph& glyph : glyphs) {
        if (glyph.face == nullptr || glyph.outline != nullptr) continue;
        glyph.outline = glyphLocked(*glyph.face, glyph.index, glyph.em, glyph.simulatedBold);
    }
}

// Walks the chain in order and takes the first font with a glyph for the code point. A result with
// a null face means no font has it, and resolveText stores that answer too.
ResolvedGlyph FontCache::resolveLocked(FontChain& chain, char32_t codePoint) {
    for (ChainFont& font : chain.fonts) {
        if (font.unusable) continue;
        // The character set rules a font out without opening its file, so distant fallback fonts
        // stay closed until a character needs them.
        if (font.charset && !FcCharSetHasChar(font.charset.get(), codePoint)) continue;
        OpenFace* face = open(font);
        if (face == nullptr) continue;
        const FT_UInt index = FT_Get_Char_Index(face->face, codePoint);
        // Index 0 is the missing glyph: the font's character set promised the character but its
        // character map lacks it, so the next font is asked.
        if (index == 0) continue;
        ResolvedGlyph resolved;
        resolved.face = face;
        resolved.index = index;
        resolved.simulatedBold = simulatesBold(font, chain.weight);
        FT_Fixed advance = 0;
        // Both values are in unscaled font units: with an average width of 500, an advance of
        // exactly 1000 counts as full width.
        resolved.fullWidth = FT_Get_Advance(face->face, index, FT_LOAD_NO_SCALE, &advance) == 0 &&
                             advance == 2 * face->averageWidth;
        return resolved;
    }
    return ResolvedGlyph{};
}

namespace {

// Calls `each(codePoint, unit)` for the code points of a UTF-16 text; a
// lone surrogate is passed over. Stops, returning false, when `each` does.
template <typename Each>
bool forEachCodePoint(std::u16string_view text, Each each) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        const std::size_t unit = i;
        if (c >= 0xD800 && c <= 0xDFFF) {
            const bool paired = c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                                text[i + 1] <= 0xDFFF;
            if (!paired) continue;
            // D840 DC00 gives 0x10000 + (0x40 << 10) + 0 = 0x20000. The increment steps over the
            // low surrogate, while unit still points to the high one.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (!each(c, unit)) return false;
    }
    return true;
}

}  // namespace

// Gives one glyph per code point, with unit as its place in the text; a lone surrogate gives none.
// It returns false with glyphs empty when the chain has no face that opens, and true even if some
// characters were found in no font.
bool FontCache::resolveText(std::u16string_view face, int weight, std::u16string_view text,
                            std::vector<ResolvedGlyph>& glyphs, OpenFace*& primary) {
    glyphs.clear();
    const std::u16string key = chainKey(face, weight);
    {
        // The common case: everything was resolved before.
        const std::shared_lock lock(mutex_);
        const auto known = chains_.find(key);
        // A chain made by chain() alone has not looked for its primary yet, and that search needs
        // the exclusive lock.
        if (known != chains_.end() && known->second->primaryKnown) {
            FontChain& chain = *known->second;
            touch(chain);
            const bool complete = forEachCodePoint(text, [&](char32_t c, std::size_t unit) {
                const auto resolved = chain.resolved.find(c);
                if (resolved == chain.resolved.end()) return false;
                glyphs.push_back(resolved->second);
                glyphs.back().unit = unit;
                return true;
            });
            if (complete) {
                primary = chain.primary;
                if (primary == nullptr) glyphs.clear();
                return primary != nullptr;
            }
            // One unknown code point abandons the quick path, and the partial result is dropped
            // because the slow path starts again from the first character.
            glyphs.clear();
        }
    }
    const std::unique_lock lock(mutex_);
    // Must come before the lookups below, since it empties the resolved maps their iterators point
    // into. A single text can therefore carry the count past the limit until the next call.
    limitGlyphs();
    FontChain& chain = chainLocked(face, weight);
    primary = primaryLocked(chain);
    if (primary == nullptr) return false;
    forEachCodePoint(text, [&](char32_t c, std::size_t unit) {
        auto resolved = chain.resolved.find(c);
        if (resolved == chain.resolved.end()) {
            resolved = chain.resolved.emplace(c, resolveLocked(chain, c)).first;
            ++glyphCount_;
        }
        glyphs.push_back(resolved->second);
        // The unit belongs to this text, so it is set on the copy and not on the stored glyph.
        glyphs.back().unit = unit;
        return true;
    });
    return true;
}

std::size_t FontCache::PixelsHash::operator()(const PixelsKey& k) const {
    uint64_t h = reinterpret_cast<uintptr_t>(k.face) * 0x9E3779B97F4A7C15ull;
    for (const uint64_t v : {k.glyph, static_cast<uint64_t>(k.xx), static_cast<uint64_t>(k.xy),
                             static_cast<uint64_t>(k.yx), static_cast<uint64_t>(k.yy),
                             static_cast<uint64_t>(k.ascent), static_cast<uint64_t>(k.descent)}) {
        h = (h ^ v) * 0x100000001B3ull;
        // Multiplication carries differences only towards the high bits; the shift brings them
        // back down to the low bits, which also choose a bucket.
        h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
}

FontCache::PixelsKey FontCache::pixelsKey(const GlyphOutline& glyph, const FT_Matrix& matrix, int64_t ascent,
                                          int64_t descent) {
    // The face pointer can serve as identity because an opened face stays in faces_ as long as the
    // cache lives. The matrix and the cell's ascent and descent are included because each distinct
    // set keeps its own pixels.
    return {glyph.face, glyph.key, matrix.xx, matrix.xy, matrix.yx, matrix.yy, ascent, descent};
}

std::shared_ptr<const GlyphPixels> FontCache::findPixels(const GlyphOutline& glyph, const FT_Matrix& matrix,
                                                         int64_t ascent, int64_t descent) {
    const std::shared_lock lock(mutex_);
    const auto known = pixels_.find(pixelsKey(glyph, matrix, ascent, descent));
    return known == pixels_.end() ? nullptr : known->second;
}

void FontCache::keepPixels(const GlyphOutline& glyph, const FT_Matrix& matrix, int64_t ascent, int64_t descent,
                           std::shared_ptr<const GlyphPixels> pixels) {
    // Measured before the pointer is moved into the map.
    const std::size_t bytes = sizeof(GlyphPixels) + 64 + pixels->spans.size() * sizeof(GlyphSpan);
    const std::unique_lock lock(mutex_);
    // The store is emptied as a whole, not entry by entry. Pixels larger than the limit on their
    // own are still kept until the next addition.
    if (pixelBytes_ + bytes > kMaxPixelBytes) {
        // Texts being drawn keep the pixels they hold.
        pixels_.clear();
        pixelBytes_ = 0;
    }
    // Two threads may render the same glyph at once; the second emplace adds nothing, so its bytes
    // must not be counted.
    if (pixels_.emplace(pixelsKey(glyph, matrix, ascent, descent), std::move(pixels)).second) pixelBytes_ += bytes;
}

// glyphCount_ covers outlines and resolved code points together: 4096 entries are left alone, 4097
// empty both stores. Faces and chains remain, so no font has to be searched for or opened again.
// The caller holds mutex_ exclusively.
void FontCache::limitGlyphs() {
    if (glyphCount_ <= kMaxCachedGlyphs) return;
    // Texts being drawn keep the outlines they hold.
    for (auto& [key, face] : faces_) face->glyphs.clear();
    for (auto& [key, chain] : chains_) chain->resolved.clear();
    glyphCount_ = 0;
}

// Gives back the memory of pixels, outlines and resolved code points, while the opened faces and
// sorted chains stay ready for the next text.
void FontCache::emptyGlyphCaches() {
    const std::unique_lock lock(mutex_);
    // Swapped with empty maps, not cleared: clear() keeps the buckets of
    // the most entries a map ever held.
    decltype(pixels_)().swap(pixels_);
    pixelBytes_ = 0;
    for (auto& [key, face] : faces_) decltype(face->glyphs)().swap(face->glyphs);
    for (auto& [key, chain] : chains_) decltype(chain->resolved)().swap(chain->resolved);
    glyphCount_ = 0;
}

// Callers must be done with the cache and with the face pointers it gave them, as those go with
// it. The pointer is set to null before the deletion, so the next get() builds a new cache; with
// none built, deleting null does nothing.
void releaseFontCache() {
    const std::lock_guard lock(g_cacheMutex);
    delete g_cache.exchange(nullptr);
}

}  // namespace kelvarion::standin
