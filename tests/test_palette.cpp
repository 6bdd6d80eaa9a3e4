// Palette: the preset and its sort, the nearest-entry lookup, the three span
// operations with their dithering, and the palette builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/colour_table.h"
#include "core/exact.h"
#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "image/palette.h"
#include "image/picture.h"
#include "support/harness.h"
#include "terrain/colouring.h"
#include "terrain/shading.h"

namespace {

// Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7: rgb(200, 100, 50) is
// 0xC86432. Nothing is clamped, so a component outside 0..255 would spill into its neighbours.
PackedColour rgb(int r, int g, int b) { return (r << 16) | (g << 8) | b; }

// Reads back the palette index of a pixel, not its colour. It needs a picture mode to be set,
// since the row stride is picture.width.
uint8_t shown(int x, int y) { return host_video().linear[y * picture.width + x]; }

// Black counts as grey here, so a run of greys counted from entry 0 includes the black entry.
bool is_grey(const uint8_t e[3]) { return e[0] == e[1] && e[1] == e[2]; }

}  // namespace

// ORing the three channels gives 0 just when all are 0, so black is allowed in entry 0 alone. The
// limit of 63 is the largest six-bit DAC value.
TEST(PresetPalette, BlackThenNonBlackSixBitColours) {
    EXPECT_EQ(preset_palette.entry[0][0] | preset_palette.entry[0][1] | preset_palette.entry[0][2], 0);
    for (int e = 1; e < 256; ++e) {
        const uint8_t* c = preset_palette.entry[e];
        EXPECT_NE(c[0] | c[1] | c[2], 0) << e;
        for (int k = 0; k < 3; ++k) EXPECT_LE(c[k], 63) << e;
    }
}

// The low three bits are cut off, not rounded: 8 is the least input that gives 1, 15 still gives
// 1, and 7 gives 0.
TEST(Rgb15, FiveBitsAChannelRedOnTop) {
    EXPECT_EQ(rgb15(255, 255, 255), 0x7FFF);
    EXPECT_EQ(rgb15(8, 0, 0), 1 << 10);
    EXPECT_EQ(rgb15(0, 15, 0), 1 << 5);
    EXPECT_EQ(rgb15(0, 0, 7), 0);
}

class Palette : public Headless {
protected:
    // A failed assertion here ends the set-up, and GoogleTest then skips the test body. The
    // palette is sorted before it is loaded, so that the DAC and the lookup start out with the
    // final order of entries.
    void SetUp() override {
        Headless::SetUp();
        ASSERT_TRUE(allocate_big_buf());
        new_mount();
        new_color();
        new_brite();
        ASSERT_EQ(select_driver(0), 1);
        ASSERT_EQ(set_picture_mode(), 1);
        sort_palette();
        load_picture_palette();
    }
    // Every entry one colour except those given.
    void fill_palette(uint8_t r, uint8_t g, uint8_t b) {
        // Changes picture_palette alone. The DAC and the lookup keep their old contents until
        // load_picture_palette runs, while nearest_entry sees the new entries at once.
        for (auto& e : picture_palette) {
            e[0] = r;
            e[1] = g;
            e[2] = b;
        }
    }
};

// The mount grid is made resident first, so that the empty slot afterwards is the work of the load
// and not left over from the set-up.
TEST_F(Palette, LoadingParksMountSetsTheDacAndClearsTheLookup) {
    make_mount_resident();
    load_picture_palette();
    EXPECT_EQ(grids.swap.slot_a, slot_nothing);
    EXPECT_EQ(std::memcmp(host_video().dac, picture_palette, 768), 0);
    for (int i = 0; i < colour_bins; ++i) ASSERT_EQ(colour_lookup()[i], lookup_unknown) << i;
    // filled lazily, one bin at a time
    emit_solid_span(0, 10, 0, rgb(200, 100, 50));
    // Eleven pixels of one colour resolve a single bin: (25 << 10) | (12 << 5) | 6, which is
    // 25990.
    int known = 0;
    for (int i = 0; i < colour_bins; ++i) known += colour_lookup()[i] != lookup_unknown;
    EXPECT_EQ(known, 1);
    EXPECT_EQ(colour_lookup()[rgb15(200, 100, 50)], shown(0, 0));
}

TEST_F(Palette, SolidSpanIsClippedToTheWidth) {
    const PackedColour c = rgb(90, 160, 40);
    // Untouched pixels read as 0, so the tests below can tell painted from unpainted just when the
    // colour's index is something else.
    const uint8_t index = palette_index(c);
    ASSERT_NE(index, 0);
    emit_solid_span(-5, 3, 10, c);
    for (int x = 0; x <= 3; ++x) EXPECT_EQ(shown(x, 10), index) << x;
    // The last column belongs to the span, so column 4 is the first one that must stay untouched.
    EXPECT_EQ(shown(4, 10), 0);
    struct Case { int first, last; };
    // Three spans that must draw nothing: one wholly right of the picture, one wholly left of it,
    // and one whose ends are reversed.
    for (const Case& k : {Case{320, 400}, Case{-10, -1}, Case{400, 320}}) {
        emit_solid_span(k.first, k.last, 20, c);
        for (int x = 0; x < 320; ++x) ASSERT_EQ(shown(x, 20), 0) << k.first << ".." << k.last;
    }
    emit_solid_span(-5, 400, 30, c);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(shown(x, 30), index) << x;
    // Rows follow each other without a gap, so a span running one pixel past column 319 of row 30
    // would land here.
    EXPECT_EQ(shown(0, 31), 0);
}

