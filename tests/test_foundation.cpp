// Start-up and its failure paths, the temporary file paths, the swap store,
// the height range, TOPO.TMP, "Spawn DOS" and the ways out.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/map_view.h"
#include "app/program.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "render/view.h"
#include "support/harness.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

// Runs the program's start-up, swap files, height scan and map file against a headless host, and
// judges them by exit codes, captured output, files on disk and global state. The Startup tests go
// through start(), while the SwapStoreTest ones allocate the big buffer and make the three grids
// directly. Grid tests change cells and change marks in the shared grids object, move grids out of
// and back into their slots, and compare memory with the files. Clicks, answers and allocation
// failures have to be set up before the call that meets them, since a call that ends the program
// gives no later chance.
const char* const temp_names[] = {"MOUNT.TMP", "COLOR.TMP", "BRITE.TMP", "ZELTA.TMP", "TOPO.TMP"};

}  // namespace

class Startup : public Headless {
protected:
    // Stops at the first of the five names that exists, so a false result means that none of them
    // is there.
    bool any_temp_file() const {
        for (const char* n : temp_names)
            if (file_exists(path(n))) return true;
        return false;
    }
};

TEST_F(Startup, WithoutMouseExits20BeforeAnyChange) {
    config.mouse_present = false;
    testing::internal::CaptureStdout();
    // start() is expected to end the program here. exit_code_of turns that exit into a value, so
    // the checks below can still run.
    EXPECT_EQ(exit_code_of([&] { start(); }), 20);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Microsoft compatible mouse driver not found!\n");
    EXPECT_FALSE(any_temp_file());
    EXPECT_EQ(host_video().mode, text_mode);  // the screen was not touched
}

TEST_F(Startup, WithoutPanelModeExits20) {
    config.panel_mode_present = false;
    testing::internal::CaptureStdout();
    EXPECT_EQ(exit_code_of([&] { start(); }), 20);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VGA mode 0x12 not found!\n");
    EXPECT_FALSE(any_temp_file());
}

TEST_F(Startup, ReachesTheCommandLoopWithTheSwapFilesInPlace) {
    start();
    EXPECT_EQ(host_video().mode, panel_mode);
    // A grid is 258 rows of 258 cells with 2 bytes each: 258 * 258 * 2 = 133128, with no room for
    // a header.
    for (const char* n : {"MOUNT.TMP", "COLOR.TMP", "BRITE.TMP"}) EXPECT_EQ(file_size(path(n)), 133128) << n;
    // The saved map area has 258 rows (159 to 416) of 264 pixels (64 to 327). At 8 pixels a byte
    // that is 33 bytes a row in each of 4 planes: 258 * 33 * 4 = 34056.
    EXPECT_EQ(file_size(path("TOPO.TMP")), 34056);
    EXPECT_EQ(grids.swap.slot_a, slot_mount);
    EXPECT_NE(render.p0, nullptr);
    EXPECT_EQ(settings.poly_step, 8);
}

TEST_F(Startup, FirstBigBufFailureIsEarlyFatalWithCode10) {
    config.fail_alloc_tag = "big_buf";
    // The click has to be queued before start(), which does not come back to the test until the
    // program has ended.
    input_click(20, 84);  // "Oh no!"
    EXPECT_EQ(exit_code_of([&] { start(); }), 10);
    EXPECT_EQ(host_video().mode, text_mode);
}

TEST_F(Startup, WorkBufferFailureIsFatalAndLeavesNoTemporaryFile) {
    // This allocation fails with the ordinary fatal code 20 and a message that carries its tag,
    // unlike big_buf at start-up, which ends with 10.
    config.fail_alloc_tag = "p1";
    answer_at_once();
    EXPECT_EQ(exit_code_of([&] { start(); }), 20);
    EXPECT_EQ(answers.last_message, "Insufficient memory (p1)!");
    EXPECT_FALSE(any_temp_file());
}

TEST_F(Startup, FatalErrorAndQuitDeleteEveryTemporaryFile) {
    start();
    // Append mode creates a missing file and leaves the content of an existing one. All five
    // names, ZELTA.TMP included, therefore exist before the fatal error has to delete them.
    for (const char* n : temp_names)
        if (std::FILE* f = std::fopen(path(n).c_str(), "ab")) std::fclose(f);
    answer_at_once();
    EXPECT_EQ(exit_code_of([] { fatal_error("Error reading temp file!"); }), 20);
    EXPECT_FALSE(any_temp_file());
    EXPECT_EQ(host_video().mode, text_mode);
}

