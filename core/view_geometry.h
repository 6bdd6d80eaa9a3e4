// The view geometry: camera and target with their entry rules (locked
// coordinates, angles that follow), the heading, pitch and distance, the
// haze that follows the distance, and the light direction with its angles.
// World units throughout (30 per grid step); angles in whole degrees.
#pragma once

#include <cstdint>

float atan2_degrees(float a, float b);  // 0 <= angle < 360 from +a toward +b
void set_target(int32_t x, int32_t y, int32_t z);  // locked coordinates stay
void set_camera(int32_t x, int32_t y, int32_t z);
void set_distance(int32_t r);
void set_heading(int32_t h);
void set_pitch(int32_t p);
// The camera (30 over the ground), the target (on the ground) or the
// ground's height at grid point (column, row); beside the landscape the
// camera goes to the highest height and the target to 0, and height_at
// is false with `height` kept.
void camera_at(int32_t column, int32_t row);
void target_at(int32_t column, int32_t row);
bool height_at(int32_t column, int32_t row, int32_t& height);
void initial_view();
void view_for_landscape();
void haze_from_distance();

void light_from_preset(int preset);   // 1 N, 2 S, 3 E, 4 W
void light_angles_from_direction();
void light_direction_from_angles();   // preset 6
