// Rivers and lakes laid on the landscape by hand: the water's path is marked
// in `color` with water_mark, each cell told as filled as it is marked, then
// the banks are levelled and every marked cell gets its water classes (51..55).
#pragma once

#include <cstdint>

#include "core/landscape_grid.h"

// Marks a cell as part of the river or lake being made; never survives an
// operation, finish_water replaces every mark.
constexpr uint16_t water_mark = 0xFEDC;

struct WaterState {
    int16_t lake_depth = 0;   // flood_lake calls active; 0 between operations
    bool lake_abort = false;  // the user stopped the lake fill
    // The lake's grids as they were before its fill, given back on an abort.
    int16_t mount_before_lake[grid_cells] = {};
    int16_t color_before_lake[grid_cells] = {};
};

// From grid point (column, row); nothing happens off the landscape (0..256).
// A river runs downhill from the cell until water, sea level, the edge band
// or an abort; what was traced is kept.
void river_at(int32_t column, int32_t row);
// A lake floods every cell connected to the given one at or below its
// height to that height + 1. Stopped by the user, it gives back mount and
// color exactly as they were before the fill.
void lake_at(int32_t column, int32_t row);

// The walk downhill, marking cells; stops at water when `stop_at_water`.
void trace_river(int32_t row, int32_t column, bool stop_at_water);
// Fills the span through (row, column) and the spans it reaches, below
// before above, left to right, nesting at most 201 deep (deeper branches stay
// unfilled). A level of 32767 has no room for the surface above it and fills
// nothing. 1 done, -1 stopped by the user.
int flood_lake(int16_t level, int32_t row, int32_t column);
// Levels the banks and gives every marked cell its water classes.
void finish_water();

// The layer's record, which holds the state of this header.
#include "terrain/state.h"
