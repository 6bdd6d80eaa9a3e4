// The shading pass: facet brightness from the light, the contrast floor,
// the roughness noise and the cast shadows.
#include <cmath>
#include <cstdio>

#include "core/colour_table.h"
#include "core/exact.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "core/trig.h"
#include "terrain/grid_edge.h"
#include "terrain/shading.h"

namespace {
constexpr int32_t ambient_vector[3] = {0, 0, 13};  // the dim light of a shadowed triangle
constexpr int16_t edge = grid_step_units;          // 30: one grid step
constexpr int32_t highest_shown = 255;

enum : int16_t { light_north = 1, light_south = 2, light_east = 3, light_west = 4,
                 light_none = 5, light_custom = 6 };

int16_t height(int32_t row, int32_t column) { return nearest_cell(grids.mount, row, column); }

bool on_landscape(int32_t row, int32_t column) {
    return row >= 0 && row <= 256 && column >= 0 && column <= 256;
}

// (h1 - h2) / d: the difference wraps in 16 bits, the division truncates.
int16_t gradient(int16_t h1, int16_t h2, int32_t d) { return wrap16(div32(sub16(h1, h2), d)); }

// The contrast floor: ((v + C) * 256) / (C + 256), at most 255.
int32_t compress(int32_t v) {
    const int32_t c = shading.contrast;
    const int32_t b = div32(mul32(add32(v, c), 256), add32(c, 256));
    return b > highest_shown ? highest_shown : b;
}

bool shading_off() { return colour_table.entry[class_contrast].red == 0; }

// One triangle of the pass: lit or shadowed brightness, roughened, 0..255.
int32_t triangle_brightness(const EdgeVector& a, const EdgeVector& b, int shadowed) {
    int32_t v = shadowed ? shadow_brightness(a, b) : facet_brightness(a, b);
    if (settings.roughness != 0) v += asr(jitter_rough(settings.roughness), 5);
    return clamp_to<int32_t>(v, 0, highest_shown);
}

// The four presets: a 45-degree light straight along a row or a column.
int preset_ray(int32_t row, int32_t column, int32_t row_step, int32_t column_step) {
    const int16_t rise = mul16(edge, settings.poly_step);
    int16_t h = cell(grids.mount, row, column);
    for (;;) {
        row += row_step;
        column += column_step;
        if (!on_landscape(row, column)) return 0;
        h = add16(h, rise);
        if (cell(grids.mount, row, column) > h) return 1;
        if (h > grids.range.highest) return 0;
    }
}

// Steps of the custom light's ray, scaled by the poly step: column and row in
// 1/256 of a cell along the light's horizontal direction, one whole cell
// along its larger component; the height gained per such step.
void compute_ray_steps() {
    const float x = settings.light_direction[0], y = settings.light_direction[1];
    const float z = settings.light_direction[2];
    const float ax = std::fabs(x), ay = std::fabs(y);
    int16_t column_step, row_step, height_step;
    if (ay > ax) {
        column_step = trunc16(x * 256 / ay);
        row_step = y >= 0 ? -256 : 256;  // light from the south: toward row 0
        height_step = trunc16(z * 30 / ay);
    } else {
        column_step = x >= 0 ? 256 : -256;
        row_step = trunc16(y * -256 / ax);
        height_step = trunc16(z * 30 / ax);
    }
    const int32_t s = settings.poly_step;
    shading.ray_step[0] = mul16(column_step, s);
    shading.ray_step[1] = mul16(row_step, s);
    shading.ray_step[2] = mul16(height_step, s);
}

int custom_ray(int32_t row, int32_t column) {
    if (settings.light_declination >= 85) return 0;
    if (settings.light_changed) {
        compute_ray_steps();
        settings.light_changed = 0;
    }
    // The accumulators span the whole grid in 1/256 of a cell (up to
    // 65,792), and the ray height stops at the highest point: both 32-bit.
    int32_t fx = 0, fy = 0;
    int32_t r = cell(grids.mount, row, column) + shading.ray_step[2];
    for (;;) {
        fx += shading.ray_step[0];
        fy += shading.ray_step[1];
        const int32_t c = column + fx / 256, y = row + fy / 256;
        if (!on_landscape(y, c)) return 0;
        if (cell(grids.mount, y, c) > r) return 1;
        r += shading.ray_step[2];
        if (r > grids.range.highest) return 0;
    }
}

void show_row_status(int32_t row) {
    char text[32];
    std::snprintf(text, sizeof text, "Shade   : %5d ", static_cast<int>(row));
    show_progress(text);
}

}  // namespace

