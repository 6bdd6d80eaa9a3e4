// The model layer's process-wide state in one record: the settings, the
// grids with their swap store, the temporary paths, the colour table, the
// random generator and the hooks the application installs. Each part keeps
// its name (settings, grids, ...) as a reference into the record, so that a
// reset or a parked program takes the whole layer at once.
#pragma once

#include "core/colour_table.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/rng.h"
#include "core/settings.h"

struct ModelState {
    Settings settings;
    GridState grids;
    TempPaths temp_paths;
    ColourTable colour_table = initial_colour_table;
    RngState rng;
    Hooks hooks;
};
extern ModelState model_state;

constinit inline Settings& settings = model_state.settings;
constinit inline GridState& grids = model_state.grids;
constinit inline TempPaths& temp_paths = model_state.temp_paths;
constinit inline ColourTable& colour_table = model_state.colour_table;
constinit inline RngState& rng = model_state.rng;
constinit inline Hooks& hooks = model_state.hooks;

// The record as before start-up; big_buf is given back first.
void reset_model_state();
