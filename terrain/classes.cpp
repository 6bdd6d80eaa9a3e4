// Colour classes by height band, slope and water relief, and the curvature
// term they share with the Stretch edit.
#include "core/exact.h"
#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "terrain/colouring.h"

int32_t curvature(int32_t x, int32_t y, int32_t d) {
    const int32_t xw = x - d > 0 ? x - d : 0, xe = x + d < 256 ? x + d : 256;
    const int32_t ys = y - d > 0 ? y - d : 0, yn = y + d < 256 ? y + d : 256;
    const int32_t m = cell(grids.mount, y, x);
    const int32_t s = (m - cell(grids.mount, y, xe)) + (m - cell(grids.mount, y, xw)) +
                      (m - cell(grids.mount, yn, x)) + (m - cell(grids.mount, ys, x));
    return asr(mul32(s, grids.range.highest - grids.range.lowest), 11);
}

namespace {
// One of four equal bands: k = ((h - base) * 4) / span, a span of 0 taken as 1.
int32_t band(int32_t h, int32_t base, int32_t span) {
    return div32(mul32(sub32(h, base), 4), span == 0 ? 1 : span);
}
int band_class(int first, int32_t k) { return first + (k < 1 ? 0 : k >= 3 ? 3 : k); }

// k held to 0..3. With a span of 2 or more, k >= m (m = 1..3) exactly when
// the dividend reaches m spans, so the three tests replace the division;
// the quotient is then small, and 3 - k cannot wrap.
int32_t band_index(int32_t h, int32_t base, int32_t span) {
    if (span < 2) {
        const int32_t k = band(h, base, span);
        return k < 1 ? 0 : k >= 3 ? 3 : k;
    }
    const int64_t n = mul32(sub32(h, base), 4);
    return (n >= span) + (n >= 2 * int64_t{span}) + (n >= 3 * int64_t{span});
}
}  // namespace

int tree_class(int32_t h) {
    return class_tree + band_index(h, grids.range.lowest, sub32(settings.tree_line, grids.range.lowest));
}

int bare_class(int32_t h) {
    return class_bare + band_index(h, settings.tree_line, sub32(settings.snow_line, settings.tree_line));
}

int snow_class(int32_t h) {
    // measured down from the top: 45 lies nearest the highest point
    const int32_t span = sub32(grids.range.highest, settings.snow_line);
    if (span < 2) return band_class(class_snow, sub32(3, band(grids.range.highest, h, span)));
    return class_snow + 3 - band_index(grids.range.highest, h, span);
}

int cliff_class(int32_t v) { return (v & 3) + class_cliff; }

int water_class(int16_t d) {
    if (d > 30) return 55;
    if (d > 10) return 54;
    if (d > 3) return 53;
    return water_class_of_draw(rng_next());
}

int water_class_of_draw(int16_t draw) { return draw <= -64 ? 52 : 51; }