int16_t normal_dot(const EdgeVector& a, const EdgeVector& b, const int32_t light[3]) {
    const int32_t nx = sub32(mul32(a.y, b.z), mul32(a.z, b.y));
    const int32_t ny = sub32(mul32(a.z, b.x), mul32(a.x, b.z));
    const int32_t nz = sub32(mul32(a.x, b.y), mul32(a.y, b.x));
    // the length is taken of the components as 16-bit values
    int32_t len = dist3(wrap16(nx), wrap16(ny), wrap16(nz));
    if (len == 0) len = 1;
    const int32_t ux = div32(mul32(nx, 256), len);
    const int32_t uy = div32(mul32(ny, 256), len);
    const int32_t uz = div32(mul32(nz, 256), len);
    const int32_t dot = add32(add32(mul32(light[0], ux), mul32(light[1], uy)), mul32(light[2], uz));
    return wrap16(asr(dot, 8));
}

int32_t facet_brightness(const EdgeVector& a, const EdgeVector& b) {
    if (shading_off()) return highest_shown;
    int32_t v = normal_dot(a, b, shading.light_vector);
    if (v < 0) v = 0;
    if (settings.exaggerate) v = div32(mul32(v, v), 256);
    return compress(v);
}

int32_t shadow_brightness(const EdgeVector& a, const EdgeVector& b) {
    if (shading_off()) return highest_shown;
    int32_t v = normal_dot(a, b, ambient_vector);
    if (v < 0) v = 0;
    return compress(v);
}

int shadow_ray(int32_t row, int32_t column) {
    if (!on_landscape(row, column)) return 0;
    const int32_t s = settings.poly_step;
    switch (settings.light_preset) {
        case light_north: return preset_ray(row, column, s, 0);
        case light_south: return preset_ray(row, column, -s, 0);
        case light_east: return preset_ray(row, column, 0, s);
        case light_west: return preset_ray(row, column, 0, -s);
        case light_custom: return custom_ray(row, column);
        default: return 0;  // light_none
    }
}

void update_shading_contrast(bool mark_stale) {
    shading.shading_contrast = static_cast<float>(255 - colour_table.entry[class_contrast].red) / 128.0f;
    if (mark_stale) invalidate(pass_shade);
}

int shade_pass() {
    const int32_t t = settings.poly_step;
    if (settings.shade_valid_step <= t || settings.shades_from_file) return 1;
    for (int i = 0; i < 3; ++i) shading.light_vector[i] = trunc32(settings.light_direction[i] * 256.0f);
    shading.contrast = trunc32(shading.shading_contrast * 256.0f);
    make_mount_resident();
    make_brite_resident();
    settings.light_changed = 1;
    rng_seed(settings.landscape_number);
    const int16_t span = mul16(edge, 2);  // 60: the GShade edges reach one step each way
    for (int32_t y = 0; y <= 256; y += t) {
        if (abort_requested()) return -1;
        show_row_status(y);
        const int32_t yn = y + t < grid_side ? y + t : y;
        const int32_t ys = y - t >= 0 ? y - t : y;
        for (int32_t x = 0; x <= 256; x += t) {
            const int u = settings.shadows ? shadow_ray(y, x) : 0;
            EdgeVector a, b;
            // north-west triangle
            if (!settings.gshade) {
                a = {edge, 0, gradient(height(yn, x + t), height(yn, x), t)};
                b = {0, edge, gradient(height(y, x), height(yn, x), t)};
            } else {
                a = {span, 0, gradient(height(y, x + t), height(y, x - t), 2 * t)};
                b = {0, span, gradient(height(ys, x), height(yn, x), 2 * t)};
            }
            const int32_t b1 = triangle_brightness(a, b, u);
            // south-east triangle
            if (!settings.gshade) {
                a = {wrap16(-edge), 0, gradient(height(y, x), height(y, x + t), t)};
                b = {0, wrap16(-edge), gradient(height(yn, x + t), height(y, x + t), t)};
            } else {
                a = {wrap16(-span), 0, gradient(height(y, x - t), height(y, x + t), 2 * t)};
                b = {0, wrap16(-span), gradient(height(yn, x), height(ys, x), 2 * t)};
            }
            const int32_t b2 = triangle_brightness(a, b, u);
            cell(grids.brite, y, x) = wrap16(b1 << 8 | b2);
        }
    }
    shading.flat_brightness = facet_brightness({edge, 0, 0}, {0, edge, 0});
    // its display form, as the sky uses it: about 255 * sqrt(b / 255)
    shading.flat_brightness_display = trunc32(std::sqrt(shading.flat_brightness * 0.00392) * 255);
    settings.shade_valid_step = t;
    grids.swap.brite_changed = 1;
    return 1;
}
