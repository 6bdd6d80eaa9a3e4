// The sdl backend: a real window showing the emulated screen, the host's
// pointer shaped from the driver's masks, and BIOS key codes from key events.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/backend.h"
#include "host/host.h"

namespace {

struct SdlState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_w = 0, texture_h = 0;
    SDL_Cursor* cursor = nullptr;
    int cursor_scale = 0;
    SDL_Rect area{0, 0, 640, 480};  // where the screen lies in the window
    Uint32 last_present = 0;
    bool failed = false;
    std::vector<uint32_t> pixels;
    bool held_release = false;  // a release kept for the next poll
    SDL_Event held{};
    // The plain framebuffer path (the window's own surface, no OpenGL): the
    // screen converted into `screen` row by row where it changed since it
    // was last shown (`shown` keeps a copy of the planes or the picture
    // bytes), then scaled into the window and only those rows updated.
    SDL_Surface* screen = nullptr;
    std::vector<uint8_t> shown;
    uint32_t shown_palette[256] = {};
    int shown_mode = -1;
    bool full = true;  // everything again: a new mode, palette or window size
};

SdlState sdl;

// The BIOS key codes (INT 16h AH=00h) of a key alone, with Shift, with Ctrl
// and with Alt; 0 where that BIOS gives no key. The keypad keys have two
// rows: as cursor keys and as digits (NumLock on, or Shift).
struct BiosKey {
    SDL_Scancode key;
    uint16_t normal, shift, ctrl, alt;
};