TEST_F(Palette, BlackIsNeverEntryZero) {
    EXPECT_NE(palette_index(0), 0);
    EXPECT_NE(nearest_entry(0), 0);
    // the nearest of 1..255 wins, however far
    fill_palette(40, 40, 40);
    // Entry 0 is now an exact match for black and would win any search that included it. Entry 200
    // becomes (20, 40, 40), nearer to black than the other (40, 40, 40) entries.
    picture_palette[0][0] = picture_palette[0][1] = picture_palette[0][2] = 0;
    picture_palette[200][0] = 20;
    // The first lines of the test have already looked black up, so the stored answer must be
    // dropped before emit_span uses the lookup again.
    load_picture_palette();
    EXPECT_EQ(nearest_entry(0), 200);
    PackedColour span[8] = {};
    emit_span(100, 107, 5, span);
    for (int x = 100; x <= 107; ++x) EXPECT_EQ(shown(x, 5), 200);
}

TEST_F(Palette, NearestEntryComparesFiveBitComponentsAndPrefersTheLowerEntry) {
    // The red background is far from the greens tested below, so it can't win by accident.
    fill_palette(63, 0, 0);
    // 6-bit 40 and 41 are both five-bit 20: a tie, so entry 7 wins over 9
    picture_palette[9][0] = 0, picture_palette[9][1] = 41, picture_palette[9][2] = 0;
    picture_palette[7][0] = 0, picture_palette[7][1] = 40, picture_palette[7][2] = 0;
    // Green 160 >> 3 is 20, and so are 40 >> 1 and 41 >> 1. Both entries are at distance 0 and the
    // lower index decides.
    EXPECT_EQ(nearest_entry(rgb15(0, 160, 0)), 7);
    picture_palette[3][0] = 0, picture_palette[3][1] = 38, picture_palette[3][2] = 0;
    EXPECT_EQ(nearest_entry(rgb15(0, 152, 0)), 3);  // five-bit 19
    // Entry 3 has the lower index but is one step away at 19, so the index decides between equal
    // distances and nothing else.
    EXPECT_EQ(nearest_entry(rgb15(0, 160, 0)), 7);
}

TEST_F(Palette, ColoursOfOneBinGiveOneIndex) {
    PackedColour span[64];
    // Sixty-four different colours, but red stays in 96..103, green in 48..55 and blue in
    // 200..207, so the five-bit components are 12, 6 and 25 throughout.
    for (int k = 0; k < 64; ++k) span[k] = rgb(96 + (k & 7), 48 + ((k >> 3) & 7), 200 + (k * 5 & 7));
    emit_span(10, 73, 50, span);
    const uint8_t index = shown(10, 50);
    for (int x = 10; x <= 73; ++x) EXPECT_EQ(shown(x, 50), index) << x;
    // the array now holds the indices, one byte each from its start
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(span);
    // The span is converted in place, so a caller can't use its array as colours again after the
    // call.
    for (int k = 0; k < 64; ++k) EXPECT_EQ(bytes[k], index) << k;
    EXPECT_EQ(shown(9, 50), 0);
    EXPECT_EQ(shown(74, 50), 0);
}

TEST_F(Palette, SpansMatchTheNearestEntryOfEachColour) {
    PackedColour span[256];
    uint8_t want[256];
    for (int k = 0; k < 256; ++k) {
        span[k] = rgb(k, 255 - k, (k * 37) & 255);
        // The expected index comes from a direct search for each colour, which checks the route
        // through the lookup against one that doesn't depend on it.
        want[k] = static_cast<uint8_t>(nearest_entry(rgb15(k, 255 - k, (k * 37) & 255)));
    }
    emit_span(0, 255, 199, span);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(shown(k, 199), want[k]) << k;
}

TEST_F(Palette, ZeroDitherChangesNothing) {
    PackedColour plain[200], dithered[200];
    for (int k = 0; k < 200; ++k) plain[k] = dithered[k] = rgb(k, 100 + k / 4, 255 - k);
    emit_span(0, 199, 0, plain);
    for (int type : {1, 2}) {
        settings.pixel_dither = 0;
        settings.pixel_dither_type = static_cast<int16_t>(type);
        PackedColour copy[200];
        // Each call overwrites its array with indices, so the second dither type needs a fresh
        // copy of the colours.
        std::memcpy(copy, dithered, sizeof copy);
        const RngState before = rng;
        emit_dithered_span(0, 199, 1, copy);
        for (int x = 0; x < 200; ++x) ASSERT_EQ(shown(x, 1), shown(x, 0)) << "type " << type << " x " << x;
        // one draw for the start index, and no tables made
        RngState expected = before;
        // The saved state is swapped in, advanced by one draw and swapped out again. `expected` is
        // then one draw past `before`, and the live generator is as the span left it.
        std::swap(rng, expected);
        rng_next();
        std::swap(rng, expected);
        EXPECT_EQ(rng.rng_state, expected.rng_state);
    }
}

