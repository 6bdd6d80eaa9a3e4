/*
 * Lets tests look at the headless panel as pixels and text, and drive its modal loops to a chosen
 * point. Snapshots copy the four bit planes and are compared pixel by pixel, while text_at reads
 * the live screen and matches cells against the BIOS font. Modal loops are left by an exception
 * thrown from the host's exit hook once the scripted input is used up.
 */
#include "support/panel_screen.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "ui/screen.h"

namespace {

struct Stopped {};

// The headless host ends the program with code 3 when a script has run dry.
[[noreturn]] void stop_when_input_ends(int code) {
    // A type of its own keeps running out of input apart from a real exit, which still reaches the
    // test as ProgramExit.
    if (code == 3) throw Stopped{};
    throw ProgramExit{code};
}
[[noreturn]] void program_exit(int code) { throw ProgramExit{code}; }

}  // namespace

Planes planes_now() {
    Planes p{};
    for (int i = 0; i < 4; ++i) std::memcpy(p.data() + i * plane_bytes, host_video().planes[i], plane_bytes);
    return p;
}

int pixel_of(const Planes& p, int x, int y) {
    // A row is 80 bytes of eight pixels, leftmost in the high bit: x = 10, y = 2 gives offset 161
    // and mask 20h. Plane i supplies bit i of the colour.
    const int offset = y * 80 + x / 8, bit = 0x80 >> (x & 7);
    int v = 0;
    for (int i = 0; i < 4; ++i)
        if (p[static_cast<size_t>(i * plane_bytes + offset)] & bit) v |= 1 << i;
    return v;
}

int changed_outside(const Planes& a, const Planes& b, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (!(x1 <= x && x <= x2 && y1 <= y && y <= y2) && pixel_of(a, x, y) != pixel_of(b, x, y)) ++n;
    return n;
}

// The rectangle from 0,0 to -1,-1 contains no pixel, so the whole screen is compared.
int changed_pixels(const Planes& a, const Planes& b) { return changed_outside(a, b, 0, 0, -1, -1); }

std::string text_at(int x, int y, int cells, int ink) {
    std::string out;
    for (int c = 0; c < cells; ++c) {
        uint8_t rows[16];
        for (int r = 0; r < 16; ++r) {
            rows[r] = 0;
            for (int b = 0; b < 8; ++b)
                if (read_pixel(static_cast<int16_t>(x + 8 * c + b), static_cast<int16_t>(y + r)) == ink)
                    rows[r] = static_cast<uint8_t>(rows[r] | (0x80 >> b));
        }
        char found = '?';
        for (int g = 0x20; g < 0x7F && found == '?'; ++g)
            if (std::memcmp(rows, &bios_font_8x16[g * 16], 16) == 0) found = static_cast<char>(g);
        // The arrow glyphs lie below the printable range and are tried only when nothing there
        // matched.
        for (int g : {0x18, 0x19})
            if (found == '?' && std::memcmp(rows, &bios_font_8x16[g * 16], 16) == 0) found = static_cast<char>(g);
        out += found;
    }
    return out;
}

int flashes_since_last() {
    const uint32_t ticks = clock_ticks();
    // Starting again from zero makes the next call count only later flashes.
    host_set_clock(0);
    return static_cast<int>(ticks / 3);
}

bool run_until_input_ends(const std::function<void()>& body) {
    HostConfig c = host_config();
    const uint64_t limit = c.starve_limit;
    c.starve_limit = 64;  // polls that find nothing before the loop is stopped
    host_reconfigure(c);
    host_set_exit_hook(stop_when_input_ends);
    bool stopped = false;
    try {
        body();
    } catch (const Stopped&) {
        stopped = true;
    }
    // The earlier limit returns whether the body was stopped or finished by itself.
    c.starve_limit = limit;
    host_reconfigure(c);
    host_set_exit_hook(program_exit);
    return stopped;
}

std::string save_screen(const char* name) {
    std::string dir = ZELTAMAR_BINARY;
    dir = dir.substr(0, dir.find_last_of('/')) + "/screens";
    mkdir(dir.c_str(), 0777);
    const std::string path = dir + "/" + name + ".png";
    EXPECT_TRUE(host_save_png(path.c_str())) << path;
    return path;
}

void PanelScreen::SetUp() {
    Headless::SetUp();
    set_panel_mode();
    mouse_reset();
    mouse_show();
    host_set_clock(0);
}
