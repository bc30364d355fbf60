/*
 * Draws random seals of twelve kinds, giving each its texts, measurements, face and colour.
 * drawSeal picks a row of kKinds by weight or by name and calls the function at the same position
 * in kDraws. Such a function either fills one of the library's presets and varies it, or starts
 * from the library's defaults and sets the frame itself; round and oval seals then go through
 * layoutRound, which needs the final frame size. Sizes are cut down to the room there is, and some
 * texts that still do not fit are dropped. Many values are drawn before it is known whether they
 * are used, so that a choice does not shift the random draws after it.
 */
#include "dataset/seal_kinds.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "dataset/owners.h"
#include "realism/angles.h"

namespace kelvarion::dataset {
namespace {

using realism::Random;

// The order must match kDraws. drawSeal divides by the sum of the weights, so they need not add up
// to 1 when one is changed. The names are what Settings::set accepts and what the labels carry.
constexpr SealKind kKinds[] = {
    {"company", "the company preset: star, name on the upper arc, its number on the lower", 0.16},
    {"contract", "the contract preset: a title under the star (合同专用章 or another)", 0.1},
    {"finance", "the finance preset: a title under the star (财务专用章 or another)", 0.1},
    {"institution", "round seal of an office, school, hospital or association", 0.08},
    {"invoice", "the invoice preset: oval, name, taxpayer number across the middle, 发票专用章", 0.12},
    {"foreign-invested", "the foreign-invested preset: oval, the Chinese name above, the English below", 0.05},
    {"personal-name", "the personal-name preset: four characters in two columns", 0.08},
    {"one-line", "the one-line preset: a rectangle of one line (现金收讫, a name)", 0.07},
    {"two-lines", "rectangular seal of two lines: a name and a title", 0.07},
    {"three-lines", "rectangular bank seal: branch, date and what was done", 0.05},
    {"triangle", "triangular seal standing on its point", 0.06},
    {"diamond", "diamond seal: a word above the box, a date below", 0.06},
};

double range(Random& random, double low, double high) { return random.range(low, high); }

// Degrees to radians through the layer's own constant.
double radians(double degrees) { return degrees * (realism::kPi / 180.0); }

uint32_t drawColour(Random& random) {
    // One number decides the hue: below 0.9 red, then 7 in 100 blue and 3 in 100 purple, so 0.95
    // gives blue. Each channel is then drawn from its own range and packed as 0xRRGGBB.
    const double which = random.uniform();
    const auto channel = [&](double low, double high) { return static_cast<uint32_t>(range(random, low, high)); };
    if (which < 0.9) return channel(0xB4, 0xF4) << 16 | channel(0x00, 0x38) << 8 | channel(0x10, 0x48);  // red
    if (which < 0.97) return channel(0x10, 0x30) << 16 | channel(0x30, 0x60) << 8 | channel(0x90, 0xD0);  // blue
    return channel(0x60, 0x90) << 16 | channel(0x10, 0x30) << 8 | channel(0x80, 0xB0);  // purple
}

// A single draw is split by thresholds. Personal seals get 楷体 in 60 of 100 cases, 宋体 in 25 and 仿宋
// in 15; the others get 宋体 in 65, 仿宋 in 20 and 楷体 in 15.
std::string drawFace(Random& random, bool personal) {
    const double which = random.uniform();
    // 黑体 is left out: its installed stand-in draws characters narrower
    // than the library lays them out, so their boxes would be misplaced.
    if (personal) return which < 0.6 ? "楷体" : which < 0.85 ? "宋体" : "仿宋";
    return which < 0.65 ? "宋体" : which < 0.85 ? "仿宋" : "楷体";
}

// The bank's name without its legal form: 中国农业银行.
std::string bankShortName(const std::string& bank) {
    // Works in bytes: for 中国农业银行股份有限公司 the match is at 12, and adding the 6 bytes of 银行 keeps the
    // first 18. A name without 银行 is returned whole.
    const std::size_t at = bank.find("银行");
    return at == std::string::npos ? bank : bank.substr(0, at + std::string("银行").size());
}

// The start for kinds without a preset. The library's defaults go in first, because they would
// overwrite the shape, dpi and colour set after them. The face is left to the caller.
DrawnSeal started(Random& random, const char* kind, int32_t shape, uint32_t dpi) {
    DrawnSeal seal;
    seal.kind = kind;
    kelvarion_seal_init(&seal.fields);
    seal.fields.shape = shape;
    seal.fields.dpi = dpi;
    seal.fields.colour = drawColour(random);
    return seal;
}

// A seal from one of the library's presets with its fields filled, its
// measurements the preset's until varied.
DrawnSeal fromPreset(Random& random, kelvarion_context* context, const char* kind, const char* preset,
                     const std::vector<std::pair<const char*, std::string>>& fields, uint32_t dpi) {
    // The library takes a flat list of name, value, name, value, closed by a null pointer. The
    // values point into the strings of fields, which therefore must outlive the call.
    std::vector<const char*> pairs;
    for (const auto& [name, value] : fields) pairs.push_back(name), pairs.push_back(value.c_str());
    pairs.push_back(nullptr);
    kelvarion_seal* made = nullptr;
    if (kelvarion_seal_preset(context, preset, pairs.data(), 0, &made) != KELVARION_OK) {
        throw std::runtime_error(std::string("preset ") + preset + ": " + kelvarion_context_message(context));
    }
    DrawnSeal seal;
    seal.kind = kind;
    // Copies the struct with its pointers, not the strings behind them, so the texts are copied
    // into the seal's own strings before the preset is freed. After that, fields must reach the
    // library only by way of description(), which puts in live pointers.
    seal.fields = *made;
    auto own = [](const char* text) { return std::string(text != nullptr ? text : ""); };
    seal.face = own(made->face);
    seal.text1 = own(made->text1), seal.text2 = own(made->text2), seal.text3 = own(made->text3);
    kelvarion_seal_free(made);
    // The texts are this object's (description()); what else points at the
    // preset's strings is let go.
    seal.fields.text1Face = seal.fields.text2Face = seal.fields.text3Face = nullptr;
    seal.fields.sequence = seal.fields.sequenceFace = nullptr;
    seal.fields.dpi = dpi;
    seal.fields.colour = drawColour(random);
    // Most seals keep the preset's face.
    const std::string face = drawFace(random, seal.fields.shape == KELVARION_SHAPE_RECTANGLE_TWO_COLUMNS);
    if (random.chance(0.35)) seal.face = face;
    return seal;
}

// --- Round and oval seals ----------------------------------------------------

struct RoundTexts {
    std::string name;         // along the upper arc
    std::string title;        // a line under the centre
    std::string lower;        // along the lower arc, or a line under the title
    // False sends the text to the last step of layoutRound, where it becomes a straight line.
    bool lowerOnArc = true;
    // Without a star the lines inside are measured from the centre itself instead of from the
    // star's lower edge.
    bool star = true;
    bool titleIsNumber = false;  // the title is the taxpayer number across the middle
};

// Sizes the characters of a round or oval seal to its arcs and the room
// inside them: the name's characters as wide as the arc allows (0.88 of
// their share of it), the lower arc long enough for its text, the lines
// inside within the inner edge of the arc texts.
void layoutRound(Random& random, DrawnSeal& seal, const RoundTexts& texts) {
    kelvarion_seal& f = seal.fields;
    const double w = f.width, h = f.height;
    // The smaller side sets the scale for the star and the limits of the characters, so an oval is
    // judged by its height when it is wider than tall.
    const double small = std::min(w, h);
    const bool inner = f.innerBorderGap > 0;
    const double innerLine = f.innerBorderWidth > 0 ? f.innerBorderWidth : f.borderWidth;
    // The depth from the outer edge to the inside of the innermost line. A border of 1.2, a gap of
    // 0.8 and an inner line of 0.4 give 2.4. Without an inner line width of its own, the inner
    // border counts as wide as the outer one.
    const double ring = f.borderWidth + (inner ? innerLine + f.innerBorderGap : 0.0);
    const bool titled = !texts.title.empty() && !texts.titleIsNumber;
    f.emblem = texts.star ? KELVARION_EMBLEM_STAR : 0;
    f.emblemSize = texts.star ? small * (titled ? range(random, 0.24, 0.3) : range(random, 0.28, 0.35)) : 0.0;
    // A bar under the star (the company preset's) moves with the seal's size.
    const bool bar = f.barWidth > 0;
    // Scaling leaves a width of 0 at 0, so a seal without a bar does not gain one.
    f.barWidth *= range(random, 0.85, 1.1);
    // A title under the star: the height it needs below the centre.
    f.text2Offset = range(random, 0.3, 0.9);
    const double titleHeight = titled ? range(random, 3.4, 5.0) : 0.0;

    // The lower arc first: it limits the upper one.
    const std::size_t n3 = characterCount(texts.lower);
    // Stays 0 when there is no text on the lower arc, and the upper arc is then not cut back.
    double lowerDegrees = 0.0;
    f.text3Offset = range(random, 0.4, 0.9);
    const double r3 = h / 2 - ring - f.text3Offset;
    if (!texts.lower.empty() && texts.lowerOnArc) {
        f.text3CharWidth = range(random, 2.0, 2.8);
        f.text3CharHeight = f.text3CharWidth * range(random, 1.1, 1.35);
        // The average width of a character, since textWidth counts ASCII as half: thirteen digits
        // at a character width of 2.4 are 15.6 wide, or 1.2 each.
        const double advance = textWidth(texts.lower, f.text3CharWidth) / static_cast<double>(n3);
        // The text is spread by a random factor but kept within 170 degrees. With r3 = 18,
        // thirteen digits of 1.2 and a factor of 1.4 the spacing is 1.68, under the limit of about
        // 4.1, and the text covers about 70 degrees.
        const double spacing = std::min(advance * range(random, 1.25, 1.7), r3 * radians(170.0) / static_cast<double>(n3));
        lowerDegrees = static_cast<double>(n3) * spacing / r3 * (180.0 / realism::kPi);
        // The 170 degree limit has squeezed the text. Sixty letters of advance 1.2 at r3 = 14 get
        // a spacing of only 0.69, so the character width goes from 2.4 to about 1.26, and the
        // spacing is again 1.1 times the advance.
        if (spacing < advance * 1.1) {
            // A long English name: narrower characters keep them apart.
            f.text3CharWidth *= spacing / (advance * 1.1);
            // Keeps the narrowed letters from becoming thin and tall: a width of 1.26 allows a
            // height of about 2.0.
            f.text3CharHeight = std::min(f.text3CharHeight, f.text3CharWidth * 1.6);
        }
        f.text3ArcAngle = lowerDegrees;
    }

    // The name along the upper arc.
    const std::size_t n1 = std::max<std::size_t>(1, characterCount(texts.name));
    f.text1Offset = range(random, 0.5, 1.0);
    const double r1 = h / 2 - ring - f.text1Offset;  // the smaller radius of an oval
    // More characters get a longer arc: up to five take 150 to 200 degrees, six to ten 200 to 250,
    // longer names 230 to 280.
    double upper = n1 <= 5 ? range(random, 150, 200) : n1 <= 10 ? range(random, 200, 250) : range(random, 230, 280);
    // Leaves at least 24 degrees free between the ends of the two texts together. A lower text of
    // 170 degrees limits the name to 166.
    if (lowerDegrees > 0) upper = std::min(upper, 360.0 - lowerDegrees - 24.0);
    f.text1ArcAngle = upper;
    const double aspect = range(random, 1.05, 1.35);
    const double arc = radians(upper);
    // Solves for a width that is 0.88 of a character's share of the arc, measured at half the
    // character's height. That height is aspect times the width, so the width stands on both
    // sides, which gives the second term below the line. With r1 = 19, 240 degrees, twelve
    // characters and an aspect of 1.2 the result is about 4.93.
    double w1 = 0.88 * r1 * arc / (static_cast<double>(n1) + 0.44 * aspect * arc);
    // std::clamp needs its upper bound to be no smaller than the lower, so the smaller side must
    // be at least about 11.5.
    w1 = std::clamp(w1, 1.6, 0.14 * small);
    double h1 = std::min(w1 * aspect, 0.19 * small);
    // Leaves 1.0 between the foot of the name and the top of the star.
    if (texts.star) h1 = std::min(h1, r1 - f.emblemSize / 2 - 1.0);
    if (titled) {
        // The name, the star and the title share the radius: the star gives
        // way first (down to a fifth of the seal), then the name.
        const double wanted = std::min(h1, 0.16 * small);
        const double star = 2 * ((r1 - 0.8 - wanted) / 1.15 - f.text2Offset - titleHeight);
        // The star takes what the name and the title leave. With small = 40, r1 = 18, wanted =
        // 6.4, an offset of 0.6 and a title of 4, star is about 9.6, so a star of 10.8 shrinks to
        // that. A titled seal must have a star: an emblemSize of 0 would put the upper bound of
        // the clamp below the lower one.
        f.emblemSize = std::clamp(star, 0.2 * small, f.emblemSize);
        // The same balance solved for the name, now with the star's final size. It bites when the
        // star has stopped at a fifth of the seal and there is still too little room.
        h1 = std::min(h1, r1 - 0.8 - 1.15 * (f.emblemSize / 2 + f.text2Offset + titleHeight));
    }
    f.text1CharWidth = w1;
    f.text1CharHeight = std::max(h1, 1.6);
    // Waits until here because the star may have shrunk above, and the bar hangs from its lower
    // edge.
    if (bar) f.barOffset = f.emblemSize / 2 + range(random, 0.8, 1.6);

    // Inside: the inner edge of the arc texts, with a gap.
    double room = r1 - f.text1CharHeight;
    // Room is a radius around the centre. Whichever arc text reaches further in decides it, and
    // lines placed below must end inside it.
    if (f.text3ArcAngle > 0) room = std::min(room, r3 - f.text3CharHeight);
    room -= 0.8;
    const double widthScale = w / h;  // an oval is wider than its vertical radius says
    // The distance below the centre at which free space begins, used as the starting point for the
    // title, the sequence number and the lower line.
    const double centre = texts.star ? f.emblemSize / 2 : 0.0;

    if (!texts.title.empty()) {
        const double n2 = static_cast<double>(characterCount(texts.title));
        if (texts.titleIsNumber) {
            // Across the middle, centred on it.
            f.text2CharWidth = range(random, 2.4, 3.2);
            f.text2CharHeight = range(random, 2.8, 3.6);
            // The offset runs from the centre to the top of the line, so minus half the height
            // centres it: a height of 3.2 gives -1.6, moved by at most 0.3 either way.
            f.text2Offset = -f.text2CharHeight / 2 + range(random, -0.3, 0.3);
            // Clear of the name's end characters, which come down the sides.
            const double side = w / 2 - ring - f.text1Offset - f.text1CharHeight - 0.8;
            // With a character width of 1.0 textWidth tells how many character widths the text
            // takes, which is 9 for eighteen ASCII characters. A side of 15 then allows 30 / 9 *
            // 0.95, about 3.17.
            f.text2CharWidth = std::min(f.text2CharWidth, 2.0 * side / (textWidth(texts.title, 1.0) / 1.0) * 0.95);
        } else {
            f.text2CharHeight = titleHeight;
            f.text2CharWidth = titleHeight * range(random, 0.8, 1.0);
            for (int pass = 0; pass < 2; ++pass) {
                const double bottom = centre + f.text2Offset + f.text2CharHeight;
                // Half the chord of the free circle at the foot of the title, where it is
                // narrowest, stretched for an oval. With room = 12 and bottom = 9 it is about 7.9
                // in a round seal. The comparison keeps the root from a negative number.
                const double half = bottom < room ? std::sqrt(room * room - bottom * bottom) * widthScale : 0.0;
                // Six characters share 92 in 100 of that chord, about 2.43 each. The next line
                // then limits their height to 1.25 times the width, about 3.04.
                f.text2CharWidth = std::min(f.text2CharWidth, 2.0 * half * 0.92 / n2);
                f.text2CharHeight = std::min(f.text2CharHeight, f.text2CharWidth * 1.25);
            }
        }
    }
    seal.text1 = texts.name;
    seal.text2 = texts.title;
    seal.text3 = texts.lower;
    // A sequence number of its own under the star, where nothing else is.
    const bool numbered = random.chance(0.2);
    // From 1 to 9, so the number is a single character and the text is always three characters
    // long.
    const uint32_t digit = 1 + random.below(9);
    const double sequenceHeight = range(random, 2.4, 3.2);
    const double sequenceGap = range(random, 0.5, 1.0);
    if (numbered && texts.star && !bar && texts.title.empty() && (texts.lower.empty() || texts.lowerOnArc) &&
        centre + sequenceGap + sequenceHeight < room) {
        seal.sequence = {'(', static_cast<char>('0' + digit), ')'};
        f.sequenceCharHeight = sequenceHeight;
        f.sequenceCharWidth = sequenceHeight * 0.85;
        // Counted from the centre, so it includes half the star.
        f.sequenceOffset = centre + sequenceGap;
    }
    if (!texts.lower.empty() && !texts.lowerOnArc) {
        // A line under the title (or under the centre), in what room is left
        // above the inner edge of the name.
        f.text3ArcAngle = 0.0;
        // The foot of the title as a distance below the centre. For the number across the middle
        // the offset is negative: -1.6 and a height of 3.2 give 1.6.
        const double above = centre + f.text2Offset + f.text2CharHeight;
        const double left = room - above;
        f.text3Offset = std::min(range(random, 0.8, 2.0), 0.3 * left);
        f.text3CharHeight = std::min(range(random, 3.4, 4.6), left - f.text3Offset);
        f.text3CharWidth = f.text3CharHeight * range(random, 0.9, 1.05);
        const double bottom = above + f.text3Offset + f.text3CharHeight;
        const double half = bottom < room ? std::sqrt(room * room - bottom * bottom) * widthScale : 0.0;
        // Measured at the foot of the line, like the title, but divided by textWidth and not by
        // the character count, so half-width characters in the text count as half.
        f.text3CharWidth = std::min(f.text3CharWidth, 2.0 * half * 0.92 / textWidth(texts.lower, 1.0));
        // A line that does not fit readably is left out.
        if (f.text3CharWidth < 2.0 || f.text3CharHeight < 2.0) seal.text3.clear();
    }
}

void roundFrame(Random& random, DrawnSeal& seal, double diameterLow, double diameterHigh) {
    const double d = range(random, diameterLow, diameterHigh);
    // Equal width and height keep the seal a circle. Call this before layoutRound, which reads the
    // border and the gap to find the radii.
    seal.fields.width = d;
    seal.fields.height = d;
    seal.fields.borderWidth = range(random, 0.9, 1.6);
    const bool inner = random.chance(0.1);
    const double gap = range(random, 0.5, 1.0);
    seal.fields.innerBorderGap = inner ? gap : 0.0;
}

// A preset's frame varied: its size within a tenth, its border within a
// quarter, sometimes an inner border (of its own line width).
void varyFrame(Random& random, DrawnSeal& seal, double widthLow, double widthHigh, double heightLow, double heightHigh) {
    kelvarion_seal& f = seal.fields;
    const double scale = range(random, widthLow, widthHigh);
    const double tall = range(random, heightLow, heightHigh);
    const double border = range(random, 0.8, 1.25);
    const bool inner = random.chance(0.1);
    const double gap = range(random, 0.5, 1.0);
    const double line = range(random, 0.3, 0.6);
    // Tested before the width is scaled. A circle takes the one factor for both sides and stays a
    // circle; an oval varies in each direction by itself.
    const bool circle = f.width == f.height;
    f.width *= scale;
    f.height *= circle ? scale : tall;
    f.borderWidth *= border;
    f.innerBorderGap = inner ? gap : 0.0;
    f.innerBorderWidth = inner ? line : 0.0;
}

DrawnSeal companySeal(Random& random, const WordLists& words, uint32_t dpi, kelvarion_context* context) {
    const Owner owner = drawCompany(random, words);
    const bool numbered = random.chance(0.7);
    const std::string number = makeSealNumber(random, owner.division);
    std::vector<std::pair<const char*, std::string>> fields = {{"name", owner.name}};
    // The code is passed for seven seals in ten. The number is made in either case, which keeps
    // the draws after it in place.
    if (numbered) fields.push_back({"code", number});
    DrawnSeal seal = fromPreset(random, context, "company", "company", fields, dpi);
    const bool bar = random.chance(0.5);
    // Has to be cleared before layoutRound, which looks at the width to decide whether there is a
    // bar. Without one, the seal may get a sequence number instead.
    if (!bar) seal.fields.barWidth = 0.0;
    varyFrame(random, seal, 0.9, 1.08, 0.9, 1.08);
    RoundTexts texts;
    // The texts are read back from the preset rather than taken from the owner, so they are what
    // the library made of the fields.
    texts.name = seal.text1;
    texts.lower = seal.text3;
    layoutRound(random, seal, texts);
    return seal;
}

// The contract and finance presets: a title under the star, the preset's
// own or another.
DrawnSeal titledSeal(Random& random, const WordLists& words, uint32_t dpi, kelvarion_context* context,
                     const char* preset) {
    const Owner owner = drawCompany(random, words);
    const bool ownTitle = random.chance(0.6);
    const std::string& title = pick(random, words.titles);
    const bool numbered = random.chance(0.5);
    const std::string number = makeSealNumber(random, owner.division);
    std::vector<std::pair<const char*, std::string>> fields = {{"name", owner.name}};
    // Only a replaced title is passed. In the other six cases of ten the preset fills in its own,
    // and it comes back in text2 below.
    if (!ownTitle) fields.push_back({"title", title});
    if (numbered) fields.push_back({"code", number});
    DrawnSeal seal = fromPreset(random, context, preset, preset, fields, dpi);
    varyFrame(random, seal, 0.92, 1.12, 0.92, 1.12);
    RoundTexts texts;
    texts.name = seal.text1;
    texts.title = seal.text2;
    texts.lower = seal.text3;
    layoutRound(random, seal, texts);
    return seal;
}

DrawnSeal contractSeal(Random& random, const WordLists& words, uint32_t dpi, kelvarion_context* context) {
    return titledSeal(random, words, dpi, context, "contract");
}

DrawnSeal financeSeal(Random& random, const WordLists& words, uint32_t dpi, kelvarion_context* context) {
    return titledSeal(random, words, dpi, context, "finance");
}

DrawnSeal institutionSeal(Random& random, const WordLists& words, uint32_t dpi, kelvarion_context*) {
    DrawnSeal seal = started(random, "institution", KELVARION_SHAPE_ROUND, dpi);
    seal.face = drawFace(random, false);
    roundFrame(random, seal, 40, 46);
    const Owner owner = drawInstitution(random, words);
    RoundTexts texts;
    texts.name = owner.name;
    const bool titled = random.chance(0.4);
    const std::string& title = pick(random, words.titles);
    // Two institutions in five get a title. The others leave the space under the star free, where
    // layoutRound may put a sequence number.
    if (titled) texts.title = title;
    layoutRound(random, seal, texts);
    return seal;
}

DrawnSeal invoiceSeal(Random& random, const WordLists& words, uint32_t dpi, kelvarion_context* context) {
    const Owner owner = drawCompany(random, words);
    // Made from the owner's registrar and division, so the number agrees with the owner named on
    // the seal.
    const std::string number = makeTaxNumber(random, owner.registrar, owner.division);
    DrawnSeal seal = fromPreset(random, context, "invoice", "invoice", {{"name", owner.name}, {"tax-number", number}}, dpi);
    // The factors start at 1.0, so this oval never gets smaller than its preset, which has to hold
    // a name, a number and a line below.
    varyFrame(random, seal, 1.0, 1.12, 1.0, 1.06);
    RoundTexts texts;
    texts.name = seal.text1;
    texts.title = seal.text2;
    texts.titleIsNumber = true;
    texts.lower = seal.text3;
    texts.lowerOnArc = false;
    texts.star = false;
    layoutRound(random, seal, texts);
    return seal;
}

DrawnSeal foreignInvestedSeal(Random& random, const WordLists& words, uint32_t dpi, kelvarion_context* context) {
    const Owner owner = drawCompany(random, words);
    DrawnSeal seal = fromPreset(random, context, "foreign-invested", "foreign-invested",
                                {{"name", owner.name}, {"english-name", owner.english}}, dpi);
    varyFrame(random, seal, 0.94, 1.06, 1.0, 1.1);
    RoundTexts texts;
    texts.name = seal.text1;
    // lowerOnArc keeps its default, so the English name runs along the lower arc, where
    // layoutRound narrows the letters of a long one.
    texts.lower = seal.text3;
    texts.star = false;
    layoutRound(random, seal, texts);
    return seal;
}

// --- Rectangles ----------------------------------------------------------------

void rectangleFrame(Random& random, DrawnSeal& seal) {
    seal.fields.borderWidth = range(random, 0.8, 1.4);
    const bool inner = random.chance(0.15);
    const double gap = range(random, 0.4, 0.8);
    seal.fields.innerBorderGap = inner ? gap : 0.0;
}

double frameThickness(const kelvarion_seal& f) {
    // Counts the inner line as wide as the outer one: a border of 1.0 with a gap of 0.6 takes 2.6
    // on each side.
    return f.borderWidth + (f.innerBorderGap > 0 ? f.innerBorderGap + f.borderWidth : 0.0);
}

DrawnSeal personalNameSeal(Random& random, const WordLists& words, uint32_t dpi, kelvarion_context* context) {
    // Four characters: the name and 印 or 之印; the preset splits them into
    // its two columns, the right one first.
    std::string name = drawPersonName(random, words);
    const std::size_t count = characterCount(name);
    // Brings names of two and three characters up to four, and leaves a name of four as it is.
    // Characters are counted, not bytes, of which each of these takes three.
    name += count == 2 ? "之印" : count == 3 ? "印" : "";
    DrawnSeal seal = fromPreset(random, context, "personal-name", "personal-name", {{"name", name}}, dpi);
    kelvarion_seal& f = seal.fields;
    const double side = f.width * range(random, 0.85, 1.2);
    const double border = f.borderWidth * range(random, 0.8, 1.3);
    // The seal is made square from the preset's width alone.
    f.width = f.height = side;
    f.borderWidth = border;
    // Two characters stand one above the other between the borders. A side of 20, borders of 1.2
    // and a spare of 1.2 leave 16.4, so each is 8.2 high.
    const double h = (side - 2 * border - range(random, 0.8, 1.6)) / 2;
    f.text1CharHeight = f.text2CharHeight = h;
    f.text1CharWidth = f.text2CharWidth = h * range(random, 0.85, 0.98);
    return seal;
}

DrawnSeal oneLineSeal(Random& random, const WordLists& words, uint32_t dpi, kelvarion_context* context) {
    const double which = random.uniform();
    const std::string& stamp = pick(random, words.stamps);
    const std::string person = drawPersonName(random, words) + "印";
    DrawnSeal seal = fromPreset(random, context, "one-line", "one-line", {{"title", which < 0.7 ? stamp : person}}, dpi);
    kelvarion_seal& f = seal.fields;
    f.borderWidth *= range(random, 0.8, 1.4);
    const bool inner = random.chance(0.15);
    const double gap = range(random, 0.4, 0.8);
    f.innerBorderGap = inner ? gap : 0.0;
    const double w = f.text1CharWidth * range(random, 0.65, 1.08);
    const double h = w * range(random, 1.0, 1.25);
    const double frame = frameThickness(f);
    f.text1CharWidth = w;
    f.text1CharHeight = h;
    // Here the frame is built around the text, not the text fitted to the frame. Four characters 6
    // wide, a frame of 1.0 on each side and a margin of 4 make a seal 30 wide.
    f.width = textWidth(seal.text1, w) + 2 * frame + range(random, 2.0, 6.0);
    f.height = h + 2 * frame + range(random, 2.0, 4.5);
    return seal;
}

// Lines one under the other, `gaps` apart, their block centred: the offsets
// of the two- and three-line layouts.
DrawnSeal linesSeal(Random& random, const char* kind, int32_t shape, const std::vector<std::string>& lines,
                    uint32_t dpi) {
    DrawnSeal seal = started(random, kind, shape, dpi);
    seal.face = drawFace(random, false);
    rectangleFrame(random, seal);
    const double frame = frameThickness(seal.fields);
    const double width = range(random, 40, 62);
    // Room for three lines and no more. Callers must pass two or three, since everything other
    // than two is laid out as three below.
    double widths[3] = {0, 0, 0}, heights[3] = {0, 0, 0};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double wanted = range(random, 3.4, 6.0);
        // The widest character with which the line still fits between the frames, with 3.0 to
        // spare. A width of 50, a frame of 1.0 and a text of twelve full characters give 45 / 12 =
        // 3.75.
        const double fits = (width - 2 * frame - 3.0) / textWidth(lines[i], 1.0);
        widths[i] = std::min(wanted, fits);
        // Taken from the width after fitting, so a long line gets lower as well as narrower.
        heights[i] = std::min(widths[i] * range(random, 1.0, 1.3), 7.5);
    }
    const double gap12 = std::max(1.0, range(random, 0.2, 0.4) * std::max(heights[0], heights[1]));
    const double gap23 = std::max(1.0, range(random, 0.2, 0.4) * std::max(heights[1], heights[2]));
    kelvarion_seal& f = seal.fields;
    f.width = width;
    f.text1CharWidth = widths[0], f.text1CharHeight = heights[0];
    f.text2CharWidth = widths[1], f.text2CharHeight = heights[1];
    f.text3CharWidth = widths[2], f.text3CharHeight = heights[2];
    double block;
    if (lines.size() == 2) {
        // Line 1 ends at cy + o1 and line 2 begins o2 below it.
        f.text2Offset = gap12;
        f.text1Offset = (heights[0] - gap12 - heights[1]) / 2;
        block = heights[0] + gap12 + heights[1];
    } else {
        f.text2Offset = gap12;
        f.text3Offset = gap23;
        f.text1Offset = (heights[0] - gap12 - gap23 - heights[2]) / 2;
        block = heights[0] + gap12 + heights[1] + gap23 + heights[2];
    }
    // Follows from the lines, so the height always holds the block, both frames and a margin.
    f.height = block + 2 * frame + range(random, 2.0, 5.0);
    seal.text1 = lines[0];
    seal.text2 = lines[1];
    if (lines.size() > 2) seal.text3 = lines[2];
    return seal;
}

DrawnSeal twoLinesSeal(Random& random, const WordLists& words, uint32_t dpi, kelvarion_context*) {
    const bool institution = random.chance(0.3);
    const Owner company = drawCompany(random, words);
    const Owner office = drawInstitution(random, words);
    const std::string& title = pick(random, words.titles);
    const std::string person = drawPersonName(random, words);
    const bool named = random.chance(0.25);
    return linesSeal(random, "two-lines", KELVARION_SHAPE_RECTANGLE_TWO_LINES,
                     {institution ? office.name : company.name, named ? person : title}, dpi);
}

DrawnSeal threeLinesSeal(Random& random, const WordLists& words, uint32_t dpi, kelvarion_context*) {
    const Owner bank = drawBankBranch(random, words);
    const std::string date = drawDate(random);
    const std::string& stamp = pick(random, words.stamps);
    return linesSeal(random, "three-lines", KELVARION_SHAPE_RECTANGLE_THREE_LINES, {bank.name, date, stamp}, dpi);
}

// --- Triangles and diamonds ----------------------------------------------------

DrawnSeal triangleSeal(Random& random, const WordLists& words, uint32_t dpi, kelvarion_context*) {
    DrawnSeal seal = started(random, "triangle", KELVARION_SHAPE_TRIANGLE, dpi);
    seal.face = drawFace(random, false);
    kelvarion_seal& f = seal.fields;
    f.width = range(random, 44, 52);
    f.height = f.width * range(random, 0.85, 0.95);
    f.borderWidth = range(random, 0.8, 1.3);
    // The triangle narrows to nothing at depth H, and 3.5 borders and 1.0 are taken off for its
    // slanted sides. With W = 48, H = 43 and b = 1, a depth of 10 leaves about 32.3. Below the
    // point where nothing is left, the room is 0.
    const double W = f.width, H = f.height, b = f.borderWidth;
    // The room across the triangle at a depth below its top edge.
    auto across = [&](double depth) { return std::max(0.0, W * (1.0 - depth / H) - 3.5 * b - 1.0); };

    seal.text1 = bankShortName(pick(random, words.banks));
    seal.text2 = pick(random, words.stamps);
    static const std::vector<std::string> kColumns = {"讫", "章", "印", "已付", "受理"};
    const bool column = random.chance(0.6);
    const std::string& last = pick(random, kColumns);
    if (column) seal.text3 = last;

    f.barWidth = W * range(random, 0.32, 0.45);
    f.barHeight = range(random, 5.0, 8.0);
    f.barPenWidth = range(random, 0.35, 0.6);
    // The box is centred a third of the way down, and the texts above and below are measured from
    // its edges.
    const double boxTop = H / 3 - f.barHeight / 2;

    f.text1Offset = range(random, 0.6, 1.2);
    double w1 = range(random, 3.6, 5.0);
    double h1 = w1 * range(random, 1.0, 1.2);
    // The name has to end 0.8 above the box, so its height is limited before its width is.
    h1 = std::min(h1, boxTop - 0.8 - b - f.text1Offset);
    // The width is limited by the height, so characters are not wider than tall, and by the room
    // at the foot of the line, the narrowest place it reaches.
    w1 = std::min({w1, h1, across(b + f.text1Offset + h1) / textWidth(seal.text1, 1.0)});
    f.text1CharWidth = w1, f.text1CharHeight = std::max(h1, 1.0);

    f.text2Offset = range(random, 0.5, 1.2);
    const double top2 = H / 3 + f.barHeight / 2 + f.text2Offset;
    double w2 = range(random, 3.8, 5.5);
    double h2 = w2 * range(random, 1.0, 1.2);
    // Uses the height before it is reduced. Lowering it afterwards only moves the foot of the line
    // up, where there is more room, so the width still fits.
    w2 = std::min(w2, across(top2 + h2) / textWidth(seal.text2, 1.0));
    h2 = std::min(h2, w2 * 1.25);
    f.text2CharWidth = w2, f.text2CharHeight = h2;

    f.text3Offset = range(random, 0.4, 1.0);
    f.text3CharWidth = range(random, 3.0, 4.0);
    f.text3CharHeight = f.text3CharWidth;
    const double top3 = top2 + h2 + f.text3Offset;
    // The characters of this text stand one under another, so the depth it reaches grows with
    // their number. The test below compares the room at its foot with the width of one character.
    const double n3 = static_cast<double>(characterCount(seal.text3));
    // A column that would reach the point is left out.
    if (n3 > 0 && across(top3 + n3 * f.text3CharHeight) < f.text3CharWidth) seal.text3.clear();
    return seal;
}

DrawnSeal diamondSeal(Random& random, const WordLists& words, uint32_t dpi, kelvarion_context*) {
    DrawnSeal seal = started(random, "diamond", KELVARION_SHAPE_DIAMOND, dpi);
    seal.face = drawFace(random, false);
    kelvarion_seal& f = seal.fields;
    f.width = range(random, 40, 52);
    f.height = f.width * range(random, 0.6, 0.78);
    f.borderWidth = range(random, 0.8, 1.3);
    // Distances are taken from the middle, up or down alike, and the room ends at H / 2. With W =
    // 46, H = 32 and b = 1, a distance of 8 leaves 23 - 4 - 1 = 18.
    const double W = f.width, H = f.height, b = f.borderWidth;
    // The room across the diamond at a distance from its middle.
    auto across = [&](double distance) { return std::max(0.0, W * (1.0 - distance / (H / 2)) - 4.0 * b - 1.0); };
    seal.text1 = pick(random, words.stamps);
    seal.text2 = drawDate(random);
    const bool box = random.chance(0.6);
    f.barHeight = range(random, 4.0, 7.0);
    // Without a box only the width is 0. The height stays and still keeps the two texts apart.
    f.barWidth = box ? W * range(random, 0.3, 0.45) : 0.0;
    f.barPenWidth = range(random, 0.35, 0.6);

    // Negative because the line lies above the middle. Subtracting it below adds the gap to the
    // distance: half a box of 2.75, a gap of 0.6 and a height of 4 reach 7.35.
    f.text1Offset = -range(random, 0.3, 0.9);
    double w1 = range(random, 3.4, 5.0);
    double h1 = w1 * range(random, 1.0, 1.2);
    for (int pass = 0; pass < 2; ++pass) {
        // Measured at the top edge of the word, the end furthest from the middle and so the
        // narrowest.
        w1 = std::min(w1, across(f.barHeight / 2 - f.text1Offset + h1) / textWidth(seal.text1, 1.0));
        h1 = std::min(h1, w1 * 1.25);
    }
    f.text1CharWidth = w1, f.text1CharHeight = h1;
    f.text2Offset = range(random, 0.3, 0.9);
    double w2 = range(random, 3.0, 4.5);
    double h2 = w2 * range(random, 0.9, 1.1);
    for (int pass = 0; pass < 2; ++pass) {
        // The date is measured at its lower edge for the same reason. textWidth counts its ASCII
        // characters as half.
        w2 = std::min(w2, across(f.barHeight / 2 + f.text2Offset + h2) / textWidth(seal.text2, 1.0));
        h2 = std::min(h2, w2 * 1.2);
    }
    f.text2CharWidth = w2, f.text2CharHeight = h2;
    return seal;
}

using Draw = DrawnSeal (*)(Random&, const WordLists&, uint32_t, kelvarion_context*);
// Row i draws the kind in row i of kKinds. The assertion below compares only the lengths, so two
// rows swapped in one table would still compile and give seals the wrong weight and name.
constexpr Draw kDraws[] = {companySeal,      contractSeal,     financeSeal,   institutionSeal,
                           invoiceSeal,      foreignInvestedSeal, personalNameSeal, oneLineSeal,
                           twoLinesSeal,     threeLinesSeal,   triangleSeal,  diamondSeal};
static_assert(std::size(kDraws) == std::size(kKinds));

}  // namespace

