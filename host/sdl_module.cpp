// The entry of the sdl backend library: the host functions the backend
// calls reach the program through the services it was handed.
#include "host/sdl_module.h"

namespace {
const HostServices* host = nullptr;
}  // namespace

HostMouse& host_mouse() { return host->mouse(); }
HostVideo& host_video() { return host->video(); }
void host_mark_dirty() { host->mark_dirty(); }
int host_dac_index_for_pixel(int value) { return host->dac_index_for_pixel(value); }
void host_mouse_moved(int x, int y) { host->mouse_moved(x, y); }
void host_mouse_button(int button, bool down) { host->mouse_button(button, down); }
void host_key_pressed(uint16_t code) { host->key_pressed(code); }
void host_request_quit() { host->request_quit(); }
void host_file_dropped(const char* path) { host->file_dropped(path); }
const char* host_window_title() { return host->window_title(); }

extern "C" __attribute__((visibility("default"))) const SdlBackendOps* zeltamar_sdl_backend(
    const HostServices* services, int version) {
    static const SdlBackendOps ops = {window_open,         window_pump,  window_show_progress, window_idle,
                                      window_mode_changed, window_close, window_title_changed, sdl_key_code,
                                      sdl_cursor_bits};
    if (version != sdl_module_version || !services) return nullptr;
    host = services;
    return &ops;
}
