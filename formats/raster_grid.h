// Elevation samples, as they come out of the raster reader, turned into the
// height grid: the checks that nothing odd of the reader reaches the grid,
// the choice of the scales, the holes and the water. No file and no screen:
// a result and a reason text.
#pragma once

#include <cstdint>
#include <string>

constexpr int landscape_points = 257;  // points on a side of the landscape
constexpr int sample_count = landscape_points * landscape_points;

// Heights of an imported landscape stay within this (Smooth quadruples a
// height in 16 bits, so larger ones would wrap there).
constexpr int32_t import_height_limit = 8191;
// The relief of a raster whose ground size is not known: its largest
// elevation, above or below 0, becomes this height.
constexpr int32_t unknown_ground_relief = 2000;
// Values this large are no elevation of the earth in any unit a raster
// uses; they are taken as holes (undeclared no-data markers such as
// -3.4e38 would otherwise set the scale).
constexpr double largest_elevation = 1.0e6;

// The exact mapping of a file this program wrote: height = value / divisor
// + base, every value an integer multiple of the divisor.
struct ExactMapping {
    bool present = false;
    int32_t divisor = 1;
    int32_t base = 0;
};

struct RasterSamples {
    int width = 0, height = 0;         // must be 257 x 257
    const double* values = nullptr;    // row after row, the first row the north edge
    const uint8_t* holes = nullptr;    // 1 = no data; null for none
    bool south_first = false;          // the first row is the south edge instead
    bool west_last = false;            // columns run east to west
    double metres_per_step = 0.0;      // ground between neighbouring points; 0 = not known
    double metres_per_value = 1.0;     // what one unit of a value is in metres
    ExactMapping exact;
};

struct GridHeights {
    int16_t mount[258 * 258] = {};  // the grid as the landscape holds it, guard row and column 0
    float vertical_scale = 1.0f;    // heights made with this factor over the ground's own aspect
    double units_per_metre = 0.0;   // heights per metre of elevation (0 when not known)
    int32_t holes = 0;              // points that had no valid elevation
    bool exact = false;             // taken by the exact mapping
    bool bathymetry = false;        // valid elevations below 0 were found
};

// 1 converted; -3 the samples cannot make a landscape (`reason` says why).
int raster_to_grid(const RasterSamples& in, GridHeights& out, std::string& reason);
