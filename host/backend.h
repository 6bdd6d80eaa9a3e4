// What host.cpp needs of a backend. Internal to host/.
#pragma once

#include <cstdint>
#include <vector>

enum class PumpFor { mouse, keyboard, clock, events };

// Mouse driver state shared by both backends (panel coordinates).
struct HostMouse {
    bool installed = true;
    int x = 320, y = 240;
    int buttons = 0;
    int hide_count = -1;  // the driver shows the pointer when this reaches 0
    struct Event { int count = 0; int x = 0; int y = 0; };
    Event press[2], release[2];
    bool press_unseen[2] = {false, false};  // pressed, not yet reported by a mouse call
    uint16_t shape[32] = {};
    int hot_x = 0, hot_y = 0;
    bool shape_changed = true;
    int wheel = 0;  // clicks not yet reported, positive away from the person
};
HostMouse& host_mouse();

// Called by the mouse drivers of the backends.
void host_mouse_moved(int x, int y);
void host_mouse_button(int button, bool down);
void host_key_pressed(uint16_t code);
void host_mouse_wheel_turned(int clicks);
// Key-down and key-up events, by BIOS scan code: what host_key_down reports.
void host_key_held(uint8_t scan, bool down);
void host_keys_released();  // the window lost the keyboard: nothing is held
void host_file_dropped(const char* path);

// The BIOS key code of a key press: a USB usage id (what SDL calls a scan
// code and a browser's KeyboardEvent.code names) with these modifiers; 0 when
// the BIOS would give no key.
enum KeyModifier : int { key_shift = 1, key_ctrl = 2, key_alt = 4, key_caps = 8, key_num = 16 };
uint16_t bios_key_code(int key, int modifiers);

// The SDL backend.
// The BIOS key code of a key press (an SDL scan code with SDL's modifier
// bits), 0 when the BIOS would give no key.
uint16_t sdl_key_code(int scancode, int modifiers);
bool sdl_open();                    // false when no window can be opened
void sdl_pump(PumpFor what);        // never waits
void sdl_show_progress();           // presents the screen when a frame is due
void sdl_idle(int longest_ms);      // presents, then waits up to longest_ms (0: 10) for an event
void sdl_mode_changed();            // after a mode set (shows or hides the window)
void sdl_present_frame();           // shows the screen now, in step with the display
void sdl_close();
// The driver's 32-word masks as SDL cursor bits (data, mask), each bit
// `scale` x `scale` pixels.
void sdl_cursor_bits(const uint16_t shape[32], int scale, std::vector<uint8_t>& data,
                     std::vector<uint8_t>& mask);

// The records of host_files.cpp (environment, temporary directory claim),
// parked with a HostSession.
struct HostFilesSession;
HostFilesSession* host_files_session_new();
void host_files_session_delete(HostFilesSession* session);
void host_files_session_swap(HostFilesSession& session);

// The window of this build, SDL's natively, a browser page's under
// Emscripten: what host.cpp calls for every backend but headless.
bool window_open();                   // false when no window can be opened
void window_pump(PumpFor what);        // never waits
void window_show_progress();           // presents the screen when a frame is due
void window_idle(int longest_ms);      // presents, then waits a moment (0), or at most longest_ms, for an event
void window_present_frame();           // shows the screen now, in step with the display where it can
void window_mode_changed();           // after a mode set
void window_title_changed();          // host_window_title() is the title now
void window_close(int exit_code);
void web_exiting(int exit_code);  // Emscripten builds: tells the page the program ends

// The current graphics mode's screen as 32-bit pixels, row after row
// (width x height), each made by `colour` from the three 6-bit components of
// the DAC register it shows: what a window backend presents.
void host_screen_pixels(uint32_t* out, uint32_t (*colour)(const uint8_t dac[3]));
