// The entry of the sdl backend library.
#include "host/sdl_module.h"

// Hands the program a static table of this library's window functions, or null when the caller's
// version differs from sdl_module_version.
extern "C" __attribute__((visibility("default"))) const SdlBackendOps* zeltamar_sdl_backend(
    int version) {
    // Filled by position: entries must keep the field order of SdlBackendOps.
    static const SdlBackendOps ops = {window_open,          window_pump,         window_show_progress,
                                      window_idle,          window_present_frame, window_mode_changed,
                                      window_close,         window_title_changed, sdl_key_code,
                                      sdl_cursor_bits};
    return version == sdl_module_version ? &ops : nullptr;
}
