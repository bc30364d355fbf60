// The process-wide font state behind TextOutW: a fontconfig configuration,
// a FreeType library, every face opened so far with the glyph outlines
// loaded from it at each em, and the fonts chosen for each face name and
// weight. A font object is only a description; the first text drawn with a
// face name asks fontconfig once, and every later font of that name and
// weight, however many are created, reuses the answer and the opened faces.
// Hinting a glyph runs the font's instructions, so each glyph is hinted once
// per em (and simulated bold) and kept; turning and widening it is left to
// the text layout, which needs no face for it.
//
// Built on the first text drawn; releaseFontCache() (at unload) frees all of
// it, and the next text builds it again.
//
// Threads: one cache serves every thread. A text that finds everything it
// needs already resolved and hinted takes the cache's lock shared, for the
// lookups only; the first use of a face name, a character or an em takes it
// exclusively, which also serialises every FreeType and fontconfig call on a
// face (an FT_Face is not thread-safe). Outlines are shared with the texts
// that draw them, so the store can be emptied while another thread is still
// drawing.
#pragma once

#include <atomic>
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
    FT_Pos averageWidth = 0;  // OS/2 xAvgCharWidth, else half the em
    // Hinted outlines by glyph, em and simulated bold (glyphKey).
    std::unordered_map<uint64_t, std::shared_ptr<const GlyphOutline>> glyphs;
};

struct CharSetDeleter {
    void operator()(FcCharSet* set) const { FcCharSetDestroy(set); }
};

// One font of fontconfig's sorted list for a request.
struct ChainFont {
    std::string family;
    std::string file;
    int index = 0;
    double weight = 400;  // OpenType weight class of the font file (a bold face: 600 or more)
    std::unique_ptr<FcCharSet, CharSetDeleter> charset;
    OpenFace* face = nullptr;  // opened when first needed
    bool unusable = false;     // FreeType could not open it
};

// How one code point of a text is drawn: the face and glyph of the first
// font of the chain that has it (no face when none has), and, once sized,
// its outline at the em the layout asked for.
struct ResolvedGlyph {
    OpenFace* face = nullptr;
    FT_UInt index = 0;           // the glyph's index in its face
    bool simulatedBold = false;  // bold asked of a face without a bold
    // A full-width glyph: its advance is exactly twice the face's average
    // width, in font units (GDI's double-byte character width).
    bool fullWidth = false;
    std::size_t unit = 0;  // where the code point starts in the text
    int32_t em = 0;        // set by the layout, before sizeGlyphs
    std::shared_ptr<const GlyphOutline> outline;  // set by sizeGlyphs
};

// The fonts for one face name and weight, best first: a unit is drawn with
// the first of them that has a glyph for it. What each code point resolved
// to is remembered.
struct FontChain {
    int weight = 400;  // 400 or 700: GDI knows regular and bold
    std::vector<ChainFont> fonts;
    bool primaryKnown = false;
    OpenFace* primary = nullptr;
    std::unordered_map<char32_t, ResolvedGlyph> resolved;
    // When a text last used the chain (the cache's clock): the chain used
    // least recently is the one closed when too many are open.
    std::atomic<uint64_t> lastUse{0};
};

class FontCache {
public:
    // The cache, built on first use; null when fontconfig or FreeType cannot
    // start (then no text draws).
    static FontCache* get();

    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;
    ~FontCache();

    // The fonts for a face name at a weight (1..1000; every weight above
    // 550 is bold, every other regular). At most kMaxChains chains are
    // kept: past that the one used least recently is let go (and built
    // again when its name comes back), so a host passing ever new face
    // names does not grow the process. A chain handed out here stays valid
    // while it is held.
    std::shared_ptr<const FontChain> chain(std::u16string_view face, int weight);
    static constexpr std::size_t kMaxChains = 256;
    std::size_t chainCount();
    // Lets go of every glyph outline and glyph image kept, as the bounds do
    // when they are reached; texts being drawn keep what they hold. For
    // measuring what the library holds apart from these caches.
    void emptyGlyphCaches();

    // The face of the first font of the chain that opens: its metrics place
    // the text. Null when none does.
    OpenFace* primaryFace(FontChain& chain);

    // Every code point of `text` (a surrogate pair is one, a lone surrogate
    // none) as the chain of `face` at `weight` draws it, in order, and the
    // primary face. False (and no glyphs) when no font of the chain opens.
    bool resolveText(std::u16string_view face, int weight, std::u16string_view text,
                     std::vector<ResolvedGlyph>& glyphs, OpenFace*& primary);

