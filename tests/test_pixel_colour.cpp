// Pixel colour: darkening by brightness, haze by distance, exposure, and the
// distance and haze amount of a point.
#include <gtest/gtest.h>

#include <vector>

#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "image/pixel_colour.h"
#include "image/state.h"
#include "support/harness.h"

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb rgb(PackedColour c) { return Rgb{(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}; }
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

void set_exposure(int e) { colour_table.entry[class_exposure].red = static_cast<uint8_t>(e); }

}  // namespace

class PixelColour : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        set_exposure(128);
        pixel.cell_haze_amount = 0;
    }
};

TEST_F(PixelColour, DarkeningByBrightness) {
    struct Case { int r, g, b, brightness; Rgb want; };
    const Case cases[] = {
        {100, 150, 50, 255, {100, 150, 50}},  // fully lit: unchanged
        {100, 150, 50, 0, {0, 0, 0}},         // k = (255 * 214) >> 8 = 213
        {100, 150, 50, 128, {0, 44, 0}},      // k = (127 * 214) >> 8 = 106
        {250, 250, 250, 200, {195, 195, 195}},  // m limited to 256: k = 55
        {0, 0, 0, 255, {0, 0, 0}},
        // only the low 8 bits of each argument count
        {256 + 100, 512 + 150, -206, 255 + 256, {100, 150, 50}},
    };
    for (const Case& k : cases) {
        shade_colour(k.r, k.g, k.b, k.brightness);
        EXPECT_EQ(rgb(pixel.current_colour), k.want) << k.r << " " << k.g << " " << k.b << " " << k.brightness;
    }
}

// The haze's weighted mean, (c * 256 + w * haze colour) / (w + 256), at
// every small weight, then through and past the weights where its quotient is
// formed without a division, the last of them and the first after it included.
TEST_F(PixelColour, HazeMeanIsTheDivisionAtEveryWeight) {
    settings.haze = 256;  // w = amount >> 8
    pixel.haze_colour_index = 25;
    ColourEntry& haze = colour_table.entry[25];
    const int colours[][3] = {{0, 255, 137}, {255, 0, 1}, {254, 253, 128}};
    const int inputs[][3] = {{0, 255, 1}, {255, 254, 0}, {17, 128, 200}};
    std::vector<int> weights;
    for (int w = 0; w <= 40000; w += w < 600 ? 1 : 97) weights.push_back(w);
    weights.insert(weights.end(), {32766, 32767, 32768, 32769});
    for (int w : weights) {
        pixel.cell_haze_amount = w << 8;
        for (const auto& hc : colours) {
            haze.red = static_cast<uint8_t>(hc[0]), haze.green = static_cast<uint8_t>(hc[1]),
            haze.blue = static_cast<uint8_t>(hc[2]);
            for (const auto& in : inputs) {
                shade_colour(in[0], in[1], in[2], 255);  // fully lit, exposure 128: the mean alone
                const Rgb want{(in[0] * 256 + w * hc[0]) / (w + 256), (in[1] * 256 + w * hc[1]) / (w + 256),
                               (in[2] * 256 + w * hc[2]) / (w + 256)};
                ASSERT_EQ(rgb(pixel.current_colour), want) << "w " << w;
            }
        }
    }
}

TEST_F(PixelColour, Exposure) {
    struct Case { int exposure; int r, g, b; Rgb want; };
    const Case cases[] = {
        {160, 100, 150, 50, {137, 187, 87}},    // + (150 * 32) >> 7 = 37
        {128, 100, 150, 50, {100, 150, 50}},
        {0, 100, 150, 50, {0, 0, 0}},           // - 150
        {0, 90, 90, 90, {0, 0, 0}},             // a grey turns black
        {255, 200, 100, 0, {255, 255, 198}},    // + (200 * 127) >> 7 = 198, limited
        {100, 1, 1, 1, {0, 0, 0}},              // (1 * -28) >> 7 = -1
    };
    for (const Case& k : cases) {
        set_exposure(k.exposure);
        shade_colour(k.r, k.g, k.b, 255);
        EXPECT_EQ(rgb(pixel.current_colour), k.want) << k.exposure;
    }
}

TEST_F(PixelColour, HazeAmountGrowsWithTheSquareOfTheDistance) {
    settings.haze = 1;
    grids.range.lowest = 0;
    settings.camera = Point3{7000, 0, 0};
    cell_haze(0, 0, 0);
    EXPECT_EQ(pixel.cell_distance, 7000);
    EXPECT_EQ(pixel.cell_haze_amount, 196000);  // 7000^2 * 10 / 2500

    // w = (765 * 1) >> 8 = 2: a weight of 2 / 258 toward the haze colour
    colour_table.entry[class_haze] = ColourEntry{0, 255, 255, 255};
    pixel.haze_colour_index = 26;
    shade_colour(100, 150, 50, 255);
    EXPECT_EQ(rgb(pixel.current_colour), (Rgb{101, 150, 51}));
    // entry 25 while the sky is drawn
    colour_table.entry[class_sky_haze] = ColourEntry{0, 0, 0, 0};
    pixel.haze_colour_index = 25;
    shade_colour(100, 150, 50, 255);
    EXPECT_EQ(rgb(pixel.current_colour), (Rgb{99, 148, 49}));
}

