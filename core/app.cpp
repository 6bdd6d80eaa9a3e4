// Shutdown, the fatal-error paths, the temporary file paths and the shared
// memory operations.
#include "core/app.h"

#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "ui/dialog.h"
#include "ui/screen.h"

// Ends the process in an orderly way, works out where the temporary files live, and supplies small
// fill, copy and text helpers. temp_paths_init must run before the files are used, since it
// replaces the bare default names in app.temp with full paths that delete_temp_files later
// removes. Both fatal-error routes report first and then leave through host_exit, one of them by
// way of shutdown.
AppState app;

void delete_temp_files() {
    std::remove(app.temp.mount);
    std::remove(app.temp.color);
    std::remove(app.temp.brite);
    std::remove(app.temp.picture);
    std::remove(app.temp.topo);
}

void restore_screen() {
    mouse_hide();
    restore_video_mode();
}

// The files go first because host_exit does not come back.
void shutdown(int exit_code) {
    delete_temp_files();
    restore_screen();
    host_exit(exit_code);
}

void fatal_error(const char* message) {
    // A batch run also gets the text on stderr, written before the message box is opened.
    if (app.batch) std::fprintf(stderr, "%s\n", message);
    mouse_reset();
    message_box(message, "Oh no!", "Oh no!");
    shutdown(20);
}

void fatal_error_early(const char* message) {
    if (app.batch) std::fprintf(stderr, "%s\n", message);
    mouse_reset();
    message_box(message, "Oh no!", "Oh no!");
    // shutdown is bypassed here because it would delete the temporary files.
    restore_screen();
    host_exit(10);
}

void temp_paths_init(const std::vector<std::string>& environment) {
    char dir[path_capacity];
    host_current_directory(dir, sizeof dir);
    for (const std::string& e : environment) {
        if (e.compare(0, 9, "ZTEMPDIR=") == 0) {
            // The prefix "ZTEMPDIR=" is 9 characters long, so the value starts at offset 9. The
            // first match wins, and without one the current directory stays.
            std::snprintf(dir, sizeof dir, "%s", e.c_str() + 9);
            break;
        }
    }
    // One program, one set of temporary files: a directory another running
    // program uses gives this one a private directory inside it.
    std::string claimed;
    host_claim_temp_directory(dir, claimed);
    std::snprintf(dir, sizeof dir, "%s", claimed.c_str());
    const size_t n = std::strlen(dir);
    // A slash is added only where needed: "/tmp/z" gives "/tmp/z/MOUNT.TMP", but "C:" gives
    // "C:MOUNT.TMP".
    const char* separator = (n == 0 || dir[n - 1] == ':' || dir[n - 1] == '/') ? "" : "/";
    auto build = [&](char* out, const char* name) {
        std::snprintf(out, temp_path_capacity, "%s%s%s", dir, separator, name);
    };
    build(app.temp.mount, "MOUNT.TMP");
    build(app.temp.color, "COLOR.TMP");
    build(app.temp.brite, "BRITE.TMP");
    build(app.temp.picture, "ZELTA.TMP");
    build(app.temp.topo, "TOPO.TMP");
}

void fill_bytes(void* dst, uint8_t value, size_t count) { std::memset(dst, value, count); }

void fill_words(int16_t* dst, int16_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) dst[i] = value;
}

void fill_dwords(int32_t* dst, int32_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) dst[i] = value;
}

void copy_bytes(void* dst, const void* src, size_t count) { std::memcpy(dst, src, count); }

// The count is in elements, not bytes.
void copy_words(int16_t* dst, const int16_t* src, size_t count) {
    std::memcpy(dst, src, count * sizeof *dst);
}

void copy_dwords(int32_t* dst, const int32_t* src, size_t count) {
    std::memcpy(dst, src, count * sizeof *dst);
}

// This checks characters, not form: "1-2" and "-" pass too, so a caller must still parse the text.
bool is_numeric_text(const char* text) {
    if (!text || !*text) return false;
    for (const char* p = text; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '-')) return false;
    return true;
}
