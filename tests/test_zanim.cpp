// The ZANIM animation file: header, one palette, frames appended.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "image/picture.h"
#include "image/zanim.h"
#include "support/harness.h"

namespace {

// Reads four bytes, lowest first: 00 FA 00 00 gives 64000. The top byte is widened before the
// shift because a byte promotes to signed int, where 0x80 or more moved up 24 bits would reach the
// sign bit. The caller must ensure that at + 3 lies inside b.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

class Zanim : public Headless {
protected:
    // The base set-up has to run first. A failed assertion here is fatal, so the test body is
    // skipped rather than run without a picture mode.
    void SetUp() override {
        Headless::SetUp();
        ASSERT_EQ(select_driver(0), 1);
        ASSERT_EQ(set_picture_mode(), 1);
    }
    // Both palette and pixels depend on k, so a frame or palette stored in the wrong place shows
    // up: palette byte 0 is 0 for frame 0 and 11 for frame 1, and row 199 of frame 3 holds 202.
    // The mask keeps palette bytes within 0..63.
    void draw_frame(int k) {
        uint8_t palette[768];
        for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i + 11 * k) & 63);
        picture_set_palette(palette, 0, 256);
        for (int y = 0; y < 200; ++y) picture_fill_row(0, 320, y, static_cast<uint8_t>(y + k));
    }
};

TEST_F(Zanim, FramesAreAppendedAfterOneHeaderAndPalette) {
    const std::string p = path("MOVIE.ZAN");
    // Three bytes are enough to tell the old file from any movie by size alone.
    write_file(p, {'o', 'l', 'd'});
    ZanimWriter w;
    ASSERT_EQ(zanim_begin(w, p.c_str()), 1);
    draw_frame(0);
    uint8_t first_palette[768];
    picture_get_palette(first_palette, 0, 256);
    for (int k = 0; k <= 3; ++k) {
        draw_frame(k);
        ASSERT_EQ(zanim_append_frame(w), 1);
        EXPECT_EQ(w.frames, k + 1);
        EXPECT_EQ(file_size(p), 3);  // the old file until the run ends
    }
    EXPECT_EQ(zanim_finish(w, true), 4);
    EXPECT_EQ(directory_names(dir), (std::vector<std::string>{"MOVIE.ZAN", "ZELTA.LCK"}));
    const std::vector<uint8_t> b = read_file(p);
    // 256 header bytes and 768 palette bytes make 1024; four frames of 320 * 200 bytes follow,
    // 257024 in all.
    ASSERT_EQ(b.size(), 1024u + 4 * 64000u);
    EXPECT_EQ(std::memcmp(b.data(), "ZANIMPC\0", 8), 0);
    const uint32_t want[] = {64000, 1024, 64000, 256, 320, 200, 1, 19, 0};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(get32(b, 8 + 4 * i), want[i]) << i;
    // The nine numbers end at 8 + 4 * 9 = 44; the rest of the header must be zero.
    for (size_t i = 44; i < 256; ++i) EXPECT_EQ(b[i], 0) << i;
    // the palette of the first frame only
    EXPECT_EQ(std::memcmp(b.data() + 256, first_palette, 768), 0);
    // frame k: row y holds y + k
    for (int k = 0; k <= 3; ++k)
        for (int y : {0, 1, 100, 199}) {
            // For frame 3, row 199 this is 256704, and 319 further on is 257023, the file's last
            // byte.
            const size_t at = 1024 + 64000 * static_cast<size_t>(k) + 320 * static_cast<size_t>(y);
            EXPECT_EQ(b[at], static_cast<uint8_t>(y + k)) << k << "," << y;
            EXPECT_EQ(b[at + 319], static_cast<uint8_t>(y + k)) << k << "," << y;
        }
}

TEST_F(Zanim, PathsThatTakeNoFile) {
    const std::string missing = path("no/dir/MOVIE.ZAN"), sub = path("SUB.ZAN");
    ASSERT_TRUE(host_make_directory(sub.c_str()));
    for (const std::string& p : {missing, sub, std::string("/dev/null")}) {
        ZanimWriter w;
        EXPECT_EQ(zanim_begin(w, p.c_str()), -2) << p;
        // A failed begin leaves the writer usable: append repeats the error and finish reports
        // that nothing was kept.
        EXPECT_EQ(zanim_append_frame(w), -2) << p;
        EXPECT_EQ(zanim_finish(w, false), -1) << p;
    }
    EXPECT_FALSE(file_exists(missing));
    EXPECT_TRUE(host_directory_exists(sub.c_str()));
    EXPECT_EQ(directory_names(dir), (std::vector<std::string>{"SUB.ZAN", "ZELTA.LCK"}));
}

// A run cut short: the old file stays; where there was none, the whole
// frames are kept, also when the disk filled in the middle of one.
TEST_F(Zanim, ACutRunKeepsWholeFramesOrTheOldFile) {
    struct Case {
        const char* what;
        bool old_file;
        int frames;       // frames the run tries to append
        uint64_t limit;   // file size the disk allows (0: no limit)
        int appended;     // frames appended before one failed
        int kept;         // zanim_finish(false)
    };
    // Two frames end at byte 129024 and the third would end at 193024, so a limit of 161024 cuts
    // the third in half.
    const uint64_t two_and_a_half = 1024 + 5 * 32000;
    const Case cases[] = {
        {"stopped, no old file", false, 3, 0, 3, 3},
        {"stopped, an old file", true, 3, 0, 3, -1},
        {"disk full, no old file", false, 3, two_and_a_half, 2, 2},
        {"disk full, an old file", true, 3, two_and_a_half, 2, -1},
        {"disk full at the header", false, 1, 500, 0, -1},
    };
    const std::string p = path("CUT.ZAN");
    for (const Case& c : cases) {
        // All cases share one path, and a movie kept by the previous case would otherwise count as
        // an old file.
        std::remove(p.c_str());
        const std::vector<uint8_t> old(70000, 'x');
        if (c.old_file) write_file(p, old);
        ZanimWriter w;
        ASSERT_EQ(zanim_begin(w, p.c_str()), 1) << c.what;
        int appended = 0;
        {
            // The limit exists only inside this block: begin has already succeeded, and finish
            // runs after the object is destroyed.
            std::unique_ptr<FileSizeLimit> limit;
            if (c.limit) limit = std::make_unique<FileSizeLimit>(c.limit);
            for (int k = 0; k < c.frames; ++k) {
                draw_frame(k);
                if (zanim_append_frame(w) != 1) break;
                ++appended;
            }
        }
        EXPECT_EQ(appended, c.appended) << c.what;
        EXPECT_EQ(zanim_finish(w, false), c.kept) << c.what;
        if (c.old_file)
            EXPECT_EQ(read_file(p), old) << c.what;
        else if (c.kept > 0)
            EXPECT_EQ(file_size(p), 1024 + 64000 * c.kept) << c.what;
        else
            EXPECT_FALSE(file_exists(p)) << c.what;
        // A leftover working file would raise this count.
        EXPECT_EQ(directory_names(dir).size(), c.old_file || c.kept > 0 ? 2u : 1u) << c.what;  // and ZELTA.LCK
    }
}