TEST_F(PixelColour, HazeDependsOnHeightAndSteepness) {
    settings.haze = 100;
    grids.range.lowest = 100;
    // the sight line's midpoint 1,000 or more above the lowest point: f = 0.2
    settings.camera = Point3{3000, 0, 2100};
    cell_haze(0, 0, 70);  // Z = 2100: dz = 0, alt = 2000
    EXPECT_EQ(pixel.cell_distance, 3000);
    EXPECT_EQ(pixel.cell_haze_amount, 7200);  // 0.2 * 3000^2 * 10 / 2500
    // a steep sight line: the height difference joins the divisor
    settings.camera = Point3{0, 0, 3100};
    cell_haze(0, 0, 3);  // Z = 90, alt = (3100 + 90) / 2 - 100 = 1495
    EXPECT_EQ(pixel.cell_distance, 3010);
    EXPECT_EQ(pixel.cell_haze_amount, 3288);  // 0.2 * 3010^2 * 10 / (3010 + 2500)
    // a midpoint below the lowest point counts as 0: f = 1
    grids.range.lowest = 5000;
    settings.camera = Point3{3000, 0, 2100};
    cell_haze(0, 0, 70);
    EXPECT_EQ(pixel.cell_haze_amount, 36000);
}

// Only a' is a single-precision value: f and the amount are formed in
// double, so values just below a whole number stay below it.
TEST_F(PixelColour, HazeAmountHasNoSinglePrecisionSteps) {
    settings.haze = 256;
    struct Case { int32_t camera_x, alt; int32_t amount; };
    const Case cases[] = {
        {7312, 38, 207359},   // 1.1696 * 7312^2 / 250 = 207,359.990...
        {8891, 408, 212991},  // 0.8736 * 8891^2 / 250 = 212,991.999...
        {16063, 149, 909055},
    };
    for (const Case& k : cases) {
        grids.range.lowest = 300 - k.alt;
        settings.camera = Point3{k.camera_x, 0, 300};
        cell_haze(0, 0, 10);  // Z = 300: dz = 0, alt = 300 - lowest
        EXPECT_EQ(pixel.cell_distance, k.camera_x);
        EXPECT_EQ(pixel.cell_haze_amount, k.amount) << k.camera_x;
    }
}

TEST_F(PixelColour, HazeOffGivesNoAmountWhateverTheDistance) {
    settings.haze = 0;
    settings.camera = Point3{0, 0, 0};
    pixel.cell_haze_amount = 1234;
    cell_haze(2000, 0, 0);
    EXPECT_EQ(pixel.cell_haze_amount, 0);
    EXPECT_EQ(pixel.cell_distance, 32000);
}

TEST_F(PixelColour, FarOffsetsUseTheFloatingRootAndStopAt32000) {
    settings.haze = 1;
    settings.camera = Point3{0, 0, 0};
    struct Case { int32_t a, b, c; int32_t want; };
    const Case cases[] = {
        {1066, 0, 0, 31980},   // offsets below 32,000: the integer root
        {1067, 0, 0, 32000},   // 32,010: the floating root, limited
        {0, -2000, 0, 32000},
        {0, 0, 2000000, 32000},
        {100000000, 100000000, 100000000, 32000},  // products wrap in 32 bits, the root still stops
    };
    for (const Case& k : cases) {
        cell_haze(k.a, k.b, k.c);
        EXPECT_EQ(pixel.cell_distance, k.want) << k.a << " " << k.b << " " << k.c;
        EXPECT_GE(pixel.cell_haze_amount, 0);
        EXPECT_LE(pixel.cell_haze_amount, 1000000);
    }
    cell_haze(1067, 0, 0);
    EXPECT_EQ(pixel.cell_haze_amount, 1000000);  // 32000^2 * 10 / 2500 limited
    // Offsets each below 32,000 keep the integer root, which may pass 32,000.
    cell_haze(900, 900, 0);
    EXPECT_EQ(pixel.cell_distance, 38184);
}

TEST_F(PixelColour, PackRgb) {
    pack_rgb(1, 2, 3);
    EXPECT_EQ(pixel.current_colour, 66051);
    pack_rgb(255, 0, 255);
    EXPECT_EQ(pixel.current_colour, 0xFF00FF);
}