TEST_F(Startup, WindowCloseEndsLikeQuit) {
    start();
    host_push_input({InputKind::close});
    EXPECT_EQ(exit_code_of([] {
                  // The loop has no end of its own. mouse_state must end the program when it meets
                  // the close event, or this test would hang.
                  for (;;) {
                      int x, y, b;
                      mouse_state(x, y, b);
                  }
              }),
              0);
    EXPECT_FALSE(any_temp_file());
}

TEST(TempPaths, FromTheEnvironment) {
    struct Case {
        std::vector<std::string> env;
        const char* want;
    };
    char cwd[4096];
    host_current_directory(cwd, sizeof cwd);
    // The cases keep plain pointers, so this string has to live as long as the table that uses
    // here.c_str().
    const std::string here = std::string(cwd) + "/MOUNT.TMP";
    // A slash is added unless the value already ends in one or in a colon. An empty value gives
    // the bare name, the first ZTEMPDIR entry wins, and without the variable the current directory
    // is used. ZTEMPDIRX shows that the whole variable name has to match.
    const Case cases[] = {
        {{"ZTEMPDIR=/var/z"}, "/var/z/MOUNT.TMP"},
        {{"ZTEMPDIR=/var/z/"}, "/var/z/MOUNT.TMP"},
        {{"ZTEMPDIR=D:"}, "D:MOUNT.TMP"},
        {{"ZTEMPDIR="}, "MOUNT.TMP"},
        {{"PATH=/bin", "ZTEMPDIR=/first", "ZTEMPDIR=/second"}, "/first/MOUNT.TMP"},
        {{"ZTEMPDIRX=/no"}, here.c_str()},
        {{}, here.c_str()},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh application state, so an earlier path cannot decide the
        // result.
        app = AppState{};
        temp_paths_init(c.env);
        EXPECT_STREQ(temp_paths.mount, c.want);
    }
    app = AppState{};
    temp_paths_init({"ZTEMPDIR=/t"});
    EXPECT_STREQ(temp_paths.picture, "/t/ZELTA.TMP");
    EXPECT_STREQ(temp_paths.topo, "/t/TOPO.TMP");
    // Leaves no trace of "/t" for the tests that run after this one.
    app = AppState{};
}

TEST(NumericText, Rules) {
    // Digits, points and minus signs pass in any order, but at least one character is needed. A
    // true result is therefore no promise that the text is a well-formed number.
    EXPECT_TRUE(is_numeric_text("1.5"));
    EXPECT_TRUE(is_numeric_text("-0.25"));
    EXPECT_TRUE(is_numeric_text("--.."));  // the test looks only at the characters
    EXPECT_FALSE(is_numeric_text(""));
    EXPECT_FALSE(is_numeric_text("1e3"));
    EXPECT_FALSE(is_numeric_text(" 1"));
}

class SwapStoreTest : public Headless {
protected:
    // The buffer comes first because the grids lie inside it. Colour and brite take turns in slot
    // b, so making brite last leaves it resident, as the first test expects.
    void SetUp() override {
        Headless::SetUp();
        ASSERT_TRUE(allocate_big_buf());
        new_mount();
        new_color();
        new_brite();
    }
};

TEST_F(SwapStoreTest, StartsWithMountAndBriteResident) {
    EXPECT_EQ(grids.swap.slot_a, slot_mount);
    EXPECT_EQ(grids.swap.slot_b, slot_brite);
    EXPECT_EQ(grids.mount, reinterpret_cast<int16_t*>(grids.big_buf));
    // The second slot begins one whole grid after the first. The colour pointer is set even while
    // brite is the resident grid, so only slot_b tells whose data lies there.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(grids.color), grids.big_buf + grid_bytes);
}

