// Scenes for renderer tests: the work buffers, a deterministic landscape
// with plausible colour classes and brightnesses, and the picture mode.
#pragma once

#include <cstdint>
#include <vector>

// The three projected-row buffers, as start-up allocates them.
void allocate_work_buffers();
// big_buf and the grids filled with a relief of hills, valleys and sea,
// classes by height (trees, bare ground, snow, water; every fourth tree
// triangle carries a tree) and brightness by slope; the height range is
// scanned and all three grids are parked.
void build_relief_scene();
// The start-up view of that landscape: camera (3840, 7680, highest), target
// (3840, 0, lowest), heading and pitch from them, haze from their distance.
void start_up_view();
// Picture driver `index` selected, its mode entered, its memory cleared
// and the picture palette loaded.
void enter_picture(int index);
// A copy of the picture memory (width x height bytes).
std::vector<uint8_t> picture_pixels();
// How many bytes of the picture memory are not 0.
long painted_pixels();