TEST_F(Palette, ChangedDitherRemakesTheTablesWith256Draws) {
    settings.pixel_dither_type = 2;
    // Counts draws by going back to the state before the span and stepping until the state after
    // it is reached. The generator therefore ends where the span left it. The limit of 1000 stops
    // the search if the states never meet.
    auto draws_of_one_span = [] {
        PackedColour span[4] = {rgb(10, 20, 30), rgb(10, 20, 30), rgb(10, 20, 30), rgb(10, 20, 30)};
        const RngState before = rng;
        emit_dithered_span(0, 3, 0, span);
        const uint32_t after = rng.rng_state;
        rng = before;
        int n = 0;
        while (rng.rng_state != after && n < 1000) {
            rng_next();
            ++n;
        }
        return n;
    };
    settings.pixel_dither = 1000;
    const RngState before = rng;
    // 256 draws fill the random table and one more picks the start index.
    EXPECT_EQ(draws_of_one_span(), 257);
    // the tables hold the draws scaled by the amount
    RngState replay = before;
    std::swap(rng, replay);
    int16_t want[256];
    // The product is cut to 16 bits before the shift, which is what makes negative offsets. A draw
    // of 800 gives 100 * 1000 = 100000, which wraps to -31072, and >> 10 makes that -31.
    for (int16_t& w : want) w = static_cast<int16_t>(static_cast<int16_t>((rng_next() >> 3) * 1000) >> 10);
    std::swap(rng, replay);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(palette_state.random_dither_table[k], want[k]) << k;
    const int16_t ordered[16] = {-14, 0, -10, 4, 8, -6, 12, -2, -8, 6, -12, 2, 14, 0, 10, -4};
    for (int n = 0; n < 16; ++n) EXPECT_EQ(palette_state.ordered_dither_matrix[n], ordered[n]) << n;
    EXPECT_EQ(palette_state.dither_made_for, 1000);

    EXPECT_EQ(draws_of_one_span(), 1) << "same amount: tables kept";
    settings.pixel_dither = -1000;
    EXPECT_EQ(draws_of_one_span(), 257);
    // 64536 and -1000 have the same low 16 bits, and the tables are kept, so the amount is
    // compared as a 16-bit value.
    settings.pixel_dither = 0x10000 - 1000;  // the same amount as 16 bits
    EXPECT_EQ(draws_of_one_span(), 1);
    // Type 1 reads the ordered matrix alone, yet a new amount remakes both tables, so the 256
    // draws happen here too.
    settings.pixel_dither_type = 1;
    settings.pixel_dither = 7;
    EXPECT_EQ(draws_of_one_span(), 257) << "whatever the type";
}

TEST_F(Palette, OrderedDitherAddsTheMatrixEntryOfRowAndColumn) {
    settings.pixel_dither = 4000;
    settings.pixel_dither_type = 1;
    PackedColour span[40];
    const int first = 13, row = 6;
    for (int k = 0; k < 40; ++k) span[k] = rgb(120, 130, 140);
    emit_dithered_span(first, first + 39, row, span);
    for (int k = 0; k < 40; ++k) {
        const int x = first + k;
        // The column is that of the screen, not the position in the span, so adjoining spans
        // continue one pattern. For row 6 and x = 13 the entry is 2 * 4 + 1 = 9. The same offset
        // goes to all three channels.
        const int o = palette_state.ordered_dither_matrix[(row & 3) * 4 + (x & 3)];
        EXPECT_EQ(shown(x, row), nearest_entry(rgb15(120 + o, 130 + o, 140 + o))) << x;
    }
}

TEST_F(Palette, RandomDitherWalksTheTableThreeEntriesAPixel) {
    settings.pixel_dither = 30000;
    settings.pixel_dither_type = 2;
    PackedColour warm[1] = {0};
    // The 256 table draws are spent here, so the span under test takes just the one draw for its
    // start index.
    emit_dithered_span(0, 0, 0, warm);  // makes the tables
    PackedColour span[100];
    // Red near 255 and blue in the middle, with green near 0, so that offsets of either sign run
    // into the clamp: 250 + 31 gives 255 and 3 - 32 gives 0.
    for (int k = 0; k < 100; ++k) span[k] = rgb(250, 3, 128);
    RngState peek = rng;
    std::swap(rng, peek);
    // Peeks at the start index the span is about to draw, without using up the draw.
    uint8_t j = static_cast<uint8_t>(rng_next());
    std::swap(rng, peek);
    emit_dithered_span(50, 149, 9, span);
    const int16_t* t = palette_state.random_dither_table;
    for (int k = 0; k < 100; ++k) {
        const int r = clamp_to(250 + t[j], 0, 255);
        // The index wraps as a byte: with j = 255 red takes entry 255, green entry 0 and blue
        // entry 1.
        const int g = clamp_to(3 + t[static_cast<uint8_t>(j + 1)], 0, 255);
        const int b = clamp_to(128 + t[static_cast<uint8_t>(j + 2)], 0, 255);
        EXPECT_EQ(shown(50 + k, 9), nearest_entry(rgb15(r, g, b))) << k;
        j = static_cast<uint8_t>(j + 3);
    }
}

