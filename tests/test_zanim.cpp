// The ZANIM animation file: header, one palette, frames appended.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "image/picture.h"
#include "image/zanim.h"
#include "support/harness.h"

namespace {

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

class Zanim : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        ASSERT_EQ(select_driver(0), 1);
        ASSERT_EQ(set_picture_mode(), 1);
    }
    void draw_frame(int k) {
        uint8_t palette[768];
        for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i + 11 * k) & 63);
        picture_set_palette(palette, 0, 256);
        for (int y = 0; y < 200; ++y) picture_fill_row(0, 320, y, static_cast<uint8_t>(y + k));
    }
};

TEST_F(Zanim, FramesAreAppendedAfterOneHeaderAndPalette) {
    const std::string p = path("MOVIE.ZAN");
    draw_frame(0);
    uint8_t first_palette[768];
    picture_get_palette(first_palette, 0, 256);
    ASSERT_EQ(append_zanim_frame(p.c_str()), 1);
    EXPECT_EQ(file_size(p), 65024);
    for (int k = 1; k <= 3; ++k) {
        draw_frame(k);
        ASSERT_EQ(append_zanim_frame(p.c_str()), 1);
        EXPECT_EQ(file_size(p), 65024 + 64000 * k);
    }
    const std::vector<uint8_t> b = read_file(p);
    EXPECT_EQ(std::memcmp(b.data(), "ZANIMPC\0", 8), 0);
    const uint32_t want[] = {64000, 1024, 64000, 256, 320, 200, 1, 19, 0};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(get32(b, 8 + 4 * i), want[i]) << i;
    for (size_t i = 44; i < 256; ++i) EXPECT_EQ(b[i], 0) << i;
    // the palette of the first frame only
    EXPECT_EQ(std::memcmp(b.data() + 256, first_palette, 768), 0);
    // frame k: row y holds y + k
    for (int k = 0; k <= 3; ++k)
        for (int y : {0, 1, 100, 199}) {
            const size_t at = 1024 + 64000 * static_cast<size_t>(k) + 320 * static_cast<size_t>(y);
            EXPECT_EQ(b[at], static_cast<uint8_t>(y + k)) << k << "," << y;
            EXPECT_EQ(b[at + 319], static_cast<uint8_t>(y + k)) << k << "," << y;
        }
}

TEST_F(Zanim, FileThatCannotBeMadeGivesMinusTwo) {
    const std::string p = path("no/dir/MOVIE.ZAN");
    EXPECT_EQ(append_zanim_frame(p.c_str()), -2);
    EXPECT_FALSE(file_exists(p));
}

TEST_F(Zanim, PathThatIsADirectoryIsNotReplaced) {
    const std::string p = path("SUB.ZAN");
    ASSERT_TRUE(host_make_directory(p.c_str()));
    EXPECT_EQ(append_zanim_frame(p.c_str()), -2);
    EXPECT_TRUE(host_directory_exists(p.c_str()));
}
