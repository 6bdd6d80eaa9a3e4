// The sdl backend is a shared library of its own (libzeltamar_sdl.so, the
// one part of the program linked with SDL 2), loaded the first time a window
// is asked for: a batch run or a test that opens no window never loads SDL
// and its many libraries. The functions of backend.h forward to it.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/backend.h"
#include "host/host.h"
#include "host/sdl_module.h"

namespace {

const SdlBackendOps* backend = nullptr;
bool load_tried = false;

// The services of the host the backend calls back into.
const HostServices services = {
    host_mouse, host_video, host_mark_dirty, host_dac_index_for_pixel, host_mouse_moved,
    host_mouse_button, host_key_pressed, host_request_quit,
};

// The directory of the executable, with its '/'.
std::string executable_directory() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    const std::string p(exe, static_cast<size_t>(n));
    return p.substr(0, p.rfind('/') + 1);
}

const SdlBackendOps* load() {
    if (load_tried) return backend;
    load_tried = true;
    // Beside the executable in a build, in the library directory when
    // installed, else wherever the dynamic loader looks.
    const std::string dir = executable_directory();
    void* module = nullptr;
    for (const std::string& path : {dir + sdl_module_name, dir + ZELTAMAR_SDL_FROM_BIN "/" + sdl_module_name})
        if (!module && !dir.empty()) module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) module = dlopen(sdl_module_name, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "zeltamar: the window needs SDL 2, which could not be loaded: %s\n", dlerror());
        return nullptr;
    }
    const auto entry = reinterpret_cast<SdlModuleEntry>(dlsym(module, sdl_module_entry));
    backend = entry ? entry(&services, sdl_module_version) : nullptr;
    if (!backend) std::fprintf(stderr, "zeltamar: %s is not this program's window backend\n", sdl_module_name);
    return backend;
}

}  // namespace

uint16_t sdl_key_code(int scancode, int modifiers) {
    const SdlBackendOps* b = load();
    return b ? b->key_code(scancode, modifiers) : 0;
}

bool sdl_open() {
    const SdlBackendOps* b = load();
    return b && b->open();
}

void sdl_pump(PumpFor what, bool may_wait) {
    if (backend) backend->pump(what, may_wait);
}

void sdl_mode_changed() {
    if (backend) backend->mode_changed();
}

void sdl_close() {
    if (backend) backend->close();
}
