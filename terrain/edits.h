// Terrain edits: whole-grid changes of the height grid `mount`, each started
// by one control of the panel. Every edit makes `mount` resident first and
// marks it changed at its end; the height-range rescans, the colour grid and
// the map redraw that follow are the command loop's.
#pragma once

#include <cstdint>

// 3 x 3 weighted average in place (south row and west cell already new),
// then the border rows, columns and corners.
void smooth_landscape();
// Subtracts settings.sea_level from every cell at or above it; what lies
// below becomes 0. The caller sets sea_level back to 0 afterwards.
void apply_sea_level();
// Ripples pressed into the water (cells at or below 0), ringed around the
// highest point of the last scan; nothing at all when settings.waves is off.
void add_waves();
// Every height times vertical_scale / applied_vertical_scale, truncated;
// then applied_vertical_scale = vertical_scale.
void rescale_heights();
// Adds the curvature at four grid steps (times fractal_step) to every
// height, through slot B (color and brite are parked first).
void stretch_landscape();
// Zeros the outer rows and columns 0, 256 and 257; (257, 257) stays.
void clear_border();

// The Enlarg edit from the corner of a 129 x 129 region (each clamped to
// 0..128): the region blown up to the whole grid with doubled heights, in
// 2 x 2 blocks (Duplicate), smoothed when `interpolate` is set.
void enlarge_region_at(int32_t column, int32_t row, bool interpolate);