TEST_F(Palette, SortPutsGreysFirstByBrightnessThenHues) {
    // greys, pure primaries and mixtures in a scrambled order
    fill_palette(10, 20, 30);
    const uint8_t given[][3] = {{0, 0, 63}, {50, 50, 50}, {0, 63, 0}, {63, 0, 0}, {5, 5, 5},
                                {0, 0, 0},  {63, 63, 0},  {32, 0, 0}, {63, 63, 63}};
    // Entries 1 to 9 take the list and entry 0 becomes grey 20, which leaves 246 copies of (10,
    // 20, 30).
    for (int k = 0; k < 9; ++k) std::memcpy(picture_palette[k + 1], given[k], 3);
    std::memset(picture_palette[0], 20, 3);
    sort_palette();
    // Five greys come first. The two reds share hue and full saturation, so value puts 32 before
    // 63.
    const uint8_t want[][3] = {{0, 0, 0}, {5, 5, 5}, {20, 20, 20}, {50, 50, 50}, {63, 63, 63},
                               // hue 0: the more saturated first, then by value
                               {32, 0, 0}, {63, 0, 0}};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(picture_palette[k][0], want[k][0]) << k;
        EXPECT_EQ(picture_palette[k][1], want[k][1]) << k;
        EXPECT_EQ(picture_palette[k][2], want[k][2]) << k;
    }
    // yellow (hue 42), green (85), the many (10, 20, 30) (hue 149), blue (170)
    auto position = [](int r, int g, int b) {
        // Gives the lowest entry with the colour, or -1 if there is none. For a repeated colour
        // that is the start of its run.
        for (int e = 0; e < 256; ++e)
            if (picture_palette[e][0] == r && picture_palette[e][1] == g && picture_palette[e][2] == b) return e;
        return -1;
    };
    EXPECT_EQ(position(63, 63, 0), 7);
    EXPECT_EQ(position(0, 63, 0), 8);
    EXPECT_EQ(position(10, 20, 30), 9);
    // The 246 copies of (10, 20, 30) fill entries 9 to 254, which leaves the last entry for blue.
    EXPECT_EQ(position(0, 0, 63), 255);
}

TEST_F(Palette, SortedPresetStartsWithAscendingGreys) {
    load_preset_palette();
    sort_palette();
    int e = 0;
    // `e` outlives the loop and stops at the first coloured entry. The second loop goes on from
    // there to show that no grey comes later.
    for (; e < 256 && is_grey(picture_palette[e]); ++e) {
        if (e > 0) {
            EXPECT_LE(picture_palette[e - 1][0], picture_palette[e][0]) << e;
        }
    }
    EXPECT_GT(e, 10);
    for (; e < 256; ++e) EXPECT_FALSE(is_grey(picture_palette[e])) << e;
    EXPECT_EQ(picture_palette[0][0] | picture_palette[0][1] | picture_palette[0][2], 0);
    // a palette already sorted stays as it is
    uint8_t once[256][3];
    std::memcpy(once, picture_palette, sizeof once);
    sort_palette();
    EXPECT_EQ(std::memcmp(once, picture_palette, sizeof once), 0);
}

TEST_F(Palette, LookupIsNotTrustedOnceThePaletteChanged) {
    const PackedColour c = rgb(200, 30, 30);
    // This call stores the index for the colour's bin in the lookup, which is the answer that must
    // not be used after the sort.
    const uint8_t before = palette_index(c);
    // entries reordered: the old index would now show another colour
    std::memcpy(picture_palette[before], picture_palette[1], 3);
    // (50, 7, 7) has the five-bit components 25, 3 and 3, the same as (200, 30, 30), so an exact
    // match exists again but at another place.
    picture_palette[1][0] = 50, picture_palette[1][1] = 7, picture_palette[1][2] = 7;
    // There is no load_picture_palette after this, so the stale answer must be dropped by the sort
    // or by the span itself.
    sort_palette();
    emit_solid_span(0, 0, 0, c);
    EXPECT_EQ(shown(0, 0), nearest_entry(rgb15(200, 30, 30)));
}

// ---------------------------------------------------------------------------
// The builder

namespace {

// Counts empty bins in a 5 x 5 x 5 block, clipped to 0..31. A claim reaches one step at most, so
// the extra ring would show one that cleared too far. The bins must be non-zero beforehand for the
// count to mean anything.
int cleared_around(int r, int g, int b) {
    int n = 0;
    for (int rr = std::max(r - 2, 0); rr <= std::min(r + 2, 31); ++rr)
        for (int gg = std::max(g - 2, 0); gg <= std::min(g + 2, 31); ++gg)
            for (int bb = std::max(b - 2, 0); bb <= std::min(b + 2, 31); ++bb)
                n += colour_histogram()[(rr << 10) | (gg << 5) | bb] == 0;
    return n;
}

}  // namespace

