// The model layer's record.
#include "core/state.h"

#include <memory>

// Holds the record and rebuilds it in place, keeping references valid.
ModelState model_state;

void reset_model_state() {
    if (grids.big_buf) free_big_buf();
    std::destroy_at(&model_state);
    std::construct_at(&model_state);
}
