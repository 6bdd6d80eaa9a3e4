// Palette quantisation: the preset palette, the palette builder (a survey
// of the colours a render will produce, then the most frequent colours one
// by one, each clearing a neighbourhood), the hue sort, and the span output
// that maps true colours to palette indices through a lazily filled lookup,
// optionally with ordered or random dithering.
#include "image/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/colour_table.h"
#include "core/exact.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "image/picture.h"
#include "terrain/shading.h"

// ---------------------------------------------------------------------------
// The preset palette: black, then ramps of landscape colours (6-bit).

namespace {

struct Ramp {
    uint8_t from[3], to[3];
    int count;
};
// from | to | entries
constexpr Ramp preset_ramps[] = {
    {{6, 6, 6}, {60, 60, 60}, 14},      // greys
    {{18, 26, 46}, {46, 52, 63}, 28},   // sky
    {{22, 22, 44}, {44, 46, 58}, 20},   // haze toward the horizon
    {{2, 6, 18}, {20, 32, 48}, 24},     // ocean and lakes
    {{2, 8, 1}, {16, 30, 8}, 32},       // trees
    {{10, 20, 4}, {36, 50, 18}, 32},    // grass
    {{10, 7, 3}, {46, 36, 22}, 36},     // bare ground
    {{14, 12, 10}, {44, 40, 36}, 24},   // cliffs
    {{28, 24, 12}, {58, 52, 36}, 16},   // beach
    {{40, 42, 50}, {63, 63, 63}, 16},   // snow
    {{20, 28, 30}, {40, 46, 50}, 13},   // hazed land
};

constexpr PaletteTable make_preset() {
    PaletteTable t{};
    int n = 1;
    for (const Ramp& r : preset_ramps)
        for (int k = 0; k < r.count; ++k, ++n)
            for (int c = 0; c < 3; ++c)
                t.entry[n][c] = static_cast<uint8_t>(r.from[c] + (r.to[c] - r.from[c]) * k / (r.count - 1));
    return t;
}

constexpr int preset_entries() {
    int n = 1;
    for (const Ramp& r : preset_ramps) n += r.count;
    return n;
}
static_assert(preset_entries() == 256, "black and 255 landscape colours");

}  // namespace

constinit const PaletteTable preset_palette = make_preset();

void load_preset_palette() { std::memcpy(picture_palette, preset_palette.entry, sizeof picture_palette); }

// ---------------------------------------------------------------------------
// The borrowed memory: the first 64 KB of slot A, free while mount is parked.

uint16_t* colour_histogram() { return reinterpret_cast<uint16_t*>(grids.big_buf); }
uint16_t* colour_lookup() { return reinterpret_cast<uint16_t*>(grids.big_buf); }

namespace {

// The lookup may be used only while it holds indices for this palette:
// cleared by load_picture_palette, with nothing in slot A since.
bool lookup_usable() {
    return palette_state.lookup_ready && grids.big_buf && grids.swap.slot_a == slot_nothing;
}

uint8_t channel(PackedColour c, int shift) { return static_cast<uint8_t>(c >> shift); }

}  // namespace

// ---------------------------------------------------------------------------
// Colours to palette indices

uint16_t nearest_entry(uint16_t i) {
    const int r = (i >> 10) & 31, g = (i >> 5) & 31, b = i & 31;
    uint16_t best = 1;
    int32_t best_distance = INT32_MAX;
    for (int e = 1; e < 256; ++e) {  // entry 0 is never chosen
        const int dr = r - ((picture_palette[e][0] >> 1) & 31);
        const int dg = g - ((picture_palette[e][1] >> 1) & 31);
        const int db = b - ((picture_palette[e][2] >> 1) & 31);
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {  // a tie keeps the lower entry
            best_distance = distance;
            best = static_cast<uint16_t>(e);
        }
    }
    return best;
}

uint16_t* usable_colour_lookup() { return lookup_usable() ? colour_lookup() : nullptr; }

uint8_t palette_index(PackedColour c) { return palette_index_in(usable_colour_lookup(), rgb15_of(c)); }

