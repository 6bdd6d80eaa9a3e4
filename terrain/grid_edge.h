// Reading heights near the edges of the grid. With a step above 1 the
// squares of row and column 256 reach past the grid (up to 264), and the
// GShade slope reads column and row -t at the west and south edges; those
// corners take the nearest cell of the grid instead, so nothing outside it
// is ever read. Row and column 257 (the guard) count as inside: with step 1
// the squares of row and column 256 use them as they are.
#pragma once

#include <cstdint>

#include "core/exact.h"
#include "core/landscape_grid.h"

constexpr int32_t grid_last = grid_side - 1;  // 257

// Cell (row, column) of `g` with both indices held to 0..257.
inline int16_t nearest_cell(LandscapeGrid g, int32_t row, int32_t column) {
    return cell(g, clamp_to<int32_t>(row, 0, grid_last), clamp_to<int32_t>(column, 0, grid_last));
}
