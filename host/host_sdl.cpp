// The sdl backend: a real window showing the emulated screen, the host's
// pointer shaped from the driver's masks, and BIOS key codes from key events.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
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

void show_surface(HostVideo& v, SDL_Surface* window);

void present_surface() {
    HostVideo& v = host_video();
    SDL_Surface* window = SDL_GetWindowSurface(sdl.window);
    if (!window) return;
    const Clock::time_point start = Clock::now();
    v.dirty = false;
    show_surface(v, window);
    const Clock::time_point end = Clock::now();
    sdl.present_cost = end - start;
    sdl.last_present = end;
}

void show_surface(HostVideo& v, SDL_Surface* window) {
    if (v.mode == text_mode) {
        SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
        SDL_UpdateWindowSurface(sdl.window);
        sdl.shown_mode = v.mode;
        return;
    }
    // The screen in the window's own pixel format, so that scaling it into
    // the window is a plain stretch without a conversion per pixel.
    bool full = sdl.full || v.mode != sdl.shown_mode;
    if (!sdl.screen || sdl.screen->w != v.width || sdl.screen->h != v.height ||
        sdl.screen->format->format != window->format->format) {
        if (sdl.screen) SDL_FreeSurface(sdl.screen);
        sdl.screen = SDL_CreateRGBSurfaceWithFormat(0, v.width, v.height, 32, window->format->format);
        if (!sdl.screen) return;
        full = true;
    }
    uint32_t palette[256];
    const int colours = v.mode == panel_mode ? 16 : 256;
    auto to8 = [](uint8_t six) { return static_cast<Uint8>((six << 2) | (six >> 4)); };
    for (int i = 0; i < colours; ++i) {
        const uint8_t* c = v.dac[v.mode == panel_mode ? host_dac_index_for_pixel(i) : i];
        palette[i] = SDL_MapRGB(sdl.screen->format, to8(c[0]), to8(c[1]), to8(c[2]));
    }
    full = full || std::memcmp(palette, sdl.shown_palette, sizeof(uint32_t) * colours) != 0;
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

// `in_step`: a frame shown one by one (the fly mode), which the renderer
// waits for the display with; the window surface shows it at once.
void present(bool in_step = false) {
    HostVideo& v = host_video();
    if (!sdl.renderer) {
        if (sdl.window) present_surface();
        return;
    }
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
        host_screen_pixels(sdl.pixels.data(), rgb_of);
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
        case SDL_DROPFILE:
            if (e.drop.file) {
                host_file_dropped(e.drop.file);
                SDL_free(e.drop.file);
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) host_keys_released();
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                compute_area();
                sdl.full = true;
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

uint16_t sdl_key_code(int scancode, int modifiers) {
    // SDL's scan codes are the USB usage ids
    int mods = 0;
    if (modifiers & KMOD_SHIFT) mods |= key_shift;
    if (modifiers & KMOD_CTRL) mods |= key_ctrl;
    if (modifiers & KMOD_ALT) mods |= key_alt;
    if (modifiers & KMOD_CAPS) mods |= key_caps;
    if (modifiers & KMOD_NUM) mods |= key_num;
    return bios_key_code(scancode, mods);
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
    window_title_changed();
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
    if (!sdl.held_release && SDL_WaitEventTimeout(&e, longest_ms > 0 ? longest_ms : 10)) take_event(e);
    sdl.last_events = {};  // what arrived meanwhile is taken by the next poll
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

bool window_open() { return sdl_open(); }
void window_pump(PumpFor what) { sdl_pump(what); }
void window_show_progress() { sdl_show_progress(); }
void window_idle(int longest_ms) { sdl_idle(longest_ms); }
void window_present_frame() { sdl_present_frame(); }
void window_mode_changed() { sdl_mode_changed(); }
void window_close(int) { sdl_close(); }

// The title is UTF-8; X11 takes it as such only in a UTF-8 character type
// locale, which the program otherwise never sets.
void window_title_changed() {
    if (!sdl.window) return;
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string kept = current ? current : "C";
    const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    SDL_SetWindowTitle(sdl.window, host_window_title());
    if (utf8) std::setlocale(LC_CTYPE, kept.c_str());
}