void load_picture_palette() {
    park_mount();
    picture_set_palette(&picture_palette[0][0], 0, 256);
    if (!grids.big_buf) return;
    PaletteState& p = palette_state;
    // The indices found so far still hold while the palette is the one they
    // were found for and nothing else has used the memory (a script's frames).
    if (p.lookup_ready && p.lookup_memory == grids.big_buf && p.lookup_slot_a == slot_a_generation() &&
        std::memcmp(p.lookup_palette, picture_palette, sizeof picture_palette) == 0)
        return;
    uint16_t* lookup = colour_lookup();
    for (int i = 0; i < colour_bins; ++i) lookup[i] = lookup_unknown;
    std::memcpy(p.lookup_palette, picture_palette, sizeof picture_palette);
    p.lookup_slot_a = slot_a_generation();
    p.lookup_memory = grids.big_buf;
    p.lookup_ready = true;
}

// ---------------------------------------------------------------------------
// Span output

void emit_span(int first, int last, int row, PackedColour* colours) {
    const int count = last - first + 1;
    if (count <= 0) return;
    // Index k lands in byte k, within a colour already taken (k / 4 <= k).
    uint8_t* indices = reinterpret_cast<uint8_t*>(colours);
    for (int k = 0; k < count; ++k) indices[k] = palette_index(colours[k]);
    picture_write_row(first, count, row, indices);
}

void emit_solid_span(int first, int last, int row, PackedColour colour) {
    const int width = picture.width;
    if ((first < 0 && last < 0) || (first >= width && last >= width)) return;
    first = std::max(first, 0);
    last = std::min(last, width - 1);
    if (last < first) return;
    picture_fill_row(first, last - first + 1, row, palette_index(colour));
}

namespace {

// Ordered dither weights of the 4 x 4 matrix, scaled by pixel_dither / 1024.
constexpr int16_t ordered_weights[16] = {-15, 1, -11, 5, 9, -7, 13, -3, -9, 7, -13, 3, 15, -1, 11, -5};

void make_dither_tables(int16_t d) {
    PaletteState& p = palette_state;
    for (int16_t& entry : p.random_dither_table) entry = wrap16(asr(mul16(asr(rng_next(), 3), d), 10));
    for (int n = 0; n < 16; ++n) p.ordered_dither_matrix[n] = wrap16(div32(ordered_weights[n] * d, 1024));
    p.dither_made_for = d;
}

int clamp_channel(int v) { return clamp_to(v, 0, 255); }

}  // namespace

void emit_dithered_span(int first, int last, int row, PackedColour* colours) {
    PaletteState& p = palette_state;
    const int16_t d = wrap16(settings.pixel_dither);
    if (d != p.dither_made_for) make_dither_tables(d);
    uint8_t j = static_cast<uint8_t>(rng_next());
    const int count = last - first + 1;
    if (count <= 0) return;
    uint8_t* indices = reinterpret_cast<uint8_t*>(colours);
    for (int k = 0; k < count; ++k) {
        const PackedColour c = colours[k];
        int r = channel(c, 16), g = channel(c, 8), b = channel(c, 0);
        if (settings.pixel_dither_type == 1) {
            const int x = first + k;
            const int16_t offset = p.ordered_dither_matrix[(row & 3) * 4 + (x & 3)];
            r += offset;
            g += offset;
            b += offset;
        } else {
            r += p.random_dither_table[j];
            g += p.random_dither_table[static_cast<uint8_t>(j + 1)];
            b += p.random_dither_table[static_cast<uint8_t>(j + 2)];
            j = static_cast<uint8_t>(j + 3);
        }
        const PackedColour dithered = (clamp_channel(r) << 16) | (clamp_channel(g) << 8) | clamp_channel(b);
        indices[k] = palette_index(dithered);
    }
    picture_write_row(first, count, row, indices);
}

// ---------------------------------------------------------------------------
// The hue sort

namespace {

struct SortRecord {
    int r, g, b;  // 8-bit channels
    int h, s, v;
};

SortRecord sort_record(const uint8_t entry[3]) {
    SortRecord t{entry[0] * 4, entry[1] * 4, entry[2] * 4, 0, 0, 0};
    const int v = std::max({t.r, t.g, t.b});
    const int m = std::min({t.r, t.g, t.b});
    const int s = v ? ((v - m) * 256) / v : 0;
    int h = 0;
    if (s != 0) {
        const int d = v - m;
        if (t.r == v)
            h = ((t.g - t.b) * 256) / d;
        else if (t.g == v)
            h = ((t.b - t.r) * 256) / d + 512;
        else
            h = ((t.r - t.g) * 256) / d + 1024;
        h /= 6;
        if (h < 0) h += 256;
    }
    t.h = clamp_to(h, 0, 255);
    t.s = clamp_to(s, 0, 255);
    t.v = clamp_to(v, 0, 255);
    return t;
}

bool is_grey(const SortRecord& t) { return t.r == t.g && t.g == t.b; }

// Greys first by brightness; then by hue in steps of 8, the more saturated
// first, then by value and by the channel sum.
bool sorts_before(const SortRecord& a, const SortRecord& b) {
    if (is_grey(a) != is_grey(b)) return is_grey(a);
    if (is_grey(a)) return a.r < b.r;
    if ((a.h >> 3) != (b.h >> 3)) return (a.h >> 3) < (b.h >> 3);
    if ((a.s >> 5) != (b.s >> 5)) return (a.s >> 5) > (b.s >> 5);
    if (a.v != b.v) return a.v < b.v;
    return a.r + a.g + a.b < b.r + b.g + b.b;
}

}  // namespace

