// The web backend: the emulated screen in a <canvas>, the mouse driver fed by
// pointer events, the BIOS key queue by keyboard events, files in the
// browser's storage. Built only with Emscripten; the page (web/index.html)
// holds the event queue and the file list, this side takes from it.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/backend.h"
#include "host/host.h"

namespace {

struct WebState {
    bool open = false;
    std::vector<uint32_t> pixels;  // RGBA bytes in memory order
    double last_present = 0;
    double last_yield = 0;
    uint16_t cursor_shape[32] = {};
    int cursor_hot_x = -1, cursor_hot_y = -1;
    int cursor_shown = -1;
};

WebState web;

// Events queued by the page: [kind, a, b]; kinds as below.
enum WebEvent {
    event_none = 0, event_move = 1, event_button = 2, event_key = 3, event_expose = 4,
    event_key_up = 5, event_wheel = 6, event_blur = 7,
};

EM_JS(int, web_take_event, (int* a, int* b), {
    const e = Module.zeltamarEvents.shift();
    if (!e) return 0;
    HEAP32[a >> 2] = e[1];
    HEAP32[b >> 2] = e[2];
    return e[0];
});

// Waits until the page queues an event or `ms` pass; the tab is idle meanwhile.
EM_ASYNC_JS(int, web_wait_event, (int ms), {
    if (Module.zeltamarEvents.length) return 1;
    return await new Promise(resolve => {
        const timer = setTimeout(() => { Module.zeltamarWake = null; resolve(0); }, ms);
        Module.zeltamarWake = () => { clearTimeout(timer); Module.zeltamarWake = null; resolve(1); };
    });
});

// Gives the browser a turn (to show the canvas and take events) during long work.
EM_ASYNC_JS(void, web_yield, (), {
    await new Promise(resolve => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
    });
});

EM_JS(void, web_show, (const uint8_t* rgba, int width, int height), {
    Module.zeltamarShow(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});

EM_JS(void, web_set_cursor, (const uint16_t* masks, int hot_x, int hot_y, int shown), {
    Module.zeltamarCursor(HEAPU16.slice(masks >> 1, (masks >> 1) + 32), hot_x, hot_y, shown);
});

EM_JS(void, web_requeue_button, (int button, int down), {
    Module.zeltamarEvents.unshift([ 2, button, down ]);
});

EM_JS(void, web_ended, (int code), { Module.zeltamarEnded(code); });

EM_JS(double, web_now, (), { return performance.now(); });

EM_JS(void, web_note_exit, (int code), { Module.zeltamarExited(code); });

uint32_t rgba_of(const uint8_t c[3]) {
    auto to8 = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    return 0xFF000000u | (to8(c[2]) << 16) | (to8(c[1]) << 8) | to8(c[0]);
}

void present() {
    HostVideo& v = host_video();
    if (v.mode == text_mode) return;  // the panel comes back with the next graphics mode
    web.pixels.resize(static_cast<size_t>(v.width) * v.height);
    host_screen_pixels(web.pixels.data(), rgba_of);
    web_show(reinterpret_cast<const uint8_t*>(web.pixels.data()), v.width, v.height);
    v.dirty = false;
    web.last_present = web_now();
}

void update_cursor() {
    HostMouse& m = host_mouse();
    const int shown = m.hide_count >= 0 ? 1 : 0;
    if (!m.shape_changed && shown == web.cursor_shown) return;
    m.shape_changed = false;
    web.cursor_shown = shown;
    web_set_cursor(m.shape, m.hot_x, m.hot_y, shown);
}

// Takes what the page queued; true when anything arrived.
bool take_events() {
    bool any = false;
    int a = 0, b = 0;
    while (const int kind = web_take_event(&a, &b)) {
        any = true;
        switch (kind) {
            case event_move: host_mouse_moved(a, b); break;
            case event_button:
                // A quick click: the release waits until a mouse call has
                // seen the press, as in the window.
                if (!(b & 1) && host_mouse().press_unseen[a & 1]) {
                    web_requeue_button(a, b);
                    return true;
                }
                host_mouse_button(a & 1, b & 1);
                break;
            case event_key:
            case event_key_up: {
                // held or not by the key's own scan code, whatever the modifiers
                const uint16_t plain = bios_key_code(a, 0);
                if (plain) host_key_held(static_cast<uint8_t>(plain >> 8), kind == event_key);
                const uint16_t code = kind == event_key ? bios_key_code(a, b) : 0;
                if (code) host_key_pressed(code);
                break;
            }
            case event_wheel: host_mouse_wheel_turned(a); break;
            case event_blur: host_keys_released(); break;
            case event_expose: host_mark_dirty(); break;
            default: break;
        }
    }
    return any;
}

}  // namespace

bool window_open() {
    web.open = true;
    return true;
}

void window_mode_changed() { present(); }
void window_title_changed() { emscripten_set_window_title(host_window_title()); }

void window_pump(PumpFor) {
    take_events();
    update_cursor();
    // Long work polls here: the page gets a turn about 30 times a second to
    // show the screen and take events.
    const double now = web_now();
    if (now - web.last_yield >= 33) {
        if (host_video().dirty) present();
        web_yield();
        web.last_yield = web_now();
    }
}

void window_show_progress() {
    if (host_video().dirty && web_now() - web.last_present >= 16) present();
}

void window_idle(int longest_ms) {
    if (host_video().dirty) present();
    if (!take_events()) web_wait_event(longest_ms > 0 ? longest_ms : 100);
    update_cursor();
    web.last_yield = web_now();
}

// A frame of the fly mode: shown, and the page given its turn to put it on
// the canvas.
void window_present_frame() {
    take_events();
    present();
    web_yield();
    web.last_yield = web_now();
}

void window_close(int exit_code) {
    if (!web.open) return;
    web.open = false;
    web_ended(exit_code);
}

void web_exiting(int exit_code) { web_note_exit(exit_code); }

// The page writes no PNG files: the file formats a person saves here are the
// program's own.
bool host_save_png(const char*) { return false; }
bool host_write_png(const char*, int, int, const uint8_t*) { return false; }
