// The terrain layer's process-wide state in one record: the landscape
// header of the last load, the readers' storage, the shading values and the
// water tools' state. Each part keeps its name as a reference into it.
#pragma once

#include "terrain/dem_file.h"
#include "terrain/shading.h"
#include "terrain/water.h"

struct TerrainState {
    DemHeader dem_header;
    DemScratch dem_scratch;
    ShadingState shading;
    WaterState water;
};
extern TerrainState terrain_state;

constinit inline DemHeader& dem_header = terrain_state.dem_header;
constinit inline ShadingState& shading = terrain_state.shading;
constinit inline WaterState& water = terrain_state.water;

void reset_terrain_state();  // the record as before start-up
