// Camera, target and light: the view geometry and its entry rules.
#include "core/view_geometry.h"

#include <cmath>

#include "core/exact.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "core/trig.h"

namespace {

// Works out the view held in the shared settings: heading and pitch between camera and target,
// haze from their distance, and the light. Moving either point goes through store_unlocked and
// then compute_angles, so the angles follow; entering an angle goes the other way and moves the
// target about the camera. The light is held both as a direction and as two angles, with a
// function for each way.
constexpr double degrees_per_radian = 57.29577951308232;

// Angles into -180..180 (the remainder takes the sign of the angle).
int32_t normalise(int32_t a) {
    // The remainder lies within -359..359, so one turn is enough: 270 becomes -90, while 180 and
    // -180 both stay.
    a = mod32(a, 360);
    if (a > 180) a -= 360;
    else if (a < -180) a += 360;
    return a;
}

// b - a as a 32-bit float; the difference of two typed coordinates may
// not fit in 32 bits.
float difference(int32_t b, int32_t a) { return static_cast<float>(static_cast<int64_t>(b) - a); }

void compute_angles() {
    const float dx = difference(settings.target.x, settings.camera.x);
    const float dy = difference(settings.target.y, settings.camera.y);
    const float dz = difference(settings.target.z, settings.camera.z);
    // atan2_degrees turns from +x toward +y, the heading from +y toward +x, hence 90 minus the
    // angle: a target along +x gives 90, one along -y gives 90 - 270 = -180. Coinciding points
    // give heading 0 and pitch 90.
    int32_t heading = trunc32(90.0f - atan2_degrees(dx, dy));
    int32_t pitch = trunc32(atan2_degrees(std::sqrt(dx * dx + dy * dy), dz));
    if (heading > 180) heading -= 360;
    else if (heading < -180) heading += 360;
    if (pitch > 180) pitch -= 360;
    else if (pitch < -180) pitch += 360;
    settings.heading = static_cast<int16_t>(heading);
    settings.pitch = static_cast<int16_t>(pitch);
}

void store_unlocked(Point3& p, int32_t x, int32_t y, int32_t z) {
    if (!settings.lock[0]) p.x = x;
    if (!settings.lock[1]) p.y = y;
    if (!settings.lock[2]) p.z = z;
}

}  // namespace

float atan2_degrees(float a, float b) {
    if (a == 0.0f) return b >= 0.0f ? 90.0f : 270.0f;
    const float t = b / a;
    double angle = std::atan(static_cast<double>(t)) * degrees_per_radian;
    // atan covers only -90..90, so negative a is turned by 180 and a negative result by 360: (-1,
    // -1) gives 225, (1, -1) gives 315.
    if (a < 0.0f) angle += 180.0;
    if (angle < 0.0) angle += 360.0;
    return static_cast<float>(angle);
}

void set_target(int32_t x, int32_t y, int32_t z) {
    store_unlocked(settings.target, x, y, z);
    compute_angles();
}

void set_camera(int32_t x, int32_t y, int32_t z) {
    store_unlocked(settings.camera, x, y, z);
    compute_angles();
}

void camera_at(int32_t c, int32_t r) {
    make_mount_resident();
    // The height grid must be resident before cell reads it. is_landscape_point takes the column
    // first, cell the row.
    const int32_t z = is_landscape_point(c, r) ? cell(grids.mount, r, c) + 30 : grids.range.highest;
    set_camera(30 * c, 30 * r, z);
}

void target_at(int32_t c, int32_t r) {
    make_mount_resident();
    const int32_t z = is_landscape_point(c, r) ? cell(grids.mount, r, c) : 0;
    set_target(30 * c, 30 * r, z);
}

bool height_at(int32_t c, int32_t r, int32_t& height) {
    make_mount_resident();
    if (!is_landscape_point(c, r)) return false;
    height = cell(grids.mount, r, c);
    return true;
}

void set_distance(int32_t r) {
    const float dx = difference(settings.target.x, settings.camera.x);
    const float dy = difference(settings.target.y, settings.camera.y);
    const float dz = difference(settings.target.z, settings.camera.z);
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Coinciding points have zero differences; a finite f then leaves the camera on the target
    // instead of producing NaN.
    if (d == 0.0f) d = 0.01f;
    const float f = static_cast<float>(r) / d;
    set_camera(trunc32(settings.target.x - dx * f), trunc32(settings.target.y - dy * f),
               trunc32(settings.target.z - dz * f));
}

