// The seam between the host and its sdl backend library: the library hands
// back its operations; it calls the host's functions in the program, which
// exports them. Internal to host/.
#pragma once

#include <cstdint>
#include <vector>

#include "host/backend.h"
#include "host/host.h"

constexpr const char* sdl_module_name = "libzeltamar_sdl.so";
constexpr const char* sdl_module_entry = "zeltamar_sdl_backend";
constexpr int sdl_module_version = 5;  // both sides built from the same sources

struct SdlBackendOps {
    bool (*open)();
    void (*pump)(PumpFor what);
    void (*show_progress)();
    void (*idle)(int longest_ms);
    void (*present_frame)();
    void (*mode_changed)();
    void (*close)(int exit_code);
    void (*title_changed)();
    uint16_t (*key_code)(int scancode, int modifiers);
    void (*cursor_bits)(const uint16_t shape[32], int scale, std::vector<uint8_t>& data, std::vector<uint8_t>& mask);
};

// Null when the version differs.
using SdlModuleEntry = const SdlBackendOps* (*)(int version);
