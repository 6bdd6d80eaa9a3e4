// The topographic map with its two markers, the pointer readout, the points
// placed on it, the light direction dial over it, and its copy in TOPO.TMP.
#pragma once

#include <cstdint>

// A marker on the map and the pixels it covers (5 for the target, 8 for the camera).
struct Marker {
    bool drawn = false;
    int x = 0, y = 0;  // screen centre
    uint8_t saved[8] = {};
};

struct MapViewState {
    Marker target, camera;
    uint8_t* topo_buf = nullptr;  // 258 rows x 33 bytes of one plane, made on first use
    bool line_drawn = false;     // the light direction line is on the screen
    int line_x = 0, line_y = 0;  // its far end; it starts at the dial's centre (192, 288)
};
extern MapViewState view_state;

constexpr int topo_row_bytes = 33;
constexpr int topo_plane_bytes = 258 * topo_row_bytes;  // 8,514

// --- points placed on the map
void target_from_map(int x, int y);
void camera_from_map(int x, int y);
// The cell height under a map point; false (setting kept) off the landscape.
bool height_at_map_point(int x, int y, int32_t& height);

// --- the map
void draw_map();        // recomputed when map_stale, else restored from TOPO.TMP
void redraw_markers();  // erase both, draw the target, then the camera
void erase_markers();
void map_readout(int x, int y);
// TOPO.TMP: the drawn map as bit planes.
void save_map();
void restore_map();

// --- light
void draw_light_dial();
void draw_light_line();
void choose_custom_light();
void custom_light_at(int x, int y);  // as choose_custom_light with the pointer moved to (x, y) and clicked
