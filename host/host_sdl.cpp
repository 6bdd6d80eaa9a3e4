// The sdl backend: a real window showing the emulated screen, the host's
// pointer shaped from the driver's masks, and BIOS key codes from key events.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/backend.h"
#include "host/host.h"

namespace {

using Clock = std::chrono::steady_clock;

// While the program works it polls for an abort thousands of times a
// second: the window's events are taken at most once a millisecond and the
// screen is presented at most once a frame, and less often when presenting
// is slow, so that it never takes more than about a fifth of the time.
constexpr Clock::duration event_interval = std::chrono::milliseconds(1);
constexpr Clock::duration frame_interval = std::chrono::microseconds(16667);

struct SdlState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_w = 0, texture_h = 0;
    SDL_Cursor* cursor = nullptr;
    int cursor_scale = 0;
    SDL_Rect area{0, 0, 640, 480};  // where the screen lies in the window
    Clock::time_point last_events{}, last_present{};
    Clock::duration present_cost{};
    bool failed = false;
    bool vsync = false;  // presents wait for the display (the fly mode's frames)
    std::vector<uint32_t> pixels;
    bool held_release = false;  // a release kept for the next poll
    SDL_Event held{};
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
    // held or not by the key's own scan code, whatever the modifiers
    const uint16_t plain = sdl_key_code(e.keysym.scancode, 0);
    if (plain) host_key_held(static_cast<uint8_t>(plain >> 8), e.type == SDL_KEYDOWN);
    if (e.type != SDL_KEYDOWN) return;
    const uint16_t code = sdl_key_code(e.keysym.scancode, e.keysym.mod);
    if (code) host_key_pressed(code);
}

// The 4:3 area of the window that shows the screen: the largest factor that
// fits, whole for the panel where it can be, centred.
void compute_area() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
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
    SDL_GetRendererOutputSize(sdl.renderer, &ow, &oh);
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
        std::vector<uint8_t> data, mask;
        sdl_cursor_bits(m.shape, scale, data, mask);
        const int size = 16 * scale;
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

void present(bool in_step = false) {
    HostVideo& v = host_video();
    if (!sdl.renderer) return;
    // Only frames shown one by one wait for the display: a present in the
    // middle of long work must not hold the work up.
    if (in_step != sdl.vsync && SDL_RenderSetVSync(sdl.renderer, in_step ? 1 : 0) == 0) sdl.vsync = in_step;
    const Clock::time_point start = Clock::now();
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
    const Clock::time_point end = Clock::now();
    sdl.present_cost = end - start;
    sdl.last_present = end;
}

void handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: host_request_quit(); break;
        case SDL_MOUSEMOTION: {
            int x, y;
            to_panel(e.motion.x, e.motion.y, x, y);
            host_mouse_moved(x, y);
            break;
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
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: key_event(e.key); break;
        case SDL_MOUSEWHEEL:
            host_mouse_wheel_turned(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) host_keys_released();
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                compute_area();
                host_mark_dirty();
            }
            break;
        default: break;
    }
}

bool frame_due(Clock::time_point now) {
    return now - sdl.last_present >= std::max(frame_interval, 4 * sdl.present_cost);
}

bool press_unseen(const SDL_Event& e) {
    return host_mouse().press_unseen[e.button.button == SDL_BUTTON_LEFT ? 0 : 1];
}

// A quick click can bring its press and release before the program has
// looked at the mouse: the release waits until a mouse call has reported
// the button down, as a person's click would show it.
void take_event(const SDL_Event& e) {
    if (e.type == SDL_MOUSEBUTTONUP &&
        (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT) && press_unseen(e)) {
        sdl.held = e;
        sdl.held_release = true;
    } else {
        handle(e);
    }
}

void take_events() {
    if (sdl.held_release && !press_unseen(sdl.held)) {
        sdl.held_release = false;
        handle(sdl.held);
    }
    SDL_Event e;
    while (!sdl.held_release && SDL_PollEvent(&e)) take_event(e);
    update_cursor();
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

// Screen mask 1 and pointer mask 0 leave the screen as it is, 0 and 0 paint
// black, 0 and 1 white, 1 and 1 invert; SDL's cursor takes (data, mask) 0 0
// as transparent, 1 1 black, 0 1 white and 1 0 inverted. Plain integers:
// GCC 12 at -O2 folded !(a ^ o) on two bools here to 1 for every pixel, and
// the pointer became an opaque square.
void sdl_cursor_bits(const uint16_t shape[32], int scale, std::vector<uint8_t>& data,
                     std::vector<uint8_t>& mask) {
    const int size = 16 * scale;
    data.assign(static_cast<size_t>(size) * size / 8, 0);
    mask.assign(data.size(), 0);
    for (int y = 0; y < size; ++y) {
        const unsigned screen = shape[y / scale], pointer = shape[16 + y / scale];
        for (int x = 0; x < size; ++x) {
            const int bit = 15 - x / scale;
            const unsigned a = (screen >> bit) & 1u, o = (pointer >> bit) & 1u;
            const size_t byte = static_cast<size_t>(y) * size / 8 + x / 8;
            const uint8_t b = static_cast<uint8_t>(0x80u >> (x & 7));
            if (a == o) data[byte] |= b;  // black or inverted
            if (a == 0) mask[byte] |= b;  // painted over the screen
        }
    }
}

bool sdl_open() {
    if (sdl.window) return true;
    if (sdl.failed) return false;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the host handles SIGINT and SIGTERM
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
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED);
    if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl.renderer) {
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

void sdl_pump(PumpFor) {
    if (!sdl.window) return;
    const Clock::time_point now = Clock::now();
    if (now - sdl.last_events < event_interval) return;
    sdl.last_events = now;
    take_events();
    if (host_video().dirty && frame_due(now)) present();
}

void sdl_present_frame() {
    if (!sdl.window) return;
    take_events();
    present(true);
}

void sdl_show_progress() {
    if (sdl.window && host_video().dirty && frame_due(Clock::now())) present();
}

void sdl_idle(int longest_ms) {
    if (!sdl.window) return;
    take_events();
    if (host_video().dirty) present();
    SDL_Event e;
    if (!sdl.held_release && SDL_WaitEventTimeout(&e, longest_ms)) take_event(e);
    sdl.last_events = {};  // what arrived meanwhile is taken by the next poll
}

void sdl_close() {
    if (sdl.cursor) SDL_FreeCursor(sdl.cursor);
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window) SDL_DestroyWindow(sdl.window);
    sdl = SdlState{};
    SDL_Quit();
}
