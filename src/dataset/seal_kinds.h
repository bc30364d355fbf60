// The seals a data set is made of: every shape of the library and its
// presets, each drawn with texts from the generators and with its sizes,
// borders, arcs, faces and colour varied within what real seals show, and
// its characters sized so that the texts stay readable and apart.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "dataset/words.h"
#include "kelvarion_seal.h"
#include "realism/random.h"

namespace kelvarion::dataset {

// A drawn seal: its description and the strings the description points at.
class DrawnSeal {
  public:
    std::string kind;    // "company", "triangle", ... (kSealKinds)
    std::string face;
    std::string text1, text2, text3;
    std::string sequence;  // a round seal's sequence number, "(1)"; "" for none
    kelvarion_seal fields{};  // the texts and face are set by description()

    // The description with its texts pointing into this object.
    kelvarion_seal description() const;
};

struct SealKind {
    const char* name;
    const char* summary;
    double weight;  // how often it is drawn, relative to the others
};

// Every kind, in a fixed order.
std::span<const SealKind> sealKinds();

// A seal of the named kind ("" draws the kind by weight), the presets' from
// the library through `context`; an unknown name throws
// std::invalid_argument, a preset the library refuses std::runtime_error.
DrawnSeal drawSeal(realism::Random& random, const WordLists& words, const std::string& kind, uint32_t dpi,
                   kelvarion_context* context);

// The width a text takes at a character width: CJK characters are as wide
// as the width, digits and Latin letters half of it.
double textWidth(const std::string& text, double charWidth);

// The number of characters (code points) of a UTF-8 text.
std::size_t characterCount(const std::string& text);

}  // namespace kelvarion::dataset