void sort_palette() {
    SortRecord records[256];
    for (int e = 0; e < 256; ++e) records[e] = sort_record(picture_palette[e]);
    std::stable_sort(records, records + 256, sorts_before);
    for (int e = 0; e < 256; ++e) {
        picture_palette[e][0] = static_cast<uint8_t>(records[e].r / 4);
        picture_palette[e][1] = static_cast<uint8_t>(records[e].g / 4);
        picture_palette[e][2] = static_cast<uint8_t>(records[e].b / 4);
    }
    palette_state.lookup_ready = false;  // its indices were for the old order
}

// ---------------------------------------------------------------------------
// Choosing colours

void claim_colour(uint16_t i) {
    PaletteState& p = palette_state;
    uint16_t* histogram = colour_histogram();
    auto clear = [&](int r, int g, int b) {
        uint16_t& bin = histogram[(r << 10) | (g << 5) | b];
        if (bin != 0) {
            --p.bins_left;
            bin = 0;
        }
    };
    const uint32_t f = std::max<uint32_t>(static_cast<uint32_t>(std::sqrt(static_cast<double>(histogram[i]))), 1);
    const uint32_t s = std::max<uint32_t>(p.slots_left, 1);
    const uint32_t h = p.bins_left * 5 / f / s;
    const int r = (i >> 10) & 31, g = (i >> 5) & 31, b = i & 31;
    if (h == 0) {
        clear(r, g, b);
    } else if (h == 1) {
        clear(r, g, b);
        if (r > 0) clear(r - 1, g, b);
        if (g > 0) clear(r, g - 1, b);
        if (b > 0) clear(r, g, b - 1);
    } else if (h == 2) {
        clear(r, g, b);
        if (r > 0) clear(r - 1, g, b);
        if (r < 31) clear(r + 1, g, b);
        if (g > 0) clear(r, g - 1, b);
        if (g < 31) clear(r, g + 1, b);
        if (b > 0) clear(r, g, b - 1);
        if (b < 31) clear(r, g, b + 1);
    } else {
        for (int rr = std::max(r - 1, 0); rr <= std::min(r + 1, 31); ++rr)
            for (int gg = std::max(g - 1, 0); gg <= std::min(g + 1, 31); ++gg)
                for (int bb = std::max(b - 1, 0); bb <= std::min(b + 1, 31); ++bb) clear(rr, gg, bb);
    }
    if (p.slots_left > 0) --p.slots_left;
}

// ---------------------------------------------------------------------------
// The survey: the renderer's own colour conversion over the classes,
// brightnesses and distances a picture can show.

namespace {

void count_colour(uint16_t* histogram, int weight) {
    const PackedColour c = pixel.current_colour;
    uint16_t& bin = histogram[rgb15_of(c)];
    bin = static_cast<uint16_t>(bin + weight);  // counts wrap at 65,536
}

void set_distance(int32_t d) {
    pixel.cell_distance = d;
    pixel.cell_haze_amount = d * d / 500;
}

void shade_entry(const ColourEntry& e, int32_t brightness) { shade_colour(e.red, e.green, e.blue, brightness); }

}  // namespace

