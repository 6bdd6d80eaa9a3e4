// The terrain layer's record.
#include "terrain/state.h"

#include <memory>

TerrainState terrain_state;

void reset_terrain_state() {
    std::destroy_at(&terrain_state);
    std::construct_at(&terrain_state);
}