TEST_F(Palette, ClaimClearsANeighbourhoodThatGrowsWithTheColoursLeft) {
    struct Case { uint32_t bins, slots; uint16_t count; int r, g, b, cleared; };
    // h = bins x 5 / trunc(sqrt(count)) / slots
    const Case cases[] = {
        {125, 700, 1, 10, 10, 10, 1},   // h 0: the colour alone
        {125, 625, 1, 10, 10, 10, 4},   // h 1: and one step down each component
        {125, 300, 1, 10, 10, 10, 7},   // h 2: and the six face neighbours
        {125, 200, 1, 10, 10, 10, 27},  // h 3: the 3 x 3 x 3 block
        {125, 200, 9, 10, 10, 10, 4},   // a frequent colour: f = 3, h = 1
        {125, 625, 1, 0, 0, 5, 2},      // h 1 at the bottom edges
        {125, 200, 1, 31, 0, 31, 8},    // h 3 clipped at the edges
        {125, 0, 1, 10, 10, 10, 27},    // no slots left counts as one
    };
    for (const Case& c : cases) {
        uint16_t* histogram = colour_histogram();
        // All bins are refilled for each case, so the zeros counted afterwards come from this
        // claim alone.
        for (int i = 0; i < colour_bins; ++i) histogram[i] = 1;
        const uint16_t i = static_cast<uint16_t>((c.r << 10) | (c.g << 5) | c.b);
        histogram[i] = c.count;
        // bins_left is set to suit the formula and isn't the number of filled bins, so just its
        // decrease is checked. With 125 bins, 300 slots and count 1, h is 625 / 1 / 300 = 2.
        palette_state.bins_left = c.bins;
        palette_state.slots_left = c.slots;
        claim_colour(i);
        EXPECT_EQ(cleared_around(c.r, c.g, c.b), c.cleared) << c.bins << "/" << c.slots << " " << c.count;
        EXPECT_EQ(histogram[i], 0);
        EXPECT_EQ(palette_state.bins_left, c.bins - static_cast<uint32_t>(c.cleared));
        // The slot count stops at 0 and doesn't wrap round to a huge unsigned number.
        EXPECT_EQ(palette_state.slots_left, c.slots ? c.slots - 1 : 0);
    }
    // a bin already empty is not counted again
    ASSERT_EQ(colour_histogram()[rgb15(80, 80, 80)], 0);
    // 5 * 5 / 256 is 0, so the claim covers the bin alone. It was empty already, so bins_left
    // stays at 5, but the slot is still spent.
    palette_state.bins_left = 5;
    palette_state.slots_left = 256;
    claim_colour(rgb15(80, 80, 80));
    EXPECT_EQ(palette_state.bins_left, 5u);
    EXPECT_EQ(palette_state.slots_left, 255u);
}

TEST_F(Palette, SurveyCountsEveryPredictedColour) {
    for (int y = 0; y < 258; ++y)
        for (int x = 0; x < 258; ++x) cell(grids.color, y, x) = static_cast<int16_t>(((x / 8) % 22 + 34) * 0x101);
    uint16_t* histogram = colour_histogram();
    // The histogram borrows the mount grid's memory, so the grid has to be parked before the bins
    // are cleared.
    park_mount();
    std::memset(histogram, 0, 65536);
    survey_colours();
    // every count is added modulo 65,536, so the bins add up to the total weight
    const int c = shading.contrast;
    // The darkest brightness surveyed: a contrast of 256 would give 128. levels() then counts the
    // steps from there up to 255, so a step of 7 would give 127 / 7 + 1 = 19.
    const int floor = c * 256 / (c + 256);
    auto levels = [&](int step) { return (255 - floor) / step + 1; };
    // The terms are 22 classes at 21 distances with weight 11, then 32 x 32 grid cells in two
    // series of weight 1, then 32 distances for each of the two sky colours.
    const uint32_t weight = 22 * 21 * levels(7) * 11 + 32 * 32 * (levels(11) + levels(13)) + 32 * (555 + 444);
    uint32_t sum = 0;
    for (int i = 0; i < colour_bins; ++i) sum += histogram[i];
    EXPECT_EQ(sum % 65536, weight % 65536);
    EXPECT_EQ(pixel.haze_colour_index, 26);
    // repeatable
    std::vector<uint16_t> first(histogram, histogram + colour_bins);
    // The second survey starts from the generator state the first one left, so equal counts show
    // that the draws don't depend on earlier ones.
    std::memset(histogram, 0, 65536);
    survey_colours();
    EXPECT_TRUE(std::equal(first.begin(), first.end(), histogram));
}