// The result borrows this object's strings. It is valid only while the object lives and its texts
// are unchanged, so take a new description after any change. An empty sequence becomes a null
// pointer, while empty texts are passed as empty strings.
kelvarion_seal DrawnSeal::description() const {
    kelvarion_seal seal = fields;
    seal.face = face.c_str();
    seal.text1 = text1.c_str();
    seal.text2 = text2.c_str();
    seal.text3 = text3.c_str();
    seal.sequence = sequence.empty() ? nullptr : sequence.c_str();
    return seal;
}

std::span<const SealKind> sealKinds() { return kKinds; }

DrawnSeal drawSeal(Random& random, const WordLists& words, const std::string& kind, uint32_t dpi,
                   kelvarion_context* context) {
    std::size_t chosen = std::size(kKinds);
    // Drawn even when a kind is named, so that the kind's own function starts at the same place in
    // the random sequence either way.
    const double which = random.uniform();
    if (kind.empty()) {
        double total = 0.0;
        for (const SealKind& k : kKinds) total += k.weight;
        double reached = 0.0;
        for (std::size_t i = 0; i < std::size(kKinds) && chosen == std::size(kKinds); ++i) {
            // Adds up the shares until they pass the draw: 0.3 is beyond 0.16 and 0.26 but below
            // 0.36, so it picks the third row, finance. The size of the table stands for nothing
            // chosen yet and ends the loop once replaced.
            reached += kKinds[i].weight / total;
            if (which < reached) chosen = i;
        }
        // Rounding can leave the sum a little under 1, and a draw above it falls to the last kind.
        if (chosen == std::size(kKinds)) chosen = std::size(kKinds) - 1;
    } else {
        for (std::size_t i = 0; i < std::size(kKinds); ++i) {
            if (kind == kKinds[i].name) chosen = i;
        }
        if (chosen == std::size(kKinds)) throw std::invalid_argument("unknown seal kind '" + kind + "'");
    }
    return kDraws[chosen](random, words, dpi, context);
}

// An ASCII character counts as half a character width, and a longer UTF-8 sequence as a whole one.
// The first byte tells how many bytes to step over. "2024年" at a width of 1.0 is 4 * 0.5 + 1 = 3.
// An empty text gives 0, so callers that divide by the result need a text.
double textWidth(const std::string& text, double charWidth) {
    double width = 0.0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        width += length == 1 ? charWidth / 2 : charWidth;
        i += length;
    }
    return width;
}

std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    // Counts the bytes that start a character by leaving out UTF-8 continuation bytes, whose top
    // two bits are 10. 合同 has six bytes, four of them continuations, and counts as 2.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

}  // namespace kelvarion::dataset