//  key                             normal  shift   ctrl    alt
constexpr BiosKey bios_keys[] = {
    {SDL_SCANCODE_ESCAPE,           0x011B, 0x011B, 0x011B, 0},
    {SDL_SCANCODE_1,                0x0231, 0x0221, 0,      0x7800},
    {SDL_SCANCODE_2,                0x0332, 0x0340, 0x0300, 0x7900},
    {SDL_SCANCODE_3,                0x0433, 0x0423, 0,      0x7A00},
    {SDL_SCANCODE_4,                0x0534, 0x0524, 0,      0x7B00},
    {SDL_SCANCODE_5,                0x0635, 0x0625, 0,      0x7C00},
    {SDL_SCANCODE_6,                0x0736, 0x075E, 0x071E, 0x7D00},
    {SDL_SCANCODE_7,                0x0837, 0x0826, 0,      0x7E00},
    {SDL_SCANCODE_8,                0x0938, 0x092A, 0,      0x7F00},
    {SDL_SCANCODE_9,                0x0A39, 0x0A28, 0,      0x8000},
    {SDL_SCANCODE_0,                0x0B30, 0x0B29, 0,      0x8100},
    {SDL_SCANCODE_MINUS,            0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {SDL_SCANCODE_EQUALS,           0x0D3D, 0x0D2B, 0,      0x8300},
    {SDL_SCANCODE_BACKSPACE,        0x0E08, 0x0E08, 0x0E7F, 0},
    {SDL_SCANCODE_TAB,              0x0F09, 0x0F00, 0,      0},
    {SDL_SCANCODE_LEFTBRACKET,      0x1A5B, 0x1A7B, 0x1A1B, 0},
    {SDL_SCANCODE_RIGHTBRACKET,     0x1B5D, 0x1B7D, 0x1B1D, 0},
    {SDL_SCANCODE_RETURN,           0x1C0D, 0x1C0D, 0x1C0A, 0},
    {SDL_SCANCODE_SEMICOLON,        0x273B, 0x273A, 0,      0},
    {SDL_SCANCODE_APOSTROPHE,       0x2827, 0x2822, 0,      0},
    {SDL_SCANCODE_GRAVE,            0x2960, 0x297E, 0,      0},
    {SDL_SCANCODE_BACKSLASH,        0x2B5C, 0x2B7C, 0x2B1C, 0},
    {SDL_SCANCODE_COMMA,            0x332C, 0x333C, 0,      0},
    {SDL_SCANCODE_PERIOD,           0x342E, 0x343E, 0,      0},
    {SDL_SCANCODE_SLASH,            0x352F, 0x353F, 0,      0},
    {SDL_SCANCODE_SPACE,            0x3920, 0x3920, 0x3920, 0x3920},
    // the grey cursor block
    {SDL_SCANCODE_HOME,             0x4700, 0x4700, 0x7700, 0},
    {SDL_SCANCODE_UP,               0x4800, 0x4800, 0,      0},
    {SDL_SCANCODE_PAGEUP,           0x4900, 0x4900, 0x8400, 0},
    {SDL_SCANCODE_LEFT,             0x4B00, 0x4B00, 0x7300, 0},
    {SDL_SCANCODE_RIGHT,            0x4D00, 0x4D00, 0x7400, 0},
    {SDL_SCANCODE_END,              0x4F00, 0x4F00, 0x7500, 0},
    {SDL_SCANCODE_DOWN,             0x5000, 0x5000, 0,      0},
    {SDL_SCANCODE_PAGEDOWN,         0x5100, 0x5100, 0x7600, 0},
    {SDL_SCANCODE_INSERT,           0x5200, 0x5200, 0,      0},
    {SDL_SCANCODE_DELETE,           0x5300, 0x5300, 0,      0},
    // the keypad's operators and Enter
    {SDL_SCANCODE_KP_DIVIDE,        0x352F, 0x352F, 0,      0},
    {SDL_SCANCODE_KP_MULTIPLY,      0x372A, 0x372A, 0,      0},
    {SDL_SCANCODE_KP_MINUS,         0x4A2D, 0x4A2D, 0,      0},
    {SDL_SCANCODE_KP_PLUS,          0x4E2B, 0x4E2B, 0,      0},
    {SDL_SCANCODE_KP_ENTER,         0x1C0D, 0x1C0D, 0x1C0A, 0},
};

// The keypad's digit keys: their own scan codes, so that they are told
// from the main-keyboard digits.
struct KeypadKey {
    SDL_Scancode key;
    uint16_t cursor, digit, ctrl;
};
//  key                           cursor  digit   ctrl
constexpr KeypadKey keypad_keys[] = {
    {SDL_SCANCODE_KP_7,           0x4700, 0x4737, 0x7700},
    {SDL_SCANCODE_KP_8,           0x4800, 0x4838, 0},
    {SDL_SCANCODE_KP_9,           0x4900, 0x4939, 0x8400},
    {SDL_SCANCODE_KP_4,           0x4B00, 0x4B34, 0x7300},
    {SDL_SCANCODE_KP_5,           0,      0x4C35, 0},
    {SDL_SCANCODE_KP_6,           0x4D00, 0x4D36, 0x7400},
    {SDL_SCANCODE_KP_1,           0x4F00, 0x4F31, 0x7500},
    {SDL_SCANCODE_KP_2,           0x5000, 0x5032, 0},
    {SDL_SCANCODE_KP_3,           0x5100, 0x5133, 0x7600},
    {SDL_SCANCODE_KP_0,           0x5200, 0x5230, 0},
    {SDL_SCANCODE_KP_PERIOD,      0x5300, 0x532E, 0},
};

// Scan codes of the letters A to Z.
constexpr uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

void key_event(const SDL_KeyboardEvent& e) {
    const uint16_t code = sdl_key_code(e.keysym.scancode, e.keysym.mod);
    if (code) host_key_pressed(code);
}

// The 4:3 area of the window that shows the screen: the largest factor that
// fits, whole for the panel where it can be, centred.
// The window's size in pixels, as its surface or renderer has them.
void output_size(int& w, int& h) {
    w = h = 0;
    if (sdl.renderer) {
        SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(sdl.window)) {
        w = surface->w;
        h = surface->h;
    }
}

void compute_area() {
    int w = 0, h = 0;
    output_size(w, h);
    double factor = std::min(w / 640.0, h / 480.0);
    if (factor >= 1.0) factor = static_cast<int>(factor);
    if (factor <= 0) factor = 1;
    sdl.area.w = static_cast<int>(640 * factor);
    sdl.area.h = static_cast<int>(480 * factor);
    sdl.area.x = (w - sdl.area.w) / 2;
    sdl.area.y = (h - sdl.area.h) / 2;
}

// Window coordinates to the driver's 640 x 480 range.
void to_panel(int wx, int wy, int& x, int& y) {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(sdl.window, &ww, &wh);
    output_size(ow, oh);
    // high-density displays: the renderer has more pixels than the window
    const double sx = ww ? static_cast<double>(ow) / ww : 1.0;
    const double sy = wh ? static_cast<double>(oh) / wh : 1.0;
    x = static_cast<int>((wx * sx - sdl.area.x) * 640 / sdl.area.w);
    y = static_cast<int>((wy * sy - sdl.area.y) * 480 / sdl.area.h);
}

// The driver's AND and XOR masks become a monochrome cursor, scaled with the
// window so that it keeps its size relative to the panel.
void update_cursor() {
    HostMouse& m = host_mouse();
    const int scale = std::max(1, sdl.area.w / 640);
    if (m.shape_changed || scale != sdl.cursor_scale) {
        m.shape_changed = false;
        const int size = 16 * scale;
        std::vector<Uint8> data(static_cast<size_t>(size) * size / 8), mask(data.size());
        for (int y = 0; y < size; ++y) {
            const uint16_t and_mask = m.shape[y / scale];
            const uint16_t xor_mask = m.shape[16 + y / scale];
            for (int x = 0; x < size; ++x) {
                const int bit = 15 - x / scale;
                const bool a = (and_mask >> bit) & 1, o = (xor_mask >> bit) & 1;
                const size_t byte = static_cast<size_t>(y) * size / 8 + x / 8;
                const Uint8 b = static_cast<Uint8>(0x80 >> (x & 7));
                if (!(a ^ o)) data[byte] |= b;  // black or inverted
                if (!a) mask[byte] |= b;        // opaque
            }
        }
        SDL_Cursor* c = SDL_CreateCursor(data.data(), mask.data(), size, size, m.hot_x * scale,
                                         m.hot_y * scale);
        if (c) {
            SDL_SetCursor(c);
            if (sdl.cursor) SDL_FreeCursor(sdl.cursor);
            sdl.cursor = c;
            sdl.cursor_scale = scale;
        }
    }
    SDL_ShowCursor(m.hide_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

uint32_t rgb_of(const uint8_t c[3]) {
    auto to8 = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    return 0xFF000000u | (to8(c[0]) << 16) | (to8(c[1]) << 8) | to8(c[2]);
}

// Eight pixels of mode 0x12 from one byte of each plane: byte lane i of
// plane_lanes[b] holds bit 7 - i of b, so that the four planes' lanes,
// shifted by their plane number and added, are the eight pixel values.
struct PlaneLanes {
    uint64_t lane[256];
    constexpr PlaneLanes() : lane() {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i)
                if (b & (0x80 >> i)) lane[b] |= uint64_t{1} << (8 * i);
    }
};
constexpr PlaneLanes plane_lanes;

// The rows of the screen that differ from what was shown last, converted
// into sdl.screen; first and last row, or first > last when none.
void convert_changed_rows(const HostVideo& v, const uint32_t palette[256], bool full, int& first, int& last) {
    first = v.height;
    last = -1;
    auto* pixels = static_cast<uint8_t*>(sdl.screen->pixels);
    if (v.mode == panel_mode) {
        sdl.shown.resize(4 * plane_bytes);
        for (int y = 0; y < 480; ++y) {
            const int o = y * 80;
            bool same = !full;
            for (int p = 0; p < 4 && same; ++p) same = std::memcmp(&sdl.shown[p * plane_bytes + o], &v.planes[p][o], 80) == 0;
            if (same) continue;
            for (int p = 0; p < 4; ++p) std::memcpy(&sdl.shown[p * plane_bytes + o], &v.planes[p][o], 80);
            auto* out = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * sdl.screen->pitch);
            for (int xb = 0; xb < 80; ++xb) {
                const uint64_t values = plane_lanes.lane[v.planes[0][o + xb]] | plane_lanes.lane[v.planes[1][o + xb]] << 1 |
                                        plane_lanes.lane[v.planes[2][o + xb]] << 2 | plane_lanes.lane[v.planes[3][o + xb]] << 3;
                for (int b = 0; b < 8; ++b) out[xb * 8 + b] = palette[(values >> (8 * b)) & 15];
            }
            first = std::min(first, y);
            last = y;
        }
        return;
    }
    const size_t row_bytes = static_cast<size_t>(v.width);
    sdl.shown.resize(row_bytes * v.height);
    for (int y = 0; y < v.height; ++y) {
        const uint8_t* src = v.linear + y * row_bytes;
        uint8_t* copy = &sdl.shown[y * row_bytes];
        if (!full && std::memcmp(copy, src, row_bytes) == 0) continue;
        std::memcpy(copy, src, row_bytes);
        auto* out = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * sdl.screen->pitch);
        for (int x = 0; x < v.width; ++x) out[x] = palette[src[x]];
        first = std::min(first, y);
        last = y;
    }
}

