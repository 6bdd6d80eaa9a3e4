// The platform stand-in on its own: the BIOS clock, the keyboard buffer, the
// key codes the window's key events become, the mouse driver's counters, the
// colour mapping of mode 0x12, the VESA emulation and the directory services.
#include <gtest/gtest.h>

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "host/backend.h"
#include "host/host.h"
#include "support/harness.h"
#include "ui/screen.h"

using Host = Headless;

// ---------------------------------------------------------------------------
// Clock

TEST_F(Host, TheTickCountReturnsToZeroAtMidnight) {
    host_set_clock(host_ticks_per_day - 2);
    EXPECT_EQ(host_clock_ticks(), host_ticks_per_day - 2);
    EXPECT_EQ(host_clock_ticks(), host_ticks_per_day - 1);
    EXPECT_EQ(host_clock_ticks(), 0u);
    EXPECT_EQ(host_clock_ticks(), 1u);

    host_set_clock(host_ticks_per_day - 1);
    host_push_input({InputKind::ticks, 5, 0});  // a scripted wait across midnight
    EXPECT_EQ(host_clock_ticks(), 4u);

    host_set_clock(host_ticks_per_day + 7);  // a count past the day is taken as the next day's
    EXPECT_EQ(host_clock_ticks(), 7u);
}

TEST_F(Host, AFlashThatSpansMidnightEndsAfterTwoTicks) {
    ASSERT_TRUE(host_set_mode(panel_mode));
    load_panel_palette();
    host_set_clock(host_ticks_per_day - 1);
    flash_screen();
    EXPECT_LT(host_clock_ticks(), 8u);  // ended just after midnight
    EXPECT_EQ(host_video().dac[0][0], 0);  // and put colour 0 back
}

// ---------------------------------------------------------------------------
// Keyboard

TEST_F(Host, TheKeyBufferHoldsFifteenKeys) {
    for (int i = 0; i < 20; ++i) host_key_pressed(static_cast<uint16_t>(0x1E61 + i));
    int n = 0;
    while (uint16_t k = host_key_read()) {
        EXPECT_EQ(k, 0x1E61 + n);  // the first fifteen, in order
        ++n;
    }
    EXPECT_EQ(n, 15);
}

