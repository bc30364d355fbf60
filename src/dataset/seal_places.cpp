/*
 * Turns the library's layout of a seal into the outline and character cells that labels are built
 * from. The layout is requested first and held by an owning pointer while its numbers are copied
 * out, so the result keeps no pointer into it. An elliptical outline is sampled into a polygon,
 * and other outlines have their corners copied as they are. The layout gives only byte ranges for
 * characters, so their strings are cut from the seal's own texts.
 */
#include "dataset/seal_places.h"

#include <stdexcept>
#include <string>

#include "realism/angles.h"

namespace kelvarion::dataset {
namespace {

// The outline of an ellipse as a polygon of this many corners, clockwise
// from the top: within a thousandth of the radius of the curve.
constexpr int kEllipseCorners = 96;

struct LayoutDeleter {
    void operator()(kelvarion_layout* layout) const { kelvarion_layout_free(layout); }
};

}  // namespace

SealPlaces placesOf(kelvarion_context* context, const kelvarion_seal& seal) {
    kelvarion_layout* made = nullptr;
    if (kelvarion_seal_layout(context, &seal, &made) != KELVARION_OK) {
        throw std::runtime_error(kelvarion_context_message(context));
    }
    // Owns the layout from here on, so it is freed on return and also when a later allocation
    // throws.
    const std::unique_ptr<kelvarion_layout, LayoutDeleter> layout(made);
    SealPlaces places;
    if (layout->outline == KELVARION_OUTLINE_ELLIPSE) {
        places.centre = {layout->centre_x, layout->centre_y};
        for (int i = 0; i < kEllipseCorners; ++i) {
            // From the top, clockwise on the screen (y grows downwards).
            const auto [s, c] = realism::sineCosineDegrees(-90.0 + 360.0 * i / kEllipseCorners);
            // Corner 0 is at -90 degrees, where the sine is -1: the point (centre_x, centre_y -
            // radius_y), the top. Corner 24 is at 0 degrees, the rightmost point.
            places.outline.push_back({layout->centre_x + layout->radius_x * c, layout->centre_y + layout->radius_y * s});
        }
    } else {
        places.centre = {layout->width / 2.0, layout->height / 2.0};
        // Corners are stored flat as x, y pairs, so corner 2 is at indices 4 and 5.
        for (std::size_t i = 0; i < layout->corner_count; ++i) {
            places.outline.push_back({layout->corners[2 * i], layout->corners[2 * i + 1]});
        }
    }
    const char* texts[] = {seal.text1, seal.text2, seal.text3, seal.sequence};
    for (std::size_t t = 0; t < layout->text_count; ++t) {
        const kelvarion_layout_text& text = layout->texts[t];
        TextPlace place;
        place.field = text.text;
        // Text numbers start at 1, and 4 is the sequence. With any other number the cells are
        // still recorded, but their strings stay empty.
        const char* source = text.text >= 1 && text.text <= 4 ? texts[text.text - 1] : nullptr;
        for (std::size_t i = 0; i < text.character_count; ++i) {
            // All texts share one character array, each holding a run that begins at
            // first_character.
            const kelvarion_layout_character& c = layout->characters[text.first_character + i];
            CharacterPlace character;
            if (source != nullptr) character.text.assign(source + c.byte_offset, c.byte_length);
            character.centre = {c.x, c.y};
            character.width = c.width;
            character.height = c.height;
            character.degrees = c.rotation;
            place.characters.push_back(std::move(character));
        }
        places.texts.push_back(std::move(place));
    }
    return places;
}

}  // namespace kelvarion::dataset