TEST_F(SwapStoreTest, ColourResidencyWritesBriteOnlyWhenChanged) {
    // With the file gone, any write of brite would show up as a new file.
    std::remove(temp_paths.brite);
    make_color_resident();  // brite unchanged: nothing written
    EXPECT_FALSE(file_exists(temp_paths.brite));
    EXPECT_EQ(grids.swap.slot_b, slot_color);

    new_brite();
    cell(grids.brite, 3, 4) = 1234;
    // Writing through cell() does not set the mark. Code that changes a grid must set it itself,
    // or the change is lost when the slot is given away.
    grids.swap.brite_changed = 1;
    make_color_resident();
    const std::vector<uint8_t> b = read_file(temp_paths.brite);
    ASSERT_EQ(b.size(), grid_bytes);
    // Row 3, column 4 is cell 3 * 258 + 4 = 778, at byte 1556. The value 1234 is 0x04D2, so 0xD2
    // comes first and 0x04 follows.
    const size_t at = (3 * 258 + 4) * 2;
    EXPECT_EQ(b[at] | b[at + 1] << 8, 1234);  // little-endian, no header
    EXPECT_EQ(grids.swap.slot_b, slot_color);
    EXPECT_EQ(grids.swap.color_changed, 0);
}

TEST_F(SwapStoreTest, ParkingKeepsChangesOnlyWhenMarked) {
    cell(grids.mount, 10, 20) = 77;  // not marked changed
    park_mount();
    EXPECT_EQ(grids.swap.slot_a, slot_nothing);
    // The 77 was never marked, so parking did not write it and the zeros of the file come back.
    make_mount_resident();
    EXPECT_EQ(cell(grids.mount, 10, 20), 0);

    cell(grids.mount, 10, 20) = 77;
    grids.swap.mount_changed = 1;
    park_mount();
    // Parking wrote the grid and cleared the mark, so memory and file agree again.
    EXPECT_EQ(grids.swap.mount_changed, 0);
    // Overwriting the memory proves that the 77 read below comes from the file and is not just
    // left over in the buffer.
    cell(grids.mount, 10, 20) = -5;  // scratch use of the parked slot
    make_mount_resident();
    EXPECT_EQ(cell(grids.mount, 10, 20), 77);

    cell(grids.mount, 10, 20) = 99;
    grids.swap.mount_changed = 1;
    // Reloading reads the file even though the mark is set: 99 is dropped and the 77 parked
    // earlier returns.
    reload_mount();  // drops the unsaved change
    EXPECT_EQ(cell(grids.mount, 10, 20), 77);
}

// The generation count tells whether a swap file was written, which the content alone cannot show
// when zeros replace zeros.
TEST_F(SwapStoreTest, AGridMadeNewAgainHasZerosInItsFile) {
    // still only zeros: the file is left alone
    const uint64_t before = swap_files_generation();
    new_mount();
    EXPECT_EQ(swap_files_generation(), before);

    // written since, or gone: made again
    struct Case {
        const char* what;
        void (*spoil)();
    } cases[] = {
        {"written", [] {
             cell(grids.mount, 10, 20) = 77;
             grids.swap.mount_changed = 1;
             park_mount();
         }},
        {"deleted", [] { std::remove(temp_paths.mount); }},
        {"cut short by another writer", [] {
             if (std::FILE* f = std::fopen(temp_paths.mount, "wb")) std::fclose(f);
         }},
    };
    // The cases run in order on the same store. Each one starts from the zero file that new_mount
    // made in the case before.
    for (const Case& c : cases) {
        c.spoil();
        new_mount();
        const std::vector<uint8_t> bytes = read_file(temp_paths.mount);
        EXPECT_EQ(bytes, std::vector<uint8_t>(grid_bytes, 0)) << c.what;
        cell(grids.mount, 10, 20) = -5;  // scratch use of the parked slot
        // The -5 is not marked as changed, so parking discards it and the zero read back must come
        // from the file.
        park_mount();
        make_mount_resident();
        EXPECT_EQ(cell(grids.mount, 10, 20), 0) << c.what;
    }
}

TEST_F(SwapStoreTest, MissingSwapFileIsFatal) {
    // Parking empties slot a, so the next make_mount_resident has to go to the file.
    park_mount();
    std::remove(temp_paths.mount);
    answer_at_once();
    EXPECT_EQ(exit_code_of([] { make_mount_resident(); }), 20);
    EXPECT_EQ(answers.last_message, "Error opening temp file!");
}

TEST_F(SwapStoreTest, ShortSwapFileIsFatal) {
    park_mount();
    if (std::FILE* f = std::fopen(temp_paths.mount, "wb")) {
        // Five bytes are enough for the file to open but not to fill a grid, which gives the
        // reading message instead of the opening one.
        std::fputs("short", f);
        std::fclose(f);
    }
    answer_at_once();
    EXPECT_EQ(exit_code_of([] { make_mount_resident(); }), 20);
    EXPECT_EQ(answers.last_message, "Error reading temp file!");
}

