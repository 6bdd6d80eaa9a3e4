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

enum class InputKind { move, press, release, key, ticks, close };
struct InputStep {
    InputKind kind;
    int a = 0;  // x, button (0 left, 1 right), key code or tick count
    int b = 0;  // y
};
// Mouse steps are taken by the mouse services, key steps by the keyboard
// service, tick and close steps by either; one step per service call.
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
void input_type(const char* text);
void input_drop(const char* path);  // a file dropped on the window  // printable characters and "\r" (Enter)