TEST_F(Palette, BuildPicksDistinctColoursBlackFirstThenSorted) {
    for (int y = 0; y < 258; ++y)
        for (int x = 0; x < 258; ++x) cell(grids.color, y, x) = static_cast<int16_t>((34 + (x + y) % 22) * 0x101);
    grids.swap.color_changed = 1;
    shading.flat_brightness = 180;
    shading.flat_brightness_display = 220;
    // A non-zero value is what makes build_palette do its work; with 0 it keeps the palette.
    settings.palette_stale = 256;
    ASSERT_EQ(build_palette(), 1);
    EXPECT_EQ(settings.palette_stale, 0);
    EXPECT_EQ(grids.swap.slot_a, slot_nothing) << "mount parked, its memory borrowed";
    EXPECT_EQ(picture_palette[0][0] | picture_palette[0][1] | picture_palette[0][2], 0);
    for (int e = 1; e < 256; ++e) EXPECT_NE(picture_palette[e][0] | picture_palette[e][1] | picture_palette[e][2], 0) << e;
    int e = 0;
    while (e < 256 && is_grey(picture_palette[e])) ++e;
    for (; e < 256; ++e) EXPECT_FALSE(is_grey(picture_palette[e])) << e;
    // the most frequent colour of all is the sky near the camera: it has an
    // entry of its own
    pixel.cell_haze_amount = 0;
    pixel.haze_colour_index = 25;
    const ColourEntry& sky = colour_table.entry[33];
    // The result is left in pixel.current_colour, from which the bin is formed next.
    shade_colour(sky.red, sky.green, sky.blue, shading.flat_brightness_display);
    const uint16_t bin = rgb15(pixel.current_colour >> 16 & 255, pixel.current_colour >> 8 & 255,
                               pixel.current_colour & 255);
    const uint16_t entry = nearest_entry(bin);
    // Palette channels have six bits and bins have five, so halving the entry must give the bin's
    // component exactly, not just something near it.
    EXPECT_EQ(picture_palette[entry][0] >> 1, bin >> 10);
    EXPECT_EQ(picture_palette[entry][1] >> 1, (bin >> 5) & 31);
    EXPECT_EQ(picture_palette[entry][2] >> 1, bin & 31);
    // the lookup must be cleared again before it is used
    EXPECT_FALSE(palette_state.lookup_ready);
    load_picture_palette();
    EXPECT_EQ(std::memcmp(host_video().dac, picture_palette, 768), 0);
}

TEST_F(Palette, LockedOrCurrentPaletteIsKept) {
    uint8_t before[256][3];
    std::memcpy(before, picture_palette, sizeof before);
    // The lock wins over the stale mark: the build reports success but changes neither the palette
    // nor the mark.
    settings.lock_palette = 1;
    settings.palette_stale = 256;
    EXPECT_EQ(build_palette(), 1);
    EXPECT_EQ(std::memcmp(before, picture_palette, sizeof before), 0);
    EXPECT_EQ(settings.palette_stale, 256) << "still stale for when the lock is lifted";
    settings.lock_palette = 0;
    settings.palette_stale = 0;
    EXPECT_EQ(build_palette(), 1);
    EXPECT_EQ(std::memcmp(before, picture_palette, sizeof before), 0);
}

TEST_F(Palette, AbortLeavesThePaletteStale) {
    settings.palette_stale = 256;
    // Earlier input is dropped so that Esc is the key the build finds.
    host_clear_input();
    input_key(0x011B);  // Esc
    EXPECT_EQ(build_palette(), -1);
    EXPECT_EQ(settings.palette_stale, 256);
}

// ---------------------------------------------------------------------------
// The builder against a literal reading of its steps: the survey with its
// draws, the most frequent bin by a scan of all bins, the claims, the fill
// of black entries.

