// Fractal landscapes: midpoint subdivision with random displacement from
// the landscape number, the fixed valley of number 0, the low random
// landscape of start-up, and the re-subdivision of the current landscape.
//
// One landscape number with the same island, fractal_dimension and
// fractal_step settings always gives the same grid bit for bit: the order of
// the jitter_fractal calls (three draws each) is part of the result.
#pragma once

#include <cstdint>

// Which row and column a midpoint on the north or east side of a square may
// lie on: the mountain limit allows 256, the island limit stops below it, so
// an island's border stays at sea level.
enum class FractalLimit { mountain, island };

// The "Generate" command: new mount and color, heights from the settings,
// name and comment in dem_header, shading and colouring stale.
void generate_landscape();
// Corners, west and south edges and the coarse levels above start step a.
void seed_mountain_frame(int32_t a);
// Every square at step s: north and east midpoints within the limit, then
// the centre. Each point gets jitter_fractal(s) when `displace` is set.
void square_pass(int32_t s, FractalLimit limit, bool displace);
// All levels from step a down to 2, with displacement.
void subdivide(int32_t a, FractalLimit limit);
void make_valley();           // landscape number 0
void make_start_landscape();  // 1..4 everywhere, 100 at (128, 128)
// The "Frctlze" command: keeps the points on multiples of 2 * fractal_step
// and the border, makes every other point again with detail in proportion
// to the relief of its square. The points kept are marked as filled cells.
void fractalize();
// Name "Fractal MOUNTAIN #n" (or ISLAND) and the comment into dem_header.
void name_fractal(int32_t number);