// Swings the target about the camera at its present horizontal distance. sin_deg and cos_deg are
// scaled by 1024, so 90 degrees at distance 100 puts it 100 along +x.
void set_heading(int32_t h) {
    h = normalise(h);
    settings.heading = static_cast<int16_t>(h);
    const double dx = static_cast<double>(settings.target.x) - settings.camera.x;
    const double dy = static_cast<double>(settings.target.y) - settings.camera.y;
    const double s = std::sqrt(dx * dx + dy * dy);
    const int16_t a = static_cast<int16_t>(h);
    settings.target.x = trunc32(settings.camera.x + sin_deg(a) * s / 1024.0);
    settings.target.y = trunc32(settings.camera.y + cos_deg(a) * s / 1024.0);
}

// Changes only the target's z, by horizontal distance times tangent; the 1024 scale cancels in the
// quotient, so 45 degrees at distance 100 lifts it 100 above the camera.
void set_pitch(int32_t p) {
    p = normalise(p);
    settings.pitch = static_cast<int16_t>(p);
    const double dx = static_cast<double>(settings.target.x) - settings.camera.x;
    const double dy = static_cast<double>(settings.target.y) - settings.camera.y;
    const double s = std::sqrt(dx * dx + dy * dy);
    const int16_t a = static_cast<int16_t>(p);
    int32_t c = cos_deg(a);
    if (c == 0) c = 1;  // straight up: the tangent is taken as sin / 1
    settings.target.z = trunc32(settings.camera.z + s * sin_deg(a) / c);
}

void initial_view() {
    // Unlocked first, or set_camera and set_target would keep the locked coordinates.
    settings.lock[0] = settings.lock[1] = settings.lock[2] = 0;
    set_camera(3840, 7680, grids.range.highest);
    set_target(3840, 0, grids.range.lowest);
    haze_from_distance();
    settings.bank = 0;
    settings.fractal_dimension = 100;
    settings.color_dither = 100;
    settings.poly_step = 8;
}

void view_for_landscape() {
    const HeightRange& r = grids.range;
    // On a flat landscape the highest point is ground level, so the camera is raised by 1000
    // units.
    set_camera(3840, 7680, r.highest == r.lowest ? r.highest + 1000 : r.highest);
    set_target(3840, 0, r.lowest);
}

void haze_from_distance() {
    const double dx = static_cast<double>(settings.camera.x) - settings.target.x;
    const double dy = static_cast<double>(settings.camera.y) - settings.target.y;
    const double dz = static_cast<double>(settings.camera.z) - settings.target.z;
    int32_t d = trunc32(std::sqrt(dx * dx + dy * dy + dz * dz));
    // Avoids dividing by zero. A distance of 7680 gives a haze of 130; distances up to 100 give
    // the cap of 10000.
    if (d < 1) d = 1;
    const int32_t haze = 1000000 / d;
    settings.haze = haze > 10000 ? 10000 : haze;
}

void light_angles_from_direction() {
    const float x = settings.light_direction[0], y = settings.light_direction[1],
                z = settings.light_direction[2];
    settings.light_declination = trunc32(atan2_degrees(std::sqrt(x * x + y * y), z));
    // Turns from +y toward -x: (0, -0.7) gives 270 - 90 = 180.
    int32_t azimuth = trunc32(atan2_degrees(x, y)) - 90;
    if (azimuth > 180) azimuth -= 360;
    settings.light_azimuth = azimuth;
}

void light_from_preset(int preset) {
    static const float directions[4][3] = {
        {0.0f, -0.7f, 0.71f}, {0.0f, 0.7f, 0.71f}, {0.7f, 0.0f, 0.71f}, {-0.7f, 0.0f, 0.71f}};
    if (preset < 1 || preset > 4) return;
    settings.light_preset = static_cast<int16_t>(preset);
    for (int i = 0; i < 3; ++i) settings.light_direction[i] = directions[preset - 1][i];
    invalidate(pass_shade);
    light_angles_from_direction();
}

// Inverts light_angles_from_direction, up to its truncation to whole degrees, and yields a vector
// of length 1.
void light_direction_from_angles() {
    settings.light_preset = 6;
    const double a = settings.light_azimuth / degrees_per_radian;
    const double d = settings.light_declination / degrees_per_radian;
    settings.light_direction[0] = static_cast<float>(-std::sin(a) * std::cos(d));
    settings.light_direction[1] = static_cast<float>(std::cos(d) * std::cos(a));
    settings.light_direction[2] = static_cast<float>(std::sin(d));
}
