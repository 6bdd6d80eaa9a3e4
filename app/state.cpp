// The application's record.
#include "app/state.h"

#include <memory>

#include "host/host.h"

// Resetting rebuilds this one record in place, so references into it still hold.
AppState app;

void reset_app_state() {
    host_free(view_state.topo_buf);
    std::destroy_at(&app);
    std::construct_at(&app);
}
