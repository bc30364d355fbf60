// The process-wide font state behind TextOutW: a fontconfig configuration,
// a FreeType library, every face opened so far with the glyph outlines
// loaded from it, and the fonts chosen for each face name and weight. A font
// object is only a description; the first text drawn with a face name asks
// fontconfig once, and every later font of that name and weight, however
// many are created, reuses the answer and the opened faces.
//
// Built on the first text drawn; releaseFontCache() (at unload) frees all of
// it, and the next text builds it again.
//
// Threads: one cache serves every thread. A text that finds everything it
// needs already resolved takes the cache's lock shared, for the lookups
// only; the first use of a face name or a character takes it exclusively,
// which also serialises every FreeType and fontconfig call (an FT_Face is
// not thread-safe). Outlines are shared with the texts that draw them, so
// the store can be emptied while another thread is still drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "standin/text/glyph_outline.h"

namespace kelvarion::standin {

// An opened face and what text layout needs of it, in font units.
struct OpenFace {
    OpenFace() = default;
    OpenFace(const OpenFace&) = delete;
    OpenFace& operator=(const OpenFace&) = delete;
    ~OpenFace();

    FT_Face face = nullptr;
    double unitsPerEm = 0;
    double ascent = 0;   // OS/2 winAscent, else hhea ascender
    double descent = 0;  // OS/2 winDescent, else -hhea descender; ascent + descent > 0
    double ideographAdvance = 0;  // of a full-width ideograph, else the em
    std::unordered_map<uint64_t, std::shared_ptr<const GlyphOutline>> glyphs;  // by glyph and strength
};

struct CharSetDeleter {
    void operator()(FcCharSet* set) const { FcCharSetDestroy(set); }
};

// One font of fontconfig's sorted list for a request.
struct ChainFont {
    std::string family;
    std::string file;
    int index = 0;
    double weight = 400;  // OpenType weight class of the font file
    std::unique_ptr<FcCharSet, CharSetDeleter> charset;
    OpenFace* face = nullptr;  // opened when first needed
    bool unusable = false;     // FreeType could not open it
};

// How one code point of a text is drawn: the face and glyph of the first
// font of the chain that has it, or no outline when none has.
struct ResolvedGlyph {
    OpenFace* face = nullptr;
    std::shared_ptr<const GlyphOutline> outline;
    FT_UInt index = 0;    // the glyph's index in its face
    FT_Pos strength = 0;  // emboldening applied, font units
    std::size_t unit = 0;  // where the code point starts in the text
    // Pixels per font unit along and across the baseline; set by the layout.
    double alongScale = 0;
    double upScale = 0;
};

// The fonts for one face name and weight, best first: a unit is drawn with
// the first of them that has a glyph for it. What each code point resolved
// to is remembered.
struct FontChain {
    int weight = 400;
    std::vector<ChainFont> fonts;
    bool primaryKnown = false;
    OpenFace* primary = nullptr;
    std::unordered_map<char32_t, ResolvedGlyph> resolved;
};

class FontCache {
public:
    // The cache, built on first use; null when fontconfig or FreeType cannot
    // start (then no text draws).
    static FontCache* get();

    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;
    ~FontCache();

    // The fonts for a face name at a weight (1..1000). The chain lives as
    // long as the cache.
    FontChain& chain(std::u16string_view face, int weight);

    // The face of the first font of the chain that opens: its metrics place
    // the text. Null when none does.
    OpenFace* primaryFace(FontChain& chain);

    // Every code point of `text` (a surrogate pair is one, a lone surrogate
    // none) as the chain of `face` at `weight` draws it, in order, and the
    // primary face. False (and no glyphs) when no font of the chain opens.
    bool resolveText(std::u16string_view face, int weight, std::u16string_view text,
                     std::vector<ResolvedGlyph>& glyphs, OpenFace*& primary);

    // The family of the font that texts in `face` at `weight` take their
    // metrics from (the first of its chain that opens), as fontconfig names
    // it; "" when none opens. `replaced` tells whether that family stands in
    // for a face of the name's own that is not installed.
    std::string primaryFamily(std::u16string_view face, int weight, bool& replaced);

    // Makes the fonts of a font file available to every later lookup, by the
    // family names the file declares; face names are looked up again.
    bool addFontFile(const char* path);

    // Emboldening, in font units, that makes `font` look `weight`: none up to
    // the font's own weight (or 400), then 1/24 em per 300 of weight missing,
    // so 700 drawn from a regular face gains FreeType's usual bold stroke and
    // 900 more than that.
    static FT_Pos emboldening(const ChainFont& font, const OpenFace& face, int weight);

private:
    FontCache() = default;
    bool start();
    bool installed(const std::string& family);
    FontChain& chainLocked(std::u16string_view face, int weight);
    OpenFace* primaryLocked(FontChain& chain);
    ResolvedGlyph resolveLocked(FontChain& chain, char32_t codePoint);
    void build(FontChain& chain, std::u16string_view face);
    OpenFace* open(ChainFont& font);
    std::shared_ptr<const GlyphOutline> glyph(OpenFace& face, FT_UInt index, FT_Pos strength);
    // Keeps the glyph store bounded; called with the lock held exclusively.
    void limitGlyphs();

    struct ConfigDeleter {
        void operator()(FcConfig* config) const { FcConfigDestroy(config); }
    };
    struct LibraryDeleter {
        void operator()(FT_Library library) const { FT_Done_FreeType(library); }
    };

    std::shared_mutex mutex_;
    // Declared so that they are destroyed in reverse: chains (holding
    // charsets) and faces before FreeType and the configuration.
    // The installed fonts alone (fontsConfig_), which every face name the
    // library aliases is found in, and the system's whole configuration with
    // its rules (systemConfig_), loaded for the first other name.
    std::unique_ptr<FcConfig, ConfigDeleter> fontsConfig_;
    std::unique_ptr<FcConfig, ConfigDeleter> systemConfig_;
    std::vector<std::string> addedFiles_;
    FcConfig* systemConfig();
    std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter> library_;
    std::unordered_map<std::string, std::unique_ptr<OpenFace>> faces_;  // by file and index
    std::unordered_map<std::string, bool> installed_;
    std::unordered_map<std::u16string, std::unique_ptr<FontChain>> chains_;
    // Chains looked up before a font file was added: kept, since chain()
    // handed out references to them, but no longer found.
    std::vector<std::unique_ptr<FontChain>> retiredChains_;
    std::size_t glyphCount_ = 0;  // outlines and resolved code points kept
    bool usable_ = false;
};

}  // namespace kelvarion::standin
