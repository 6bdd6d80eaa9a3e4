// The life of the process: start-up, the single way out through `shutdown`,
// the fatal-error paths, "Spawn DOS", and the shared memory operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AppState {
    std::vector<std::string> environment;  // kept at start for the shell
    bool batch = false;                    // the batch command line runs
};
extern AppState app;

// The whole program: start-up steps 1..15, the command loop, shutdown (0).
// `argument` is the landscape file named on the command line, or null.
[[noreturn]] void run_program(const char* argument);
// Steps 1..14 without the command loop (also used by the batch command line
// and the tests). Returns normally when the program is ready for commands.
void start_program(const char* argument);

[[noreturn]] void shutdown(int exit_code);
void restore_screen();
[[noreturn]] void fatal_error(const char* message);        // "Oh no!", exit 20
[[noreturn]] void fatal_error_early(const char* message);  // exit 10, temp files stay
void dos_shell();

// Shared memory operations over buffers of any size; copies ascend and
// assume the buffers do not overlap.
void fill_bytes(void* dst, uint8_t value, size_t count);
void fill_words(int16_t* dst, int16_t value, size_t count);
void fill_dwords(int32_t* dst, int32_t value, size_t count);
void copy_bytes(void* dst, const void* src, size_t count);
void copy_words(int16_t* dst, const int16_t* src, size_t count);
void copy_dwords(int32_t* dst, const int32_t* src, size_t count);
// Not empty and every character a digit, "." or "-".
bool is_numeric_text(const char* text);
