// libFuzzer target: whatever a raster reader may hand over (any doubles,
// NaN, infinities, huge and tiny values, holes, odd sizes and scales) turned
// into heights. The conversion must refuse or convert, and every height it
// makes must lie within the import's limit with the guard cells at 0.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/landscape_grid.h"
#include "formats/raster_grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // the first 24 bytes: step, value unit, flags and the exact mapping; the
    // rest: samples, repeated to fill the grid, every ninth one a hole
    if (size < 24 + sizeof(double)) return 0;
    double step, per_value;
    std::memcpy(&step, data, 8);
    std::memcpy(&per_value, data + 8, 8);
    const uint8_t flags = data[16];
    int32_t divisor, base;
    std::memcpy(&divisor, data + 17, 4);
    base = static_cast<int8_t>(data[21]) * 257;
    const size_t count = (size - 24) / sizeof(double);
    static std::vector<double> values(sample_count);
    static std::vector<uint8_t> holes(sample_count);
    for (int i = 0; i < sample_count; ++i) {
        std::memcpy(&values[static_cast<size_t>(i)], data + 24 + (static_cast<size_t>(i) % count) * sizeof(double), 8);
        holes[static_cast<size_t>(i)] = (flags & 1) && i % 9 == 0;
    }
    RasterSamples in;
    in.width = (flags & 2) ? 256 : landscape_points;
    in.height = landscape_points;
    in.values = values.data();
    in.holes = holes.data();
    in.south_first = flags & 4;
    in.west_last = flags & 8;
    in.metres_per_step = step;
    in.metres_per_value = per_value;
    in.exact = {(flags & 16) != 0, divisor, base};
    static GridHeights out;
    std::string reason;
    const int r = raster_to_grid(in, out, reason);
    if (r != 1 && r != -3) std::abort();
    if (r != 1) return 0;
    for (int i = 0; i < grid_side; ++i)
        if (out.mount[257 * grid_side + i] != 0 || out.mount[i * grid_side + 257] != 0) std::abort();
    if (!out.exact)
        for (int i = 0; i < grid_cells; ++i)
            if (std::abs(out.mount[i]) > import_height_limit) std::abort();
    if (!std::isfinite(out.vertical_scale) || out.vertical_scale <= 0.0f) std::abort();
    return 0;
}
