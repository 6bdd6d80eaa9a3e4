// Landscape colouring: a colour class for each of the two triangles of every
// grid square (high byte: the north-west triangle, low byte: the south-east
// one), from height, curvature, slope, the tree and snow lines and dither,
// with cliffs and tree marks.
#pragma once

#include <cstdint>

enum : int {
    class_tree = 34,    // 34..37
    class_bare = 38,    // 38..41
    class_snow = 42,    // 42..45
    class_cliff = 46,   // 46..49
    class_beach = 50,
    class_water = 51,   // 51..55
    class_tree_with = 56,     // 56..59: tree band with a tree
    class_tree_without = 60,  // 60..63
};

constexpr bool is_water_class(int c) { return c >= 51 && c <= 55; }

// The passes fill `color` for the current poly step, each skipped while its
// mark is current; on up to `threads` threads the same grid and generator state.
int colour_pass(int32_t threads = 1);  // 1 done or skipped, -1 aborted
int cliff_pass(int32_t threads = 1);   // 1 done or skipped, -1 aborted
void mark_trees();
void prepare_tree_colours();

// Positive on humps and ridges, negative in hollows, at distance d.
int32_t curvature(int32_t x, int32_t y, int32_t d);
int tree_class(int32_t h);
int bare_class(int32_t h);
int snow_class(int32_t h);
int cliff_class(int32_t v);
int water_class(int16_t d);  // draws one random number when d <= 3
int water_class_of_draw(int16_t draw);  // the shallowest water's, by that number
