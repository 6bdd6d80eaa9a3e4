// Reference pictures: whole renders through the program's own commands,
// compared pixel for pixel and palette entry for palette entry with pictures
// recorded once and looked at by a person.
//
// To record them again on purpose: ZELTAMAR_RECORD=1 zeltamar_tests
// --gtest_filter='ReferenceRenders*'. A mismatch writes the picture it got as
// <name>.actual.pcx beside the build's test binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/program.h"
#include "core/paths.h"
#include "core/settings.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "support/harness.h"
#include "ui/dialog.h"

namespace {

// One row of the test table. Apart from the name and number, its values are copied into the
// settings before the landscape is generated.
struct Scene {
    const char* name;
    int32_t number;
    int32_t island;
    int32_t poly_step;
    int32_t texture;
    int32_t trees;  // 0 none, 1 pine, 2 oak
    int32_t gshade, blend;
    int32_t pixel_dither;
};

// The name serves twice, as the stem of the recorded file and as the ending of the test's name, so
// it must be unique and hold only letters, digits and underscores.
const Scene scenes[] = {
    // name               number island poly texture trees gshade blend dither
    {"mountain_poly8", 12345, 0, 8, 0, 0, 0, 0, 0},
    {"mountain_poly1", 12345, 0, 1, 0, 0, 0, 0, 0},
    {"island_poly2", 2024, 1, 2, 0, 0, 0, 0, 0},
    {"island_texture_h", 2024, 1, 1, 7, 0, 0, 0, 0},
    {"mountain_texture_l", 99, 0, 2, 5, 0, 0, 0, 0},
    {"pines", 31, 0, 1, 0, 1, 0, 0, 0},
    {"oaks", 31, 0, 2, 0, 2, 0, 0, 0},
    {"gshade_blend", 12345, 0, 2, 0, 0, 1, 1, 0},
    {"dithered", 555, 1, 4, 0, 0, 0, 0, 24},
};

std::string fixture(const char* name) {
    return std::string(ZELTAMAR_FIXTURES) + "/renders/" + name + ".pcx";
}

// A plain reader of the program's own 256-colour PCX files.
bool read_fixture(const std::string& path, std::vector<uint8_t>& pixels, std::vector<uint8_t>& palette) {
    std::ifstream f(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(f)), {});
    // The smallest file is a 128-byte header plus a 769-byte tail: the marker byte 12, then 256
    // red, green, blue triples. A missing file reads as an empty string and is turned down here
    // too.
    if (b.size() < 128 + 769 || static_cast<uint8_t>(b[b.size() - 769]) != 12) return false;
    // The header holds the last column, not the width, low byte first: bytes 63 and 1 give 63 +
    // 256 = 319, hence 320 pixels.
    const int w = (static_cast<uint8_t>(b[8]) | static_cast<uint8_t>(b[9]) << 8) + 1;
    const int h = (static_cast<uint8_t>(b[10]) | static_cast<uint8_t>(b[11]) << 8) + 1;
    pixels.clear();
    size_t at = 128;
    while (pixels.size() < static_cast<size_t>(w) * h && at < b.size() - 769) {
        const uint8_t c = static_cast<uint8_t>(b[at++]);
        // A byte from 192 up is a run length and the next byte its colour: 197, 7 gives five
        // pixels of 7. Smaller bytes are single pixels.
        if (c >= 192) {
            const uint8_t v = static_cast<uint8_t>(b[at++]);
            pixels.insert(pixels.end(), c - 192, v);
        } else {
            pixels.push_back(c);
        }
    }
    palette.assign(b.end() - 768, b.end());
    // Data that ends early leaves too few pixels, and a last run that overshoots leaves too many;
    // both fail.
    return pixels.size() == static_cast<size_t>(w) * h;
}

}  // namespace

// Headless already brings the gtest fixture base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class ReferenceRenders : public Headless, public testing::WithParamInterface<Scene> {};

TEST_P(ReferenceRenders, MatchTheRecordedPicture) {
    const Scene& s = GetParam();
    start();
    answer_at_once();
    settings.island = s.island;
    settings.poly_step = s.poly_step;
    settings.texture[0] = settings.texture[1] = s.texture;
    settings.draw_trees = s.trees != 0;
    // Scenes without trees still get type 1, so the setting never holds 0.
    settings.tree_type = s.trees ? s.trees : 1;
    settings.gshade = s.gshade;
    settings.blend = s.blend;
    settings.pixel_dither = s.pixel_dither;
    // Type 1 is the ordered dither, which does not depend on the random generator's position and
    // so repeats exactly.
    settings.pixel_dither_type = 1;
    command_generate(s.number);
    ASSERT_EQ(render_picture(false), 1);
    ASSERT_EQ(show_picture_file(temp_paths.picture), 1);

    const std::string expected = fixture(s.name);
    // Only the variable's presence counts, whatever its value. Skipping keeps a recording run from
    // being reported as a passed comparison.
    if (std::getenv("ZELTAMAR_RECORD")) {
        ASSERT_EQ(write_pcx(expected.c_str()).code, 1);
        GTEST_SKIP() << "recorded " << expected;
    }
    std::vector<uint8_t> want, want_palette;
    ASSERT_TRUE(read_fixture(expected, want, want_palette)) << "no reference picture " << expected;
    uint8_t got_palette[768];
    picture_get_palette(got_palette, 0, 256);
    std::vector<uint8_t> got(320 * 200);
    for (int y = 0; y < 200; ++y) picture_read_row(0, 320, y, &got[y * 320]);
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
    bool palette_same = true;
    // The picture's palette has 6-bit levels and the file 8-bit ones, so 63 must match 252.
    for (int i = 0; i < 768; ++i) palette_same &= (got_palette[i] << 2) == want_palette[i];
    if (differ || !palette_same) {
        const std::string actual = std::string(s.name) + ".actual.pcx";
        write_pcx(actual.c_str());
        ADD_FAILURE() << s.name << ": " << differ << " pixels differ" << (palette_same ? "" : ", palette differs")
                      << "; got " << actual;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ReferenceRenders, testing::ValuesIn(scenes),
                         [](const testing::TestParamInfo<Scene>& p) { return std::string(p.param.name); });
