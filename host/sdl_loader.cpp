// The sdl backend is a shared library of its own (libzeltamar_sdl.so, the
// one part of the program linked with SDL 2), loaded the first time a window
// is asked for: a batch run or a test that opens no window never loads SDL
// and its many libraries. The window functions of backend.h forward to it.
#include <cstdio>
#include <string>

#include "host/backend.h"
#include "host/host.h"
#include "host/sdl_module.h"

namespace {

const SdlBackendOps* backend = nullptr;
bool load_tried = false;

const SdlBackendOps* load() {
    if (load_tried) return backend;
    load_tried = true;
    std::string why;
    const auto entry = reinterpret_cast<SdlModuleEntry>(host_module_entry(sdl_module_name, sdl_module_entry, why));
    if (!entry) {
        std::fprintf(stderr, "zeltamar: the window needs SDL 2, which could not be loaded: %s\n", why.c_str());
        return nullptr;
    }
    backend = entry(sdl_module_version);
    if (!backend) std::fprintf(stderr, "zeltamar: %s is not this program's window backend\n", sdl_module_name);
    return backend;
}

}  // namespace

bool window_open() {
    const SdlBackendOps* b = load();
    return b && b->open();
}

void window_pump(PumpFor what) {
    if (backend) backend->pump(what);
}

void window_show_progress() {
    if (backend) backend->show_progress();
}

void window_idle(int longest_ms) {
    if (backend) backend->idle(longest_ms);
}

void window_present_frame() {
    if (backend) backend->present_frame();
}

void window_mode_changed() {
    if (backend) backend->mode_changed();
}

void window_close(int exit_code) {
    if (backend) backend->close(exit_code);
}

void window_title_changed() {
    if (backend) backend->title_changed();
}

uint16_t sdl_key_code(int scancode, int modifiers) {
    const SdlBackendOps* b = load();
    return b ? b->key_code(scancode, modifiers) : 0;
}

void sdl_cursor_bits(const uint16_t shape[32], int scale, std::vector<uint8_t>& data, std::vector<uint8_t>& mask) {
    const SdlBackendOps* b = load();
    if (b) {
        b->cursor_bits(shape, scale, data, mask);
    } else {
        data.clear();
        mask.clear();
    }
}
