// The settings record and the settings that follow the landscape.
#include "core/settings.h"

#include "core/landscape_grid.h"

// Marks passes out of date by bit and derives two height lines from the landscape's range.
void invalidate(unsigned passes) {
    if (passes & pass_shade) settings.shade_valid_step = stale;
    if (passes & pass_colour) settings.colour_valid_step = stale;
    if (passes & pass_cliff) settings.cliff_valid_step = stale;
    if (passes & pass_palette) settings.palette_stale = stale;
}

void lines_from_range() {
    const int32_t d = grids.range.highest - grids.range.lowest;
    // With heights 10 to 100, d is 90: trees at 40, snow at 70.
    settings.tree_line = d / 3 + grids.range.lowest;
    settings.snow_line = (2 * d) / 3 + grids.range.lowest;
}
