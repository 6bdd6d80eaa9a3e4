// The settings record: everything the user sets on the control panel, the
// view, and the marks that tell the expensive passes what is out of date.
// The command loop and the control panel write it; terrain, shading,
// colouring, palette and renderer read it. Heights are world units (30 per
// grid step), angles whole degrees.
#pragma once

#include <cstdint>

struct Point3 {
    int32_t x = 0, y = 0, z = 0;
};

// A validity mark that no poly step reaches: the pass runs again.
constexpr int32_t stale = 256;

// The expensive passes, each with its validity mark.
enum Pass : unsigned { pass_shade = 1, pass_colour = 2, pass_cliff = 4, pass_palette = 8 };
constexpr unsigned all_passes = pass_shade | pass_colour | pass_cliff | pass_palette;

struct Settings {
    // --- landscape and colouring
    float vertical_scale = 1.0f;          // factor the heights were last asked to be scaled by
    float applied_vertical_scale = 1.0f;  // the scale the current heights were made with
    int32_t sea_level = 0;                // one-shot amount for the Sea edit; water on the map
    int32_t tree_line = 0;                // derived from the height range
    int32_t snow_line = 0;
    int32_t haze = 0;                     // 1,000,000 / camera-target distance, at most 10,000
    int32_t landscape_number = 0;         // seed of generation, colouring and shading
    int32_t fractal_dimension = 100;
    int32_t fractal_step = 1;             // 1, 2, 4 or 8
    int32_t island = 0;
    int32_t color_dither = 100;
    int32_t tree_density = 50;            // chance of a tree, out of 256
    int32_t waves = 0;
    int32_t lock_palette = 0;
    int32_t draw_trees = 0;
    int32_t tree_size = 50;
    int32_t tree_type = 1;                // 1 pine, 2 oak

    // --- rendering
    int32_t poly_step = 8;                // grid step of colouring, shading and rendering
    int32_t pixel_dither = 0;             // 0 = none
    int16_t pixel_dither_type = 2;        // 1 ordered, 2 random
    int32_t texture[2] = {0, 0};          // 0, 5, 6, 7; size shift and level limit
    int32_t render_range = 0;
    int32_t blend = 0;
    int32_t gshade = 0;
    int16_t lens[2] = {16, 16};           // 16 wide, 32 zoom; at least 1

    // --- light
    float light_direction[3] = {0.7f, 0.0f, 0.71f};  // x east, y south, z up
    int16_t light_preset = 3;             // 1 N, 2 S, 3 E, 4 W, 5 none, 6 custom
    int32_t light_azimuth = -90;
    int32_t light_declination = 45;
    int32_t light_changed = 0;            // the shading rebuilds its ray steps
    int32_t roughness = 50;
    int32_t exaggerate = 0;
    int32_t shadows = 0;

    // --- output
    int32_t output_kind = 4;              // 4 PCX files, 3 one ZANIM file per script run

    // --- view (world units)
    Point3 camera;
    Point3 target;
    int16_t bank = 0;
    int16_t heading = 0;                  // 0 north (+Y), 90 east (+X), -180..180
    int16_t pitch = 0;
    int32_t lock[3] = {0, 0, 0};          // X, Y, Z: placing a point keeps that coordinate

    // --- validity marks: the poly step a pass's result was made for, or stale
    int32_t shade_valid_step = stale;
    int32_t colour_valid_step = stale;
    int32_t cliff_valid_step = stale;
    int32_t palette_stale = 0;            // 0 current, else stale
    int32_t colours_from_file = 0;
    int32_t shades_from_file = 0;
    int32_t map_stale = 1;
    int16_t camera_above_ground = 0;
};

// The passes' marks set stale, so that they run again before the next picture.
void invalidate(unsigned passes);

// Settings that follow the landscape, after a height range scan.
void lines_from_range();  // tree and snow lines

// The layer's record, which holds the state of this header.
#include "core/state.h"
