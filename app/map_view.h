// The topographic map with its two markers, the pointer readout, the points
// placed on it, the light direction dial over it, and its copy in TOPO.TMP.
#pragma once

#include <cstdint>
#include <string>

// Where the map lies on the panel: grid column c at x = map_left + c, grid
// row r at y = map_bottom - r (row 0, the south edge, at the bottom). The
// map view is the one place that turns pointer positions into grid points.
constexpr int map_left = 64;
constexpr int map_bottom = 416;
constexpr int map_x(int32_t column) { return map_left + column; }
constexpr int map_y(int32_t row) { return map_bottom - row; }
constexpr int32_t map_column(int x) { return x - map_left; }
constexpr int32_t map_row(int y) { return map_bottom - y; }
// The map's side of the panel: a left press there is a click on the map,
// and the pointer over it shows the X, Y, Z under it.
constexpr bool on_map_side(int x, int y) { return x <= 382 && y >= 28; }
constexpr bool readout_at(int x, int y) { return x >= 0 && x < 382 && y >= 28 && y < 480; }

// The light direction dial over the map: its centre and its radius.
constexpr int dial_x = 192, dial_y = 288, dial_radius = 128;

// A marker on the map and the pixels it covers (5 for the target, 8 for the camera).
struct Marker {
    bool drawn = false;
    int x = 0, y = 0;  // screen centre
    uint8_t saved[8] = {};
};

struct MapViewState {
    Marker target, camera;
    uint8_t* topo_buf = nullptr;  // 258 rows x 33 bytes of one plane, made on first use
    // The TOPO.TMP last written, when it holds a blank map (all a batch run,
    // which draws nothing, writes); else empty.
    std::string blank_topo;
    bool line_drawn = false;     // the light direction line is on the screen
    int line_x = 0, line_y = 0;  // its far end; it starts at the dial's centre
};

constexpr int topo_row_bytes = 33;
constexpr int topo_plane_bytes = 258 * topo_row_bytes;  // 8,514

// The grid point of the pointer's first left press (not clamped); an
// exclusive-or marker of the 129 x 129 region that Enlarg takes follows the
// pointer meanwhile.
void pick_region(int32_t& column, int32_t& row);

// --- the map
void draw_map();  // recomputed when map_stale, else restored from TOPO.TMP
void mark_map_cell(int32_t column, int32_t row);  // the cell's point in colour 0
void redraw_markers();  // erase both, draw the target, then the camera
void erase_markers();
void map_readout(int x, int y);  // the X, Y, Z under a pointer position
// TOPO.TMP: the drawn map as bit planes.
void save_map();
void restore_map();

// --- light
void draw_light_dial();
void draw_light_line();
void choose_custom_light();
void custom_light_at(int x, int y);  // as choose_custom_light with the pointer moved to (x, y) and clicked

// The layer's record, which holds the state of this header.
#include "app/state.h"
