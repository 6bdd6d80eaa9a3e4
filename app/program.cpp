// Shutdown, the fatal-error paths, the temporary file paths and the shared
// memory operations.
#include "app/program.h"

#include <cstdio>
#include <cstring>

#include "core/paths.h"
#include "host/host.h"
#include "ui/dialog.h"
#include "ui/screen.h"

AppState app;

void restore_screen() {
    mouse_hide();
    restore_video_mode();
}

void shutdown(int exit_code) {
    delete_temp_files();
    restore_screen();
    host_exit(exit_code);
}

void fatal_error(const char* message) {
    if (app.batch) std::fprintf(stderr, "%s\n", message);
    mouse_reset();
    message_box(message, "Oh no!", "Oh no!");
    shutdown(20);
}

void fatal_error_early(const char* message) {
    if (app.batch) std::fprintf(stderr, "%s\n", message);
    mouse_reset();
    message_box(message, "Oh no!", "Oh no!");
    restore_screen();
    host_exit(10);
}

void fill_bytes(void* dst, uint8_t value, size_t count) { std::memset(dst, value, count); }

void fill_words(int16_t* dst, int16_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) dst[i] = value;
}

void fill_dwords(int32_t* dst, int32_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) dst[i] = value;
}

void copy_bytes(void* dst, const void* src, size_t count) { std::memcpy(dst, src, count); }

void copy_words(int16_t* dst, const int16_t* src, size_t count) {
    std::memcpy(dst, src, count * sizeof *dst);
}

void copy_dwords(int32_t* dst, const int32_t* src, size_t count) {
    std::memcpy(dst, src, count * sizeof *dst);
}

bool is_numeric_text(const char* text) {
    if (!text || !*text) return false;
    for (const char* p = text; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '-')) return false;
    return true;
}
