// Services of the host for tests only: the machine changed under a running
// program, the process exit caught, counters of what the program did, and
// the scripted input of the headless backend.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

void host_reconfigure(const HostConfig& config);  // change the machine, keep the state

// Replaces the end of the process: the hook must not return to the caller
// (a test throws a value of its own).
using HostExitHook = void (*)(int code);
void host_set_exit_hook(HostExitHook hook);

uint64_t host_vesa_window_calls();  // count of 4F05h calls
int host_mouse_hide_count();        // 0 shown, negative hidden

// ---------------------------------------------------------------------------
// Headless scripted input

enum class InputKind { move, press, release, key, ticks, close, key_down, key_up, wheel, wait };
struct InputStep {
    InputKind kind;
    int a = 0;  // x, button (0 left, 1 right), key code, tick count, scan code,
                // wheel clicks or milliseconds
    int b = 0;  // y
};
// Mouse and wheel steps are taken by the mouse services, key, key-down,
// key-up and wait steps by the keyboard service, tick and close steps by
// either; one step per service call. A wait moves host_time_ms on.
void host_push_input(const InputStep& step);
void host_clear_input();
size_t host_pending_input();
void host_set_clock(uint32_t ticks);  // headless virtual clock (taken modulo a day)

// Test helpers built on host_push_input.
void input_move(int x, int y);
void input_press(int button = 0);
void input_release(int button = 0);
void input_click(int x, int y, int button = 0);
void input_key(uint16_t code);
void input_type(const char* text);  // printable characters and "\r" (Enter)
void input_key_down(uint8_t scan);  // held until input_key_up
void input_key_up(uint8_t scan);
void input_wheel(int clicks);
void input_wait(int ms);  // host_time_ms moves on by ms when a key read takes it

void input_drop(const char* path);  // a file dropped on the window

uint64_t host_frames_presented();  // host_present_frame calls that showed a changed screen