void present_surface() {
    HostVideo& v = host_video();
    SDL_Surface* window = SDL_GetWindowSurface(sdl.window);
    if (!window) return;
    v.dirty = false;
    sdl.last_present = SDL_GetTicks();
    if (v.mode == text_mode) {
        SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
        SDL_UpdateWindowSurface(sdl.window);
        sdl.shown_mode = v.mode;
        return;
    }
    uint32_t palette[256];
    const int colours = v.mode == panel_mode ? 16 : 256;
    for (int i = 0; i < colours; ++i)
        palette[i] = rgb_of(v.dac[v.mode == panel_mode ? host_dac_index_for_pixel(i) : i]);
    bool full = sdl.full || v.mode != sdl.shown_mode ||
                std::memcmp(palette, sdl.shown_palette, sizeof(uint32_t) * colours) != 0;
    if (!sdl.screen || sdl.screen->w != v.width || sdl.screen->h != v.height) {
        if (sdl.screen) SDL_FreeSurface(sdl.screen);
        sdl.screen = SDL_CreateRGBSurfaceWithFormat(0, v.width, v.height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!sdl.screen) return;
        full = true;
    }
    int first = 0, last = -1;
    convert_changed_rows(v, palette, full, first, last);
    std::memcpy(sdl.shown_palette, palette, sizeof(uint32_t) * colours);
    sdl.shown_mode = v.mode;
    sdl.full = false;
    if (first > last) return;  // nothing to show again
    // A whole factor (the panel) scales rows onto rows exactly: only the
    // changed band is scaled and updated; otherwise the whole area.
    const bool whole_factor = sdl.area.w % v.width == 0 && sdl.area.h % v.height == 0 &&
                              sdl.area.w / v.width == sdl.area.h / v.height;
    if (full || !whole_factor) {
        if (full) SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
        SDL_Rect area = sdl.area;
        SDL_BlitScaled(sdl.screen, nullptr, window, &area);
        if (full) {
            SDL_UpdateWindowSurface(sdl.window);
            return;
        }
        first = 0;
        last = v.height - 1;
    }
    const int f = sdl.area.h / v.height;
    SDL_Rect src{0, first, v.width, last - first + 1};
    SDL_Rect dst{sdl.area.x, sdl.area.y + first * f, sdl.area.w, (last - first + 1) * f};
    if (whole_factor) SDL_BlitScaled(sdl.screen, &src, window, &dst);
    SDL_UpdateWindowSurfaceRects(sdl.window, &dst, 1);
}

