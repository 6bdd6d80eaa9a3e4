// Samples to heights.
#include "formats/raster_grid.h"

#include <cmath>
#include <cstring>

#include "core/exact.h"
#include "core/landscape_grid.h"

namespace {

bool usable(double v) { return std::isfinite(v) && std::fabs(v) <= largest_elevation; }

// Grid cell of sample (column c, row r), the landscape's row 0 being south.
int grid_index(const RasterSamples& in, int c, int r) {
    const int x = in.west_last ? landscape_points - 1 - c : c;
    const int y = in.south_first ? r : landscape_points - 1 - r;
    return y * grid_side + x;
}

// The exact mapping, when every sample obeys it.
bool take_exact(const RasterSamples& in, GridHeights& out) {
    const ExactMapping& m = in.exact;
    if (m.divisor < 1) return false;
    for (int i = 0; i < sample_count; ++i) {
        const double v = in.values[i];
        if ((in.holes && in.holes[i]) || !usable(v) || v != std::floor(v)) return false;
        const int64_t value = static_cast<int64_t>(v);
        if (value % m.divisor != 0) return false;
        const int64_t h = value / m.divisor + m.base;
        if (h < INT16_MIN || h > INT16_MAX) return false;
    }
    for (int r = 0; r < landscape_points; ++r)
        for (int c = 0; c < landscape_points; ++c) {
            const int64_t value = static_cast<int64_t>(in.values[r * landscape_points + c]);
            out.mount[grid_index(in, c, r)] = static_cast<int16_t>(value / m.divisor + m.base);
        }
    out.exact = true;
    return true;
}

}  // namespace

int raster_to_grid(const RasterSamples& in, GridHeights& out, std::string& reason) {
    std::memset(out.mount, 0, sizeof out.mount);
    out.vertical_scale = 1.0f;
    out.units_per_metre = 0.0;
    out.holes = 0;
    out.exact = out.bathymetry = false;
    if (!in.values || in.width != landscape_points || in.height != landscape_points) {
        reason = "Raster samples of a wrong size.";
        return -3;
    }
    if (in.exact.present && take_exact(in, out)) return 1;

    const double per_value = std::isfinite(in.metres_per_value) && in.metres_per_value > 0.0 ? in.metres_per_value : 1.0;
    // a step of less than a millimetre or more than the earth is no ground size
    const double step = in.metres_per_step >= 1e-3 && in.metres_per_step <= 1e7 ? in.metres_per_step : 0.0;
    auto valid = [&](int i) { return !(in.holes && in.holes[i]) && usable(in.values[i] * per_value); };

    // The largest elevation away from 0 sets the scale.
    double largest = 0.0;
    int32_t count = 0;
    for (int i = 0; i < sample_count; ++i) {
        if (!valid(i)) continue;
        const double e = in.values[i] * per_value;
        ++count;
        largest = std::fmax(largest, std::fabs(e));
        if (e < 0.0) out.bathymetry = true;
    }
    if (count == 0) {
        reason = "No elevations in the raster.";
        return -3;
    }
    out.holes = sample_count - count;

    // On known ground a metre of height is as many units as a metre across
    // (30 units a step); only a relief too high for the heights is pressed
    // down, and the factor kept as the vertical scale.
    double per_metre;
    if (step > 0.0) {
        const double natural = grid_step_units / step;
        if (largest * natural > import_height_limit) out.vertical_scale = static_cast<float>(import_height_limit / (largest * natural));
        per_metre = natural * static_cast<double>(out.vertical_scale);
        out.units_per_metre = per_metre;
    } else {
        per_metre = largest > 0.0 ? unknown_ground_relief / largest : 1.0;
    }

    int32_t lowest = import_height_limit;
    int16_t heights[sample_count];
    for (int i = 0; i < sample_count; ++i) {
        if (!valid(i)) continue;
        const double e = in.values[i] * per_value;
        const double scaled = std::fmax(-import_height_limit, std::fmin(import_height_limit, e * per_metre));
        int32_t h = static_cast<int32_t>(std::lround(scaled));
        if (e > 0.0 && h < 1) h = 1;  // land stays land: only elevations at or below 0 are water
        heights[i] = static_cast<int16_t>(h);
        if (h < lowest) lowest = h;
    }
    const int16_t fill = out.bathymetry ? int16_t{0} : static_cast<int16_t>(lowest);
    for (int r = 0; r < landscape_points; ++r)
        for (int c = 0; c < landscape_points; ++c) {
            const int i = r * landscape_points + c;
            out.mount[grid_index(in, c, r)] = valid(i) ? heights[i] : fill;
        }
    return 1;
}