TEST(KeyTranslation, WindowKeysBecomeBiosKeyCodes) {
    constexpr int none = 0, shift = KMOD_LSHIFT, ctrl = KMOD_LCTRL, alt = KMOD_LALT, num = KMOD_NUM,
                  caps = KMOD_CAPS;
    struct Case {
        SDL_Scancode key;
        int modifiers;
        uint16_t code;
    };
    const Case cases[] = {
        // the keys the program tests
        {SDL_SCANCODE_ESCAPE, none, 0x011B},
        {SDL_SCANCODE_RETURN, none, 0x1C0D},
        {SDL_SCANCODE_KP_ENTER, none, 0x1C0D},
        {SDL_SCANCODE_BACKSPACE, none, 0x0E08},
        {SDL_SCANCODE_SPACE, none, 0x3920},
        {SDL_SCANCODE_SPACE, shift, 0x3920},
        {SDL_SCANCODE_DELETE, none, 0x5300},
        {SDL_SCANCODE_RIGHT, none, 0x4D00},
        {SDL_SCANCODE_LEFT, none, 0x4B00},
        {SDL_SCANCODE_LEFT, shift, 0x4B00},
        {SDL_SCANCODE_F10, none, 0x4400},
        {SDL_SCANCODE_Q, alt, 0x1000},
        {SDL_SCANCODE_Q, KMOD_RALT, 0x1000},
        {SDL_SCANCODE_Q, alt | shift, 0x1000},
        {SDL_SCANCODE_MINUS, none, 0x0C2D},
        {SDL_SCANCODE_0, none, 0x0B30},
        {SDL_SCANCODE_8, none, 0x0938},
        {SDL_SCANCODE_8, num, 0x0938},
        // the keypad: its own scan codes, digits with NumLock, else cursor keys
        {SDL_SCANCODE_KP_MINUS, none, 0x4A2D},
        {SDL_SCANCODE_KP_0, num, 0x5230},
        {SDL_SCANCODE_KP_8, num, 0x4838},
        {SDL_SCANCODE_KP_8, none, 0x4800},
        {SDL_SCANCODE_KP_4, none, 0x4B00},
        {SDL_SCANCODE_KP_4, num | shift, 0x4B00},  // Shift turns NumLock round
        {SDL_SCANCODE_KP_4, shift, 0x4B34},
        {SDL_SCANCODE_KP_PERIOD, none, 0x5300},
        {SDL_SCANCODE_KP_PERIOD, num, 0x532E},
        // letters, Shift, Caps Lock, Ctrl
        {SDL_SCANCODE_Q, none, 0x1071},
        {SDL_SCANCODE_Q, shift, 0x1051},
        {SDL_SCANCODE_Q, caps, 0x1051},
        {SDL_SCANCODE_Q, caps | shift, 0x1071},
        {SDL_SCANCODE_Q, ctrl, 0x1011},
        {SDL_SCANCODE_Z, ctrl, 0x2C1A},
        {SDL_SCANCODE_Z, ctrl | shift, host_key_ctrl_shift_z},  // a code of the host's own
        {SDL_SCANCODE_Q, ctrl | shift, 0x1011},
        {SDL_SCANCODE_A, none, 0x1E61},
        {SDL_SCANCODE_Z, none, 0x2C7A},
        {SDL_SCANCODE_8, shift, 0x092A},
        {SDL_SCANCODE_MINUS, shift, 0x0C5F},
        {SDL_SCANCODE_PERIOD, none, 0x342E},
        {SDL_SCANCODE_SLASH, shift, 0x353F},
        // F10 and the digits with a modifier are other keys, or none
        {SDL_SCANCODE_F10, shift, 0x5D00},
        {SDL_SCANCODE_F10, ctrl, 0x6700},
        {SDL_SCANCODE_F10, alt, 0x7100},
        {SDL_SCANCODE_F1, none, 0x3B00},
        {SDL_SCANCODE_0, ctrl, 0},
        {SDL_SCANCODE_8, ctrl, 0},
        {SDL_SCANCODE_0, alt, 0x8100},
        {SDL_SCANCODE_8, alt, 0x7F00},
        {SDL_SCANCODE_2, ctrl, 0x0300},
        {SDL_SCANCODE_MINUS, ctrl, 0x0C1F},
        {SDL_SCANCODE_MINUS, alt, 0x8200},
        {SDL_SCANCODE_LEFT, ctrl, 0x7300},
        {SDL_SCANCODE_RIGHT, ctrl, 0x7400},
        {SDL_SCANCODE_RETURN, ctrl, 0x1C0A},
        {SDL_SCANCODE_BACKSPACE, ctrl, 0x0E7F},
        {SDL_SCANCODE_TAB, shift, 0x0F00},
        // keys the BIOS service does not deliver
        {SDL_SCANCODE_F11, none, 0},
        {SDL_SCANCODE_LSHIFT, shift, 0},
        {SDL_SCANCODE_KP_5, none, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdl_key_code(c.key, c.modifiers), c.code)
            << "scan code " << static_cast<int>(c.key) << " with modifiers 0x" << std::hex << c.modifiers;
}

// ---------------------------------------------------------------------------
// Mouse driver

TEST_F(Host, TheShowCounterNeverGoesAboveZero) {
    ASSERT_TRUE(host_mouse_reset());
    EXPECT_EQ(host_mouse_hide_count(), -1);  // a reset hides the pointer
    host_mouse_show();
    EXPECT_EQ(host_mouse_hide_count(), 0);
    host_mouse_show();
    EXPECT_EQ(host_mouse_hide_count(), 0);
    host_mouse_hide();
    host_mouse_hide();
    EXPECT_EQ(host_mouse_hide_count(), -2);
    host_mouse_show();
    EXPECT_EQ(host_mouse_hide_count(), -1);  // still hidden: one show per hide
    host_mouse_show();
    EXPECT_EQ(host_mouse_hide_count(), 0);
}

TEST_F(Host, PressAndReleaseCountsArePerButtonAndResetWhenRead) {
    ASSERT_TRUE(host_mouse_reset());
    host_mouse_moved(10, 20);
    host_mouse_button(0, true);
    host_mouse_button(0, false);
    host_mouse_moved(30, 40);
    host_mouse_button(0, true);
    host_mouse_button(1, true);
    int x, y, buttons, count;
    host_mouse_state(x, y, buttons);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(buttons, 3);
    host_mouse_press_info(0, x, y, buttons, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(x, 30);  // the last press
    EXPECT_EQ(buttons, 3);
    host_mouse_press_info(0, x, y, buttons, count);
    EXPECT_EQ(count, 0);
    host_mouse_release_info(0, x, y, buttons, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    host_mouse_press_info(1, x, y, buttons, count);
    EXPECT_EQ(count, 1);
    host_mouse_button(1, false);
    ASSERT_TRUE(host_mouse_reset());
    host_mouse_release_info(1, x, y, buttons, count);
    EXPECT_EQ(count, 0);  // the reset cleared the counts
    host_mouse_moved(-5, 900);
    host_mouse_state(x, y, buttons);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 479);
}

TEST_F(Host, NoDriverNoReset) {
    config.mouse_present = false;
    host_reconfigure(config);
    EXPECT_FALSE(host_mouse_reset());
}

TEST_F(Host, TheShapeIsTheThirtyTwoMaskWords) {
    uint16_t masks[32];
    for (int i = 0; i < 32; ++i) masks[i] = static_cast<uint16_t>(0x0101 * i);
    host_mouse_set_shape(3, 4, masks);
    const HostMouse& m = host_mouse();
    EXPECT_TRUE(std::equal(masks, masks + 32, m.shape));
    EXPECT_EQ(m.hot_x, 3);
    EXPECT_EQ(m.hot_y, 4);
}

// The cursor the window gets, as the optimised build computes it.
TEST(CursorBits, EachMaskPairGivesItsCursorPixel) {
    // Row 0, pixels 0..3: screen/pointer 1/1 invert, 1/0 transparent, 0/1
    // white, 0/0 black; the rest of the row is transparent.
    uint16_t shape[32] = {};
    std::fill(shape, shape + 16, uint16_t{0xFFFF});
    shape[0] = 0xCFFF;
    shape[16] = 0xA000;
    struct Case {
        int scale;
        std::vector<uint8_t> data_row0, mask_row0;  // SDL's (data, mask) bits
    };
    const Case cases[] = {
        {1, {0x90, 0x00}, {0x30, 0x00}},
        {2, {0xC3, 0x00, 0x00, 0x00}, {0x0F, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        std::vector<uint8_t> data, mask;
        sdl_cursor_bits(shape, c.scale, data, mask);
        const size_t row = c.data_row0.size();
        ASSERT_EQ(data.size(), row * 16 * c.scale);
        for (int r = 0; r < c.scale; ++r) {  // every pixel row of mask row 0
            EXPECT_TRUE(std::equal(c.data_row0.begin(), c.data_row0.end(), data.begin() + r * row));
            EXPECT_TRUE(std::equal(c.mask_row0.begin(), c.mask_row0.end(), mask.begin() + r * row));
        }
        // Rows 1..15: screen mask 1, pointer mask 0 everywhere: transparent.
        EXPECT_TRUE(std::all_of(data.begin() + c.scale * row, data.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(mask.begin() + c.scale * row, mask.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST(CursorBits, TheArrowIsOnlyItsOutlineAndFace) {
    std::vector<uint8_t> data, mask;
    sdl_cursor_bits(pointer_arrow_masks, 2, data, mask);
    // The tip: two panel pixels of black outline, the rest of the row clear.
    EXPECT_EQ(std::vector<uint8_t>(mask.begin(), mask.begin() + 4), (std::vector<uint8_t>{0xF0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 4), (std::vector<uint8_t>{0xF0, 0, 0, 0}));
    // Pixels outside the arrow (mask 0) never carry a data bit: none is inverted.
    for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i] & ~mask[i], 0) << i;
    const auto set = [](const std::vector<uint8_t>& v) {
        int n = 0;
        for (uint8_t b : v) n += __builtin_popcount(b);
        return n;
    };
    EXPECT_LT(set(mask), 32 * 32 / 2);  // most of the square shows the screen
}

// ---------------------------------------------------------------------------
// Video

TEST_F(Host, PanelColoursGoThroughTheAttributePalette) {
    ASSERT_TRUE(host_set_mode(panel_mode));
    // The BIOS mapping of mode 0x12: 6 shows 20 (brown), 8..15 show 56..63.
    EXPECT_EQ(host_dac_index_for_pixel(5), 5);
    EXPECT_EQ(host_dac_index_for_pixel(6), 20);
    EXPECT_EQ(host_dac_index_for_pixel(8), 56);
    EXPECT_EQ(host_dac_index_for_pixel(15), 63);
    const uint8_t* brown = host_video().dac[20];
    EXPECT_EQ(brown[0], 42);
    EXPECT_EQ(brown[1], 21);
    EXPECT_EQ(brown[2], 0);
    // With 16 colour pages of 16, page 0, the low four bits pick the register.
    load_panel_palette();
    for (int v = 0; v < 16; ++v) EXPECT_EQ(host_dac_index_for_pixel(v), v == 6 ? 4 : v) << v;
    ASSERT_TRUE(host_set_mode(panel_mode));  // a mode set puts the BIOS mapping back
    EXPECT_EQ(host_dac_index_for_pixel(6), 20);
}

TEST_F(Host, VesaListsItsModesAndTheirWindows) {
    config.vesa_modes_missing = 1u << 3;  // no 800 x 600
    host_reconfigure(config);
    uint8_t info[256];
    ASSERT_EQ(host_vesa_controller_info(info), 0x004F);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info), 4), "VESA");
    std::vector<int> modes;
    for (int p = info[14];; p += 2) {
        const int m = info[p] | info[p + 1] << 8;
        if (m == 0xFFFF) break;
        modes.push_back(m);
    }
    EXPECT_EQ(modes, (std::vector<int>{0x100, 0x101, 0x105}));
    EXPECT_EQ(host_vesa_mode_info(0x103, info), 0x014F);
    EXPECT_FALSE(host_set_mode(0x103));

    ASSERT_EQ(host_vesa_mode_info(0x105, info), 0x004F);
    EXPECT_EQ(info[0] & 1, 1);                    // supported
    EXPECT_EQ(info[2], 0x07);                     // window A reads and writes
    EXPECT_EQ(info[3] & 1, 0);                    // no window B
    EXPECT_EQ(info[4], 64);                       // granularity in KB
    EXPECT_EQ(info[16] | info[17] << 8, 1024);    // bytes per row
    EXPECT_EQ(info[18] | info[19] << 8, 1024);
    EXPECT_EQ(info[20] | info[21] << 8, 768);
    ASSERT_TRUE(host_set_mode(0x105));
    EXPECT_EQ(host_vesa_set_window(0, 3), 0x004F);
    host_vesa_window(0)[5] = 77;
    EXPECT_EQ(host_video().linear[3 * 65536 + 5], 77);
    EXPECT_EQ(host_vesa_window(1), host_vesa_window(0));  // one window for both

    config.vesa_shared_window = false;
    host_reconfigure(config);
    ASSERT_EQ(host_vesa_mode_info(0x101, info), 0x004F);
    EXPECT_EQ(info[2], 0x05);  // A writes
    EXPECT_EQ(info[3], 0x03);  // B reads
    host_vesa_set_window(0, 1);
    host_vesa_set_window(1, 2);
    EXPECT_EQ(host_vesa_window(0), host_video().linear + 65536);
    EXPECT_EQ(host_vesa_window(1), host_video().linear + 2 * 65536);
}

// ---------------------------------------------------------------------------
// Directories

TEST(Wildcards, MatchAsOnDos) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.DEM", "ALPS.DEM", true},      {"*.DEM", "alps.dem", true},     {"*.dem", "Alps.Dem", true},
        {"*.DEM", "ALPS.PCX", false},     {"*.DEM", "ALPS", false},        {"*.DEM", "a.b.dem", true},
        {"*.*", "ALPS.DEM", true},        {"*.*", "README", true},         {"*.*", ".", true},
        {"*.*", "..", true},              {"*.*", ".profile", true},       {"*", "README", true},
        {"A?PS.*", "alps.x", true},       {"README.*", "README", true},
        {"README.*", "readme.txt", true}, {"README.???", "README", true},  {"*.", "README", true},
        {"*.", "ALPS.DEM", false},        {"F*.PCX", "frame001.pcx", true}, {"F*.PCX", "xframe.pcx", false},
        {"PIC", "pic", true},             {"PIC", "PICS", false},
    };
    for (const Case& c : cases) EXPECT_EQ(host_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

namespace {

std::vector<std::string> names_of(const std::vector<HostDirEntry>& entries) {
    std::vector<std::string> n;
    for (const HostDirEntry& e : entries) n.push_back(e.name);
    std::sort(n.begin(), n.end());
    return n;
}

}  // namespace

TEST_F(Host, ListingsSplitDirectoriesAndFiles) {
    const std::string d = dir + "/listing";
    ASSERT_EQ(mkdir(d.c_str(), 0777), 0);
    ASSERT_EQ(mkdir((d + "/sub.dem").c_str(), 0777), 0);
    for (const char* name : {"A.DEM", "b.dem", "README", "c.pcx"}) {
        std::FILE* f = std::fopen((d + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("12345", f);
        std::fclose(f);
    }
    std::vector<HostDirEntry> found;
    ASSERT_EQ(host_find_entries(d.c_str(), "*.*", true, found), 0);
    EXPECT_EQ(names_of(found), (std::vector<std::string>{".", "..", "sub.dem"}));
    for (const HostDirEntry& e : found) EXPECT_TRUE(e.directory);

    found.clear();
    ASSERT_EQ(host_find_entries((d + "/").c_str(), "*.DEM", false, found), 0);
    EXPECT_EQ(names_of(found), (std::vector<std::string>{"A.DEM", "b.dem"}));
    for (const HostDirEntry& e : found) {
        EXPECT_FALSE(e.directory);
        EXPECT_EQ(e.size, 5u);
    }

    found.clear();
    ASSERT_EQ(host_find_entries(d.c_str(), "*.*", false, found), 0);
    EXPECT_EQ(names_of(found), (std::vector<std::string>{"A.DEM", "README", "b.dem", "c.pcx"}));

    found.clear();
    EXPECT_EQ(host_find_entries((d + "/missing").c_str(), "*.*", true, found), -3);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(host_find_entries((d + "/A.DEM").c_str(), "*.*", true, found), -3);  // a file is no directory
}

TEST_F(Host, TheRootListsNoDotEntries) {
    std::vector<HostDirEntry> found;
    ASSERT_EQ(host_find_entries("/", "*.*", true, found), 0);
    EXPECT_FALSE(found.empty());
    for (const HostDirEntry& e : found) {
        EXPECT_NE(e.name, ".");
        EXPECT_NE(e.name, "..");
    }
    found.clear();
    ASSERT_EQ(host_find_entries("/tmp/../", "*.*", true, found), 0);  // the root by another name
    for (const HostDirEntry& e : found) EXPECT_NE(e.name, "..");
    EXPECT_TRUE(host_is_root("/"));
    EXPECT_FALSE(host_is_root(dir.c_str()));
}

TEST_F(Host, FreeSpaceOfTheDirectoryShown) {
    EXPECT_GT(host_free_space(dir.c_str()), 0u);
    EXPECT_EQ(host_free_space((dir + "/missing/").c_str()), 0u);
}

TEST_F(Host, CurrentDirectoryAndMakingDirectories) {
    char cwd[4096];
    ASSERT_TRUE(host_current_directory(cwd, sizeof cwd));
    EXPECT_EQ(cwd[0], '/');
    const std::string d = dir + "/made";
    EXPECT_TRUE(host_make_directory(d.c_str()));
    EXPECT_TRUE(host_directory_exists(d.c_str()));
    EXPECT_FALSE(host_make_directory(d.c_str()));  // exists already
    EXPECT_FALSE(host_directory_exists((d + "/no").c_str()));
}

TEST(ParallelWork, EachIndexRunsOnceAndAllHaveEndedOnReturn) {
    // the kept threads serve calls of every size, in any order
    for (int count : {1, 2, 9, 64, 3, 64, 0}) {
        std::atomic<int> runs[64] = {};
        host_run_parallel(count, [](int i, void* c) { static_cast<std::atomic<int>*>(c)[i] += 1; }, runs);
        for (int i = 0; i < 64; ++i) EXPECT_EQ(runs[i].load(), i < count ? 1 : 0) << count << " " << i;
    }
}

TEST(ParallelWork, ACallWithinACallAndInAForkedCopyRunsItsWork) {
    // a call from the work of another runs here, one index after another
    std::atomic<int> inner[8] = {};
    host_run_parallel(
        4,
        [](int i, void* c) {
            auto* runs = static_cast<std::atomic<int>*>(c);
            host_run_parallel(2, [](int j, void* d) { static_cast<std::atomic<int>*>(d)[j] += 1; }, runs + 2 * i);
        },
        inner);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(inner[i].load(), 1) << i;
    // a copy of the process made after the threads started starts its own
    auto* shared = static_cast<std::atomic<int>*>(host_alloc_shared(sizeof(std::atomic<int>) * 64, "test"));
    ASSERT_NE(shared, nullptr);
    host_share_out(
        2,
        [](int index, void* c) {
            auto* runs = static_cast<std::atomic<int>*>(c);
            if (index == 1)
                host_run_parallel(6, [](int j, void* d) { static_cast<std::atomic<int>*>(d)[j] += 1; }, runs);
            return 0;
        },
        shared);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(shared[i].load(), i < 6 ? 1 : 0) << i;
    host_free_shared(shared, sizeof(std::atomic<int>) * 64);
}