TEST_F(SwapStoreTest, HeightRange) {
    // With no height other than 0, lowest has nothing to take and ends equal to highest. The place
    // is the first cell, as 0 already beats the start value of highest.
    scan_height_range();  // all zero
    EXPECT_EQ(grids.range.lowest, 0);
    EXPECT_EQ(grids.range.highest, 0);
    EXPECT_EQ(grids.range.highest_column, 0);
    EXPECT_EQ(grids.range.highest_row, 0);

    for (int i = 0; i <= 256; ++i) {
        cell(grids.mount, 255, i) = 500;  // rows and columns 255.. are not looked at
        cell(grids.mount, i, 256) = -500;
    }
    scan_height_range();
    EXPECT_EQ(grids.range.lowest, 0);
    EXPECT_EQ(grids.range.highest, 0);

    // cell() takes the row first: this is row 7, column 9, and is reached before row 100.
    cell(grids.mount, 7, 9) = 300;
    cell(grids.mount, 100, 3) = 300;  // the first cell with the maximum wins
    cell(grids.mount, 50, 50) = -20;
    cell(grids.mount, 60, 50) = 5;
    scan_height_range();
    EXPECT_EQ(grids.range.lowest, -20);
    EXPECT_EQ(grids.range.highest, 300);
    EXPECT_EQ(grids.range.highest_column, 9);
    EXPECT_EQ(grids.range.highest_row, 7);

    std::fill(grids.mount, grids.mount + grid_cells, int16_t{0});
    cell(grids.mount, 1, 1) = 40;  // lowest ignores 0: the one non-zero height
    scan_height_range();
    EXPECT_EQ(grids.range.lowest, 40);
    EXPECT_EQ(grids.range.highest, 40);
}

// The scan against the plain one, cell by cell in row order, on grids at
// the limits of 16 bits: a highest at or under the start value of -30000
// (the place is not moved), heights over the start value 30000 of lowest,
// ties in one row and over rows.
TEST_F(SwapStoreTest, HeightRangeAtTheLimitsIsThePlainScans) {
    auto plain = [] {
        HeightRange r;
        // A place that the scan never moves keeps -1, which tells "not found" apart from column 0,
        // row 0.
        r.highest_column = r.highest_row = -1;  // as the scan found it
        r.lowest = 30000;
        r.highest = -30000;
        for (int y = 0; y <= 254; ++y)
            for (int x = 0; x <= 254; ++x) {
                const int32_t h = cell(grids.mount, y, x);
                if (h < r.lowest && h != 0) r.lowest = h;
                if (h > r.highest) {
                    r.highest = h;
                    r.highest_column = x;
                    r.highest_row = y;
                }
            }
        // On a grid of zeros lowest would still hold its start value 30000 above a highest of 0,
        // so it is brought down to it.
        if (r.lowest > r.highest) r.lowest = r.highest;
        return r;
    };
    uint32_t seed = 99;
    // The fixed seed gives the same grids on every run, and unsigned arithmetic makes the overflow
    // a defined wrap. The index below uses the upper bits, as the low bits of such a generator
    // repeat quickly.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    const std::vector<std::vector<int16_t>> values = {
        {-32768}, {-30000}, {-32768, -30001, 0}, {30000, 32767}, {32767, 30001, 0},
        {-32768, 32767, 0}, {5, 5, 5, -5}, {0, 1},
    };
    for (size_t k = 0; k < values.size(); ++k) {
        for (int i = 0; i < grid_cells; ++i)
            grids.mount[i] = values[k][(next() >> 16) % values[k].size()];
        // The real scan must start from the same -1 as the plain one, or an unmoved place would
        // compare unequal.
        grids.range.highest_column = grids.range.highest_row = -1;
        const HeightRange want = plain();
        scan_height_range();
        EXPECT_EQ(grids.range.lowest, want.lowest) << k;
        EXPECT_EQ(grids.range.highest, want.highest) << k;
        EXPECT_EQ(grids.range.highest_column, want.highest_column) << k;
        EXPECT_EQ(grids.range.highest_row, want.highest_row) << k;
    }
}

