// The life of the process: start-up, the single way out through `shutdown`,
// the fatal-error paths, the temporary file paths, "Spawn DOS", and the
// shared memory operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t path_capacity = 4096;

// A temporary path: the directory (up to path_capacity - 1 characters), a
// separator and a name of 9 characters always fit.
constexpr size_t temp_path_capacity = path_capacity + 16;

struct TempPaths {
    char mount[temp_path_capacity] = "MOUNT.TMP";
    char color[temp_path_capacity] = "COLOR.TMP";
    char brite[temp_path_capacity] = "BRITE.TMP";
    char picture[temp_path_capacity] = "ZELTA.TMP";
    char topo[temp_path_capacity] = "TOPO.TMP";
};

struct AppState {
    TempPaths temp;
    std::vector<std::string> environment;  // kept at start for the shell
    int32_t* p0 = nullptr;                 // renderer row buffers, 1,032 entries each
    int32_t* p1 = nullptr;
    int32_t* p2 = nullptr;
    bool batch = false;                    // the batch command line runs
};
extern AppState app;

constexpr uint32_t work_buffer_bytes = 4128;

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
void temp_paths_init(const std::vector<std::string>& environment);
void dos_shell();
void delete_temp_files();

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
