// The colour table: 256 entries of a reserved byte and red, green, blue,
// indexed by colour class. Fixed roles: 23 exposure, 24 contrast (their red
// bytes), 25 sky haze, 26 haze, 32 ocean, 33 sky, 34-37 tree, 38-41 bare,
// 42-45 snow, 46-49 cliff, 50 beach, 51-55 water, 56-63 derived per render.
#pragma once

#include <cstdint>

struct ColourEntry {
    uint8_t reserved = 0;
    uint8_t red = 0, green = 0, blue = 0;
};
static_assert(sizeof(ColourEntry) == 4);

enum : int {
    class_exposure = 23,
    class_contrast = 24,
    class_sky_haze = 25,
    class_haze = 26,
    class_ocean = 32,
    class_sky = 33,
};

struct ColourTable {
    ColourEntry entry[256];
};
extern const ColourTable initial_colour_table;

// The layer's record, which holds the state of this header.
#include "core/state.h"