TEST_F(SwapStoreTest, MapFileRestoresThePixelsExactly) {
    set_panel_mode();
    // a pattern over the whole saved area: rows 159..416, bytes of x 64..327
    uint32_t seed = 12345;
    // The pattern reaches beyond the saved area on all four sides, so a restore that writes too
    // far is noticed as well.
    for (int y = 150; y < 430; ++y)
        for (int x = 56; x < 340; ++x) {
            seed = seed * 1103515245u + 12345u;
            plot_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int>(seed >> 28));
        }
    std::vector<int> before;
    for (int y = 150; y < 430; ++y)
        for (int x = 56; x < 340; ++x) before.push_back(read_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)));
    save_map();
    EXPECT_EQ(file_size(temp_paths.topo), 34056);
    // Covers the saved area and a margin around it, at least 4 pixels wide, which the restore must
    // leave in colour 3.
    fill_box(60, 155, 335, 420, 3);
    restore_map();
    size_t i = 0;
    for (int y = 150; y < 430; ++y)
        for (int x = 56; x < 340; ++x, ++i) {
            const bool saved = y >= 159 && y <= 416 && x >= 64 && x <= 327;
            // Three zones are expected: (64, 159) has its pattern back, (62, 200) keeps the fill
            // colour 3, and (57, 200) was never painted over.
            const int want = saved ? before[i] : ((y >= 155 && y <= 420 && x >= 60 && x <= 335) ? 3 : before[i]);
            ASSERT_EQ(read_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), want) << x << "," << y;
        }
}

// A blank screen's map file is not written again while it stays what was
// written; once the screen is drawn on or the file has gone it is.
TEST_F(SwapStoreTest, ABlankMapFileServesOnlyWhileScreenAndFileAreAsWritten) {
    set_panel_mode();
    save_map();
    EXPECT_EQ(read_file(temp_paths.topo), std::vector<uint8_t>(34056, 0));
    plot_pixel(100, 300, 9);
    save_map();
    // Clears exactly the saved area. If the second save had kept the old blank file, the pixel
    // would come back as 0 instead of 9.
    fill_box(64, 159, 327, 416, 0);
    restore_map();
    EXPECT_EQ(read_pixel(100, 300), 9);

    set_panel_mode();
    save_map();
    // The screen is still blank, so the missing file is the one reason left for the next save to
    // write.
    std::remove(temp_paths.topo);
    save_map();
    EXPECT_EQ(read_file(temp_paths.topo), std::vector<uint8_t>(34056, 0));
    plot_pixel(100, 300, 9);
    restore_map();  // the blank map over the pixel
    EXPECT_EQ(read_pixel(100, 300), 0);

    std::remove(temp_paths.topo);
    // Saving makes a missing file again, but restoring has nothing to read and ends the program.
    answer_at_once();
    EXPECT_EQ(exit_code_of([] { restore_map(); }), 20);
    EXPECT_EQ(answers.last_message, "Unable to open topo temp file!");
}

TEST_F(Startup, SpawnShellParksTheGridsAndKeepsTheLandscape) {
    start();
    make_mount_resident();
    cell(grids.mount, 128, 128) = 4321;
    grids.swap.mount_changed = 1;
    // /bin/true returns at once, so the shell call comes back without any input.
    app.environment.push_back("COMSPEC=/bin/true");
    testing::internal::CaptureStdout();
    dos_shell();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Spawning /bin/true.  Type \"EXIT\" to return to Zeltamar.\n");
    EXPECT_EQ(host_video().mode, panel_mode);  // the panel is drawn again
    // The landscape is not read back by the shell call itself. It stays in its file until
    // something asks for it.
    EXPECT_EQ(grids.swap.slot_a, slot_nothing);
    make_mount_resident();
    EXPECT_EQ(cell(grids.mount, 128, 128), 4321);
}

TEST_F(Startup, BigBufFailureAfterTheShellIsFatal20) {
    start();
    app.environment.push_back("COMSPEC=/bin/true");
    config.fail_alloc_tag = "big_buf";
    // The failure is armed only after start(). Set any earlier, it would end start-up with code
    // 10.
    host_reconfigure(config);  // the next allocation of big_buf fails
    answer_at_once();
    testing::internal::CaptureStdout();
    EXPECT_EQ(exit_code_of([] { dos_shell(); }), 20);
    // Ends the capture and drops the text, which this test does not check.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(answers.last_message, "Insufficient memory (big_buf)!");
}