namespace {

uint16_t bin_of(PackedColour c) { return rgb15(c >> 16 & 255, c >> 8 & 255, c & 255); }

// Counts into a vector of its own, apart from the shared histogram. The caller must set
// pixel.haze_colour_index to 25 first, since the first two loops shade with it, and may use the
// generator state left behind, which is where the build's later draws begin.
std::vector<uint16_t> literal_survey() {
    std::vector<uint16_t> h(colour_bins, 0);
    make_color_resident();
    rng_seed(0);
    const int c = shading.contrast;
    const int floor = c * 256 / (c + 256);
    const ColourEntry* t = colour_table.entry;
    auto add = [&](int weight) {
        uint16_t& bin = h[bin_of(pixel.current_colour)];
        // Counts wrap at 65,536 as 16-bit values, so a very frequent colour can end with a small
        // count. The builder must wrap in the same way to agree.
        bin = static_cast<uint16_t>(bin + weight);
    };
    auto at = [](int d) {
        pixel.cell_distance = d;
        // Haze grows with the square of the distance: 1000 gives 2000.
        pixel.cell_haze_amount = d * d / 500;
    };
    for (int k = 34; k <= 55; ++k)
        for (int d = 30; d < 7000; d += 333) {
            at(d);
            for (int b = floor; b < 256; b += 7) {
                shade_colour(t[k].red, t[k].green, t[k].blue, b);
                add(11);
            }
        }
    for (int y = 0; y <= 248; y += 8)
        for (int x = 0; x <= 248; x += 8) {
            // The two draws are separate statements to fix their order, and both happen for every
            // cell before any shading.
            const int r1 = rng_next();
            const int r2 = rng_next();
            // The product is cut to 16 bits before it is halved: 300 * 300 = 90000 becomes 24464,
            // and the distance is 12232. The result lies in 0..16384.
            at(std::abs(static_cast<int16_t>(r1 * r2) / 2));
            const int k1 = static_cast<uint16_t>(cell(grids.color, y, x)) & 255;
            // The neighbour is eight columns on, at most column 256, which is still inside the 258
            // columns.
            const int k2 = static_cast<uint16_t>(cell(grids.color, y, x + 8)) & 255;
            // Classes 56 to 59 are shaded as 34 to 37 here. The blend with the neighbour below
            // uses k1 unchanged.
            const int k = k1 >= 56 && k1 <= 59 ? k1 - 22 : k1;
            for (int b = floor; b < 256; b += 11) {
                shade_colour(t[k].red, t[k].green, t[k].blue, b);
                add(1);
            }
            for (int b = floor; b < 256; b += 13) {
                shade_colour((t[k1].red + t[k2].red) / 2, (t[k1].green + t[k2].green) / 2,
                             (t[k1].blue + t[k2].blue) / 2, b);
                add(1);
            }
        }
    pixel.haze_colour_index = 25;
    for (int d = 0; d < 32000; d += 1000) {
        at(d);
        shade_colour(t[33].red, t[33].green, t[33].blue, shading.flat_brightness_display);
        add(555);
    }
    pixel.haze_colour_index = 26;
    for (int d = 0; d < 32000; d += 1000) {
        at(d);
        shade_colour(t[32].red, t[32].green, t[32].blue, shading.flat_brightness);
        add(444);
    }
    return h;
}

// The 255 choices and the black fill, before the sort; `h` is the survey.
// The number of black entries filled.
int literal_choice(std::vector<uint16_t> h, uint8_t out[256][3]) {
    // `h` is a copy, so the claims can empty it without touching the caller's survey.
    uint32_t bins = 0, slots = 256;
    for (uint16_t v : h) bins += v != 0;
    auto clear = [&](int r, int g, int b) {
        if (r < 0 || r > 31 || g < 0 || g > 31 || b < 0 || b > 31) return;
        uint16_t& v = h[static_cast<size_t>(r << 10 | g << 5 | b)];
        // The count falls just when a filled bin is emptied, so overlapping neighbourhoods don't
        // take a bin off twice.
        if (v != 0) --bins, v = 0;
    };
    auto claim = [&](int i) {
        const uint32_t f = std::max(1u, static_cast<uint32_t>(std::sqrt(static_cast<double>(h[i]))));
        // Taken before any bin is cleared, so the claimed colour still counts itself. A frequent
        // colour has a larger f and so clears less around it: 3000 bins, count 100 and 200 slots
        // give 15000 / 10 / 200 = 7, the full block.
        const uint32_t level = bins * 5 / f / std::max(1u, slots);
        const int r = i >> 10 & 31, g = i >> 5 & 31, b = i & 31;
        clear(r, g, b);
        if (level == 1) {
            if (r > 0) clear(r - 1, g, b);
            if (g > 0) clear(r, g - 1, b);
            if (b > 0) clear(r, g, b - 1);
        } else if (level == 2) {
            for (int d : {-1, 1}) clear(r + d, g, b), clear(r, g + d, b), clear(r, g, b + d);
        } else if (level >= 3) {
            for (int dr = -1; dr <= 1; ++dr)
                for (int dg = -1; dg <= 1; ++dg)
                    for (int db = -1; db <= 1; ++db) clear(r + dr, g + dg, b + db);
        }
        --slots;
    };
    std::memset(out, 0, 768);
    // Black takes slot 0 before any counting decides, which empties its bin so that the scan below
    // can't choose it for its count.
    claim(0);
    for (int n = 1; n < 256; ++n) {
        int best = 0;
        // Strictly greater, so the lowest bin wins a tie. Once all bins are empty, best stays 0
        // and the entry comes out black, to be filled below.
        for (int i = 1; i < colour_bins; ++i)
            if (h[static_cast<size_t>(i)] > h[static_cast<size_t>(best)]) best = i;
        out[n][0] = static_cast<uint8_t>((best >> 10 & 31) * 2);
        out[n][1] = static_cast<uint8_t>((best >> 5 & 31) * 2);
        out[n][2] = static_cast<uint8_t>((best & 31) * 2);
        claim(best);
    }
    // q walks through the entries from 1 while n looks for black ones. Each black entry becomes a
    // copy of entry q with 0 or 1 added to each channel, drawn in the order red, green, blue.
    // Entries filled earlier can serve as sources in turn.
    int q = 1;
    for (int n = 1; n < 256; ++n) {
        if (out[n][0] | out[n][1] | out[n][2]) continue;
        for (int c = 0; c < 3; ++c) out[n][c] = static_cast<uint8_t>(out[q][c] + (rng_next() & 1));
        ++q;
    }
    return q - 1;
}

}  // namespace