void present() {
    HostVideo& v = host_video();
    if (!sdl.renderer) {
        if (sdl.window) present_surface();
        return;
    }
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    if (v.mode != text_mode) {
        if (!sdl.texture || sdl.texture_w != v.width || sdl.texture_h != v.height) {
            if (sdl.texture) SDL_DestroyTexture(sdl.texture);
            sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_STREAMING, v.width, v.height);
            sdl.texture_w = v.width;
            sdl.texture_h = v.height;
        }
        sdl.pixels.resize(static_cast<size_t>(v.width) * v.height);
        uint32_t palette[256];
        if (v.mode == panel_mode) {
            for (int i = 0; i < 16; ++i) palette[i] = rgb_of(v.dac[host_dac_index_for_pixel(i)]);
            for (int y = 0; y < 480; ++y) {
                for (int xb = 0; xb < 80; ++xb) {
                    const int o = y * 80 + xb;
                    const uint8_t p0 = v.planes[0][o], p1 = v.planes[1][o], p2 = v.planes[2][o],
                                  p3 = v.planes[3][o];
                    uint32_t* out = &sdl.pixels[static_cast<size_t>(y) * 640 + xb * 8];
                    for (int b = 0; b < 8; ++b) {
                        const int s = 7 - b;
                        const int value = ((p0 >> s) & 1) | (((p1 >> s) & 1) << 1) |
                                          (((p2 >> s) & 1) << 2) | (((p3 >> s) & 1) << 3);
                        out[b] = palette[value];
                    }
                }
            }
        } else {
            for (int i = 0; i < 256; ++i) palette[i] = rgb_of(v.dac[i]);
            const size_t n = static_cast<size_t>(v.width) * v.height;
            for (size_t i = 0; i < n; ++i) sdl.pixels[i] = palette[v.linear[i]];
        }
        if (sdl.texture) {
            SDL_UpdateTexture(sdl.texture, nullptr, sdl.pixels.data(), v.width * 4);
            SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &sdl.area);
        }
    }
    SDL_RenderPresent(sdl.renderer);
    v.dirty = false;
    sdl.last_present = SDL_GetTicks();
}