    // The face name GDI's font mapper draws a font of `face` and `charSet`
    // with: for GB2312_CHARSET, a face without that character set (a Latin
    // face such as "DejaVu Sans") or a name no installed font has is drawn
    // with the system's default Chinese face, which is GDI's choice over the
    // name (SimSun on Chinese Windows; here "", the Song face). Aliased
    // names are Chinese faces. For any other character set, `face` itself.
    std::u16string_view mappedFace(std::u16string_view face, uint8_t charSet);

    // The family of the font that texts in `face` at `weight` take their
    // metrics from (the first of its chain that opens), as fontconfig names
    // it; "" when none opens. `replaced` tells whether that family stands in
    // for a face of the name's own that is not installed.
    std::string primaryFamily(std::u16string_view face, int weight, bool& replaced);

    // Makes the fonts of a font file available to every later lookup, by the
    // family names the file declares; face names are looked up again.
    bool addFontFile(const char* path);

    // Every family name of the system's fonts and the files added, sorted,
    // each once.
    std::vector<std::string> families();

    // Gives each glyph with a face its outline at its `em`; a glyph whose
    // outline FreeType refuses keeps none.
    void sizeGlyphs(std::vector<ResolvedGlyph>& glyphs);

    // The pixels a glyph inks at a matrix within a cell (the font's ascent
    // and descent, which clip it), when they were kept (null when not);
    // keepPixels keeps them. Kept pixels are bounded in bytes: when
    // they would exceed the bound, all are let go first.
    std::shared_ptr<const GlyphPixels> findPixels(const GlyphOutline& glyph, const FT_Matrix& matrix, int64_t ascent,
                                                  int64_t descent);
    void keepPixels(const GlyphOutline& glyph, const FT_Matrix& matrix, int64_t ascent, int64_t descent,
                    std::shared_ptr<const GlyphPixels> pixels);

    // Whether drawing `font` at `weight` simulates bold: GDI's weights above
    // 550 are bold (551 already, 550 not; 700, 900 and 1000 draw alike, all
    // 331 texts measured), and a font that is a bold face (weight class 600
    // or more) is drawn as it is, without emboldening, also for 900. (Picking a
    // Black face for 900, or emboldening it more than 700, would be wrong:
    // GDI does neither.)
    static bool simulatesBold(const ChainFont& font, int weight);

    // The FreeType library, for rendering outlines. Rendering an outline
    // reads the library's list of renderers only (the monochrome
    // rasteriser works in memory of its own call), so threads render at
    // the same time without the cache's lock.
    FT_Library library() const { return library_.get(); }

private:
    FontCache() = default;
    bool start();
    bool installed(const std::string& family);
    FontChain& chainLocked(std::u16string_view face, int weight);
    OpenFace* primaryLocked(FontChain& chain);
    ResolvedGlyph resolveLocked(FontChain& chain, char32_t codePoint);
    void build(FontChain& chain, std::u16string_view face);
    OpenFace* open(ChainFont& font);
    std::shared_ptr<const GlyphOutline> glyphLocked(OpenFace& face, FT_UInt index, int32_t em, bool bold);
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
    // The families those files declare, in the order added.
    std::vector<std::string> addedFamilies_;
    FcConfig* systemConfig();
    std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter> library_;
    std::unordered_map<std::string, std::unique_ptr<OpenFace>> faces_;  // by file and index
    std::unordered_map<std::string, bool> installed_;
    // Whether an installed font of the name covers simplified Chinese, for
    // the names mappedFace was asked about (at most kMaxChains: then it
    // starts again).
    std::unordered_map<std::u16string, bool> chinese_;
    std::unordered_map<std::u16string, std::shared_ptr<FontChain>> chains_;
    std::atomic<uint64_t> clock_{0};  // counts chain uses, for lastUse
    void touch(FontChain& chain) { chain.lastUse.store(++clock_, std::memory_order_relaxed); }
    // Lets go of the chain used least recently; with the lock held
    // exclusively.
    void closeLeastRecentChain();
    struct PixelsKey {
        const void* face;
        uint64_t glyph;
        FT_Fixed xx, xy, yx, yy;
        int64_t ascent, descent;
        bool operator==(const PixelsKey&) const = default;
    };
    struct PixelsHash {
        std::size_t operator()(const PixelsKey& k) const;
    };
    static PixelsKey pixelsKey(const GlyphOutline& glyph, const FT_Matrix& matrix, int64_t ascent, int64_t descent);
    std::unordered_map<PixelsKey, std::shared_ptr<const GlyphPixels>, PixelsHash> pixels_;
    std::size_t pixelBytes_ = 0;
    std::size_t glyphCount_ = 0;  // outlines and resolved code points kept
    bool usable_ = false;
};

}  // namespace kelvarion::standin