TEST_F(Palette, SurveyAndChoiceFollowTheirStepsLiterally) {
    struct Case { const char* what; bool one_colour; };
    for (const Case& k : {Case{"landscape colours", false}, Case{"one colour for every class", true}}) {
        // The one-colour case overwrites part of the table, so each case starts from the initial
        // one.
        colour_table = initial_colour_table;
        settings.haze = k.one_colour ? 0 : 40;
        if (k.one_colour)  // few distinct colours: black entries are left to fill
            for (int e = 32; e < 64; ++e) colour_table.entry[e] = {0, 90, 120, 60};
        settings.draw_trees = 1;
        prepare_tree_colours();
        make_color_resident();
        // The low byte, which the survey reads, runs over 34..63 and so reaches the classes 56 to
        // 59 that are remapped. The high byte follows another pattern, so reading the wrong byte
        // would change the counts.
        for (int y = 0; y < 258; ++y)
            for (int x = 0; x < 258; ++x)
                cell(grids.color, y, x) =
                    static_cast<int16_t>((34 + (x * 5 + y * 3) % 30) << 8 | (34 + (x / 8 * 7 + y / 8 * 3) % 30));
        grids.swap.color_changed = 1;

        // the survey
        park_mount();
        pixel.haze_colour_index = 25;
        const std::vector<uint16_t> want = literal_survey();
        const RngState after_survey = rng;
        // The literal survey left 26 here, and the first loops of the survey shade with this
        // value, so both must start from 25.
        pixel.haze_colour_index = 25;
        uint16_t* histogram = colour_histogram();
        std::memset(histogram, 0, 65536);
        survey_colours();
        EXPECT_TRUE(std::equal(want.begin(), want.end(), histogram)) << k.what;
        EXPECT_EQ(rng.rng_state, after_survey.rng_state) << k.what;

        // the whole build
        uint8_t chosen[256][3];
        // literal_choice draws from the live generator, and its fill must start exactly where the
        // survey stopped.
        rng = after_survey;
        const int black = literal_choice(want, chosen);
        if (k.one_colour) {
            EXPECT_GT(black, 50) << "entries made by the fill";
        }
        // The literal choice goes through the real sort as well, so a difference below comes from
        // the choice of colours and not from the order.
        std::memcpy(picture_palette, chosen, sizeof chosen);
        sort_palette();
        uint8_t sorted[256][3];
        std::memcpy(sorted, picture_palette, sizeof sorted);

        pixel.haze_colour_index = 25;
        settings.palette_stale = 256;
        ASSERT_EQ(build_palette(), 1);
        EXPECT_EQ(std::memcmp(picture_palette, sorted, sizeof sorted), 0) << k.what;
    }
    // The table is global, so the single colour must not be left for later tests.
    colour_table = initial_colour_table;
}

TEST_F(Palette, SortOrderByTheHueSaturationAndValueOfEachEntry) {
    // the keys as the sort is to form them, from 8-bit channels
    struct Key { bool grey; int h, s, v, sum, r; };
    // Hue is in 256ths of a circle. (10, 20, 30) becomes 40, 80, 120, so blue leads with d = 80,
    // and (40 - 80) * 256 / 80 + 1024 = 896, which over 6 is 149.
    auto key = [](const uint8_t e[3]) {
        const int r = e[0] * 4, g = e[1] * 4, b = e[2] * 4;
        const int v = std::max({r, g, b}), m = std::min({r, g, b});
        const int s = v ? (v - m) * 256 / v : 0;
        int h = 0;
        // Saturation is 0 for greys, whose d would be 0, so this also keeps the division below
        // valid.
        if (s) {
            const int d = v - m;
            h = r == v ? (g - b) * 256 / d : g == v ? (b - r) * 256 / d + 512 : (r - g) * 256 / d + 1024;
            h /= 6;
            // Red leading with more blue than green gives a negative hue, which wraps round: (63,
            // 0, 63) gives -256 / 6 = -42 and so 214.
            if (h < 0) h += 256;
        }
        return Key{r == g && g == b, std::clamp(h, 0, 255), std::clamp(s, 0, 255), std::clamp(v, 0, 255),
                   r + g + b, r};
    };
    // a before b, or equal
    auto in_order = [](const Key& a, const Key& b) {
        if (a.grey != b.grey) return a.grey;
        if (a.grey) return a.r <= b.r;
        // Hue is compared in groups of 8 and saturation in groups of 32, the more saturated first.
        // Colours within one group are ordered by value and then by channel sum.
        if (a.h >> 3 != b.h >> 3) return a.h >> 3 < b.h >> 3;
        if (a.s >> 5 != b.s >> 5) return a.s >> 5 > b.s >> 5;
        if (a.v != b.v) return a.v < b.v;
        return a.sum <= b.sum;
    };
    rng_seed(2024);
    for (int round = 0; round < 4; ++round) {
        std::vector<std::array<uint8_t, 3>> given;
        for (auto& e : picture_palette) {
            for (int c = 0; c < 3; ++c) e[c] = static_cast<uint8_t>((rng_next() + 128) & 63);
            if (round == 1) e[2] = e[1];           // many ties of two channels
            if (round == 2) e[0] = e[1] = e[2];  // greys alone
            if (round == 3) e[1] = e[1] & 3;     // reds toward magenta: negative hues
            given.push_back({e[0], e[1], e[2]});
        }
        sort_palette();
        // Comparing neighbours is enough, since the order is transitive. Equal keys pass in either
        // order, so nothing is asked about how ties are arranged.
        for (int n = 1; n < 256; ++n)
            ASSERT_TRUE(in_order(key(picture_palette[n - 1]), key(picture_palette[n]))) << round << " entry " << n;
        // the same entries, reordered
        std::vector<std::array<uint8_t, 3>> sorted;
        for (auto& e : picture_palette) sorted.push_back({e[0], e[1], e[2]});
        // Both lists are put in the same plain order, so they match just when the sort kept every
        // entry, repeats included, and made no new one.
        std::sort(given.begin(), given.end());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, given) << round;
    }
}
