// The life of the process: start-up, the single way out through `shutdown`,
// the early fatal-error path and "Spawn DOS".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// `app`, the record of the application layer, is in app/state.h.

// The whole program on the panel: start-up, the command loop, shutdown (0).
// `argument` is the landscape file named on the command line, or null.
[[noreturn]] void run_program(const char* argument);
// Start-up as far as the command loop (also used by the batch command line
// and the tests): the mouse driver, the temporary paths, the panel, big_buf,
// the palette, the swap files, the row buffers, the view and the first
// landscape with its map. Returns when the program is ready for commands.
void start_program(const char* argument);

[[noreturn]] void shutdown(int exit_code);
void restore_screen();
// A failure before the swap store exists: told as fatal_error tells it
// (core/hooks.h), then exit 10; the temporary files stay.
[[noreturn]] void fatal_error_early(const char* message);
void dos_shell();

// Not empty and every character a digit, "." or "-".
bool is_numeric_text(const char* text);

// The layer's record, which holds the state of this header.
#include "app/state.h"