bool handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: host_request_quit(); return true;
        case SDL_MOUSEMOTION: {
            int x, y;
            to_panel(e.motion.x, e.motion.y, x, y);
            host_mouse_moved(x, y);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int x, y;
            to_panel(e.button.x, e.button.y, x, y);
            host_mouse_moved(x, y);
            const int button = e.button.button == SDL_BUTTON_LEFT    ? 0
                               : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                                     : -1;
            if (button >= 0) host_mouse_button(button, e.type == SDL_MOUSEBUTTONDOWN);
            return true;
        }
        case SDL_KEYDOWN: key_event(e.key); return true;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                compute_area();
                sdl.full = true;
                host_mark_dirty();
            }
            return true;
        default: return false;
    }
}

}  // namespace

// Alt comes before Ctrl and Ctrl before Shift, as in the BIOS's keyboard
// handler; Caps Lock turns Shift round for the letters, NumLock for the
// keypad.
uint16_t sdl_key_code(int scancode, int modifiers) {
    const bool alt = modifiers & KMOD_ALT, ctrl = modifiers & KMOD_CTRL;
    const bool shift = modifiers & KMOD_SHIFT;
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        const int i = scancode - SDL_SCANCODE_A;
        const uint16_t scan = static_cast<uint16_t>(letter_scan[i] << 8);
        if (alt) return scan;
        if (ctrl) return static_cast<uint16_t>(scan | (i + 1));
        const bool upper = shift != ((modifiers & KMOD_CAPS) != 0);
        return static_cast<uint16_t>(scan | ((upper ? 'A' : 'a') + i));
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
        const int i = scancode - SDL_SCANCODE_F1;
        const int first = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
        return static_cast<uint16_t>((first + i) << 8);
    }
    for (const KeypadKey& k : keypad_keys) {
        if (k.key != scancode) continue;
        if (alt) return 0;  // Alt and keypad digits type a character code: not offered
        if (ctrl) return k.ctrl;
        return shift != ((modifiers & KMOD_NUM) != 0) ? k.digit : k.cursor;
    }
    for (const BiosKey& k : bios_keys)
        if (k.key == scancode) return alt ? k.alt : ctrl ? k.ctrl : shift ? k.shift : k.normal;
    return 0;
}

