// The seam between the host and its sdl backend library: the host hands the
// library its services, the library hands back its operations. Internal to
// host/.
#pragma once

#include <cstdint>
#include <vector>

#include "host/backend.h"
#include "host/host.h"

constexpr const char* sdl_module_name = "libzeltamar_sdl.so";
constexpr const char* sdl_module_entry = "zeltamar_sdl_backend";
constexpr int sdl_module_version = 3;  // both sides built from the same sources

struct HostServices {
    HostMouse& (*mouse)();
    HostVideo& (*video)();
    void (*mark_dirty)();
    int (*dac_index_for_pixel)(int value);
    void (*mouse_moved)(int x, int y);
    void (*mouse_button)(int button, bool down);
    void (*key_pressed)(uint16_t code);
    void (*request_quit)();
    void (*file_dropped)(const char* path);
    const char* (*window_title)();
};

struct SdlBackendOps {
    bool (*open)();
    void (*pump)(PumpFor what);
    void (*show_progress)();
    void (*idle)();
    void (*mode_changed)();
    void (*close)(int exit_code);
    void (*title_changed)();
    uint16_t (*key_code)(int scancode, int modifiers);
    void (*cursor_bits)(const uint16_t shape[32], int scale, std::vector<uint8_t>& data, std::vector<uint8_t>& mask);
};

// Null when the version differs.
using SdlModuleEntry = const SdlBackendOps* (*)(const HostServices* services, int version);
