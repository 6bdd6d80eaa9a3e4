// The settings record and the settings that follow the landscape.
#include "core/settings.h"

#include "core/landscape_grid.h"

Settings settings;

void lines_from_range() {
    const int32_t d = grids.range.highest - grids.range.lowest;
    settings.tree_line = d / 3 + grids.range.lowest;
    settings.snow_line = (2 * d) / 3 + grids.range.lowest;
}