bool sdl_open() {
    if (sdl.window) return true;
    if (sdl.failed) return false;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the host handles SIGINT and SIGTERM
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window surface without OpenGL
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        sdl.failed = true;
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing: that is
    // no window at all.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        sdl.failed = true;
        SDL_Quit();
        return false;
    }
    // twice the panel size when the desktop has room
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 1280 + 32 && usable.h >= 960 + 64)
        scale = 2;
    sdl.window = SDL_CreateWindow("Zeltamar", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  640 * scale, 480 * scale,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!sdl.window) {
        sdl.failed = true;
        SDL_Quit();
        return false;
    }
    // The window's own surface where there is one: a plain framebuffer,
    // no OpenGL; else a renderer, software before any other.
    const bool surface = SDL_GetWindowSurface(sdl.window) != nullptr;
    if (!surface) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    }
    if (!surface && !sdl.renderer) {
        SDL_DestroyWindow(sdl.window);
        sdl.window = nullptr;
        sdl.failed = true;
        SDL_Quit();
        return false;
    }
    SDL_SetWindowMinimumSize(sdl.window, 320, 240);
    compute_area();
    return true;
}

void sdl_mode_changed() {
    if (!sdl.window) return;
    if (host_video().mode == text_mode) {
        SDL_HideWindow(sdl.window);  // the terminal has the user now
    } else {
        SDL_ShowWindow(sdl.window);
        SDL_RaiseWindow(sdl.window);
    }
    present();
}

void sdl_pump(PumpFor, bool may_wait) {
    if (!sdl.window) return;
    bool any = false;
    SDL_Event e;
    if (sdl.held_release && !host_mouse().press_unseen[sdl.held.button.button == SDL_BUTTON_LEFT ? 0 : 1]) {
        sdl.held_release = false;
        any |= handle(sdl.held);
    }
    // A quick click can bring its press and release before the program has
    // looked at the mouse: the release waits until a mouse call has reported
    // the button down, as a person's click would show it.
    while (!sdl.held_release && SDL_PollEvent(&e)) {
        if (e.type == SDL_MOUSEBUTTONUP && (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT) &&
            host_mouse().press_unseen[e.button.button == SDL_BUTTON_LEFT ? 0 : 1]) {
            sdl.held = e;
            sdl.held_release = true;
            break;
        }
        any |= handle(e);
    }
    const HostVideo& v = host_video();
    update_cursor();
    const Uint32 now = SDL_GetTicks();
    if (v.dirty && now - sdl.last_present >= 16) {
        present();
    } else if (!any && may_wait) {
        // Idle: nothing arrived and nothing was drawn since the last poll.
        if (v.dirty) present();
        if (!sdl.held_release && SDL_WaitEventTimeout(&e, 10)) {
            if (e.type == SDL_MOUSEBUTTONUP && host_mouse().press_unseen[e.button.button == SDL_BUTTON_LEFT ? 0 : 1]) {
                sdl.held = e;
                sdl.held_release = true;
            } else {
                handle(e);
            }
        }
    }
}

void sdl_close() {
    if (sdl.cursor) SDL_FreeCursor(sdl.cursor);
    if (sdl.screen) SDL_FreeSurface(sdl.screen);
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window) SDL_DestroyWindow(sdl.window);
    sdl = SdlState{};
    SDL_Quit();
}