void survey_colours() {
    uint16_t* histogram = colour_histogram();
    if (!histogram) return;
    make_color_resident();
    rng_seed(0);
    const int32_t c = shading.contrast;
    const int32_t floor = div32(c * 256, c + 256);  // the darkest brightness shading gives
    const ColourEntry* table = colour_table.entry;

    // The tree, bare, snow, cliff, beach and water classes at every distance.
    for (int k = 34; k <= 55; ++k)
        for (int32_t d = 30; d < 7000; d += 333) {
            set_distance(d);
            for (int32_t b = floor; b < 256; b += 7) {
                shade_entry(table[k], b);
                count_colour(histogram, 11);
            }
        }

    // Cells sampled every eight rows and columns, at random distances:
    // the class, and the average of the class with its neighbour eight east.
    for (int y = 0; y <= 248; y += 8)
        for (int x = 0; x <= 248; x += 8) {
            const int16_t r1 = rng_next(), r2 = rng_next();
            set_distance(iabs32(trunc_half(mul16(r1, r2))));
            int k = cell(grids.color, y, x) & 0xFF;
            if (k >= 56 && k <= 59) k -= 22;  // derived tree colours: their tree class
            for (int32_t b = floor; b < 256; b += 11) {
                shade_entry(table[k], b);
                count_colour(histogram, 1);
            }
            const ColourEntry& e1 = table[cell(grids.color, y, x) & 0xFF];
            const ColourEntry& e2 = table[cell(grids.color, y, x + 8) & 0xFF];
            const ColourEntry mix{0, static_cast<uint8_t>((e1.red + e2.red) / 2),
                                  static_cast<uint8_t>((e1.green + e2.green) / 2),
                                  static_cast<uint8_t>((e1.blue + e2.blue) / 2)};
            for (int32_t b = floor; b < 256; b += 13) {
                shade_entry(mix, b);
                count_colour(histogram, 1);
            }
        }

    // The sky and the ocean, from the camera to the horizon.
    pixel.haze_colour_index = class_sky_haze;
    for (int32_t d = 0; d < 32000; d += 1000) {
        set_distance(d);
        shade_entry(table[class_sky], shading.flat_brightness_display);
        count_colour(histogram, 555);
    }
    pixel.haze_colour_index = class_haze;
    for (int32_t d = 0; d < 32000; d += 1000) {
        set_distance(d);
        shade_entry(table[class_ocean], shading.flat_brightness);
        count_colour(histogram, 444);
    }
}

// ---------------------------------------------------------------------------
// The build

int build_palette() {
    if (settings.lock_palette || settings.palette_stale == 0) return 1;
    if (!grids.big_buf) return 1;
    show_progress("Palette :       ");
    make_color_resident();
    park_mount();
    PaletteState& p = palette_state;
    p.lookup_ready = false;  // the histogram takes its memory
    uint16_t* histogram = colour_histogram();
    std::memset(histogram, 0, colour_bins * sizeof(uint16_t));
    survey_colours();

    p.bins_left = 0;
    for (int i = 0; i < colour_bins; ++i) p.bins_left += histogram[i] != 0;
    p.slots_left = 256;

    picture_palette[0][0] = picture_palette[0][1] = picture_palette[0][2] = 0;
    claim_colour(0);
    // Claims only ever clear bins, so the most frequent bin left (the lowest
    // index on a tie) is the first bin of this order that is not yet empty.
    uint16_t* const order = image_state.palette_order.bins;
    int count = 0;
    for (int i = 1; i < colour_bins; ++i)
        if (histogram[i]) order[count++] = static_cast<uint16_t>(i);
    std::sort(order, order + count, [&](uint16_t a, uint16_t b) {
        return histogram[a] != histogram[b] ? histogram[a] > histogram[b] : a < b;
    });
    int next = 0;
    for (int n = 1; n < 256; ++n) {
        if (abort_requested()) return -1;  // half built; palette_stale stays set
        char text[20];
        std::snprintf(text, sizeof text, "Palette : %5d ", n);
        show_progress(text);
        while (next < count && histogram[order[next]] == 0) ++next;
        const uint16_t best = next < count ? order[next] : 0;  // 0 when every bin is empty
        picture_palette[n][0] = static_cast<uint8_t>(((best >> 10) & 31) * 2);
        picture_palette[n][1] = static_cast<uint8_t>(((best >> 5) & 31) * 2);
        picture_palette[n][2] = static_cast<uint8_t>((best & 31) * 2);
        claim_colour(best);
    }

    // No entry but 0 may be black: each black one becomes a neighbour of
    // an earlier entry, varied by a random bit per component.
    int q = 1;
    for (int n = 1; n < 256; ++n) {
        uint8_t* e = picture_palette[n];
        if (e[0] | e[1] | e[2]) continue;
        for (int c = 0; c < 3; ++c) e[c] = static_cast<uint8_t>(picture_palette[q][c] + (rng_next() & 1));
        ++q;
    }

    sort_palette();
    settings.palette_stale = 0;
    return 1;
}
