// The 256-colour palette chosen for each picture, and the mapping of spans
// of true colours to its indices, optionally dithered.
//
// Colours are counted and looked up as 15-bit colours (five bits a channel,
// red on top). The histogram and the lookup share the first 64 KB of slot A
// of big_buf, borrowed while `mount` is parked; they are never needed at the
// same time.
#pragma once

#include <cstdint>

#include "image/pixel_colour.h"

struct PaletteTable {
    uint8_t entry[256][3];  // 6-bit components
};
extern const PaletteTable preset_palette;  // the palette the program starts with

constexpr int colour_bins = 32768;
constexpr uint16_t lookup_unknown = 0xFFFF;

struct PaletteState {
    // --- the palette build
    uint32_t bins_left = 0;     // non-zero histogram bins
    uint32_t slots_left = 256;  // palette entries still to choose
    // --- the lookup: true once load_picture_palette cleared it for the
    // current palette and nothing else has used the memory since
    bool lookup_ready = false;
    // what the lookup was cleared for: it is kept from frame to frame while
    // the palette and the memory stay the same
    uint8_t lookup_palette[256][3] = {};
    uint64_t lookup_slot_a = 0;        // slot_a_generation() then
    const uint8_t* lookup_memory = nullptr;
    // --- dithering
    int16_t random_dither_table[256] = {};
    int16_t ordered_dither_matrix[16] = {};
    int16_t dither_made_for = 0;  // the pixel_dither the tables were made for
};

// The palette build's storage: the histogram's bins in the order they are
// claimed.
struct PaletteOrder {
    uint16_t bins[colour_bins] = {};
};

constexpr uint16_t rgb15(int red, int green, int blue) {
    return static_cast<uint16_t>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
}
// the same of a packed 0x00RRGGBB colour
constexpr uint16_t rgb15_of(PackedColour c) { return rgb15((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// --- the palette
int build_palette();          // 1 built or skipped; -1 aborted
void sort_palette();          // greys first, then by hue; also the palette step of start-up
void load_preset_palette();   // picture_palette = preset_palette
void survey_colours();        // counts the colours a render will produce into the histogram
void claim_colour(uint16_t i);  // clears bin i and a neighbourhood; one slot fewer
uint16_t* colour_histogram();   // 32,768 counts (null without big_buf)
uint16_t* colour_lookup();      // 32,768 palette indices, lookup_unknown when not yet known

// --- colours to palette indices
void load_picture_palette();  // before each render and script frame: parks mount, clears the lookup
uint16_t nearest_entry(uint16_t i);     // entry 1..255 nearest to the 15-bit colour i
uint8_t palette_index(PackedColour c);  // through the lookup
// The lookup while it may be used, else null; palette_index_in then gives
// what palette_index gives, without asking again for every pixel.
uint16_t* usable_colour_lookup();
// The bands of a shared render fill the lookup side by side: each entry is
// read and written whole (an entry found twice is found the same).
inline uint8_t palette_index_in(uint16_t* lookup, uint16_t i) {
    if (!lookup) return static_cast<uint8_t>(nearest_entry(i));
    uint16_t known = __atomic_load_n(&lookup[i], __ATOMIC_RELAXED);
    // Valid entries are 1..255; anything else is filled in first.
    if (known == lookup_unknown || known == 0 || known > 255) {
        known = nearest_entry(i);
        __atomic_store_n(&lookup[i], known, __ATOMIC_RELAXED);
    }
    return static_cast<uint8_t>(known & 0xFF);
}

// Spans of one picture row. The arrays are overwritten with the palette
// indices (one byte per pixel from the start of the array) before writing.
void emit_span(int first, int last, int row, PackedColour* colours);
void emit_solid_span(int first, int last, int row, PackedColour colour);  // clips to the width
void emit_dithered_span(int first, int last, int row, PackedColour* colours);

// The layer's record, which holds the state of this header.
#include "image/state.h"
