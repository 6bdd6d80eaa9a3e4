// Camera, target, light and the topographic map: the view geometry and its
// entry rules, the map with its two markers and the pointer readout, and the
// light direction dial over the map.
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
    bool line_drawn = false;     // the light direction line is on the screen
    int line_x = 0, line_y = 0;  // its far end; it starts at the dial's centre (192, 288)
};
extern MapViewState view_state;

// --- view geometry (world units; angles in whole degrees)
float atan2_degrees(float a, float b);  // 0 <= angle < 360 from +a toward +b
void set_target(int32_t x, int32_t y, int32_t z);  // locked coordinates stay
void set_camera(int32_t x, int32_t y, int32_t z);
void target_from_map(int x, int y);
void camera_from_map(int x, int y);
void set_distance(int32_t r);
void set_heading(int32_t h);
void set_pitch(int32_t p);
void initial_view();
void view_for_landscape();
void haze_from_distance();
// The cell height under a map point; false (setting kept) off the landscape.
bool height_at_map_point(int x, int y, int32_t& height);

// --- the map
void draw_map();        // recomputed when map_stale, else restored from TOPO.TMP
void redraw_markers();  // erase both, draw the target, then the camera
void erase_markers();
void map_readout(int x, int y);

// --- light
void light_from_preset(int preset);   // 1 N, 2 S, 3 E, 4 W
void light_angles_from_direction();
void light_direction_from_angles();   // preset 6
void draw_light_dial();
void draw_light_line();
void choose_custom_light();
void custom_light_at(int x, int y);  // as choose_custom_light with the pointer moved to (x, y) and clicked
