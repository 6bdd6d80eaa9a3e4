// The toolkit's record.
#include "ui/state.h"

#include <memory>

// Holds the toolkit's one record and rebuilds it in place, so references to its parts stay valid.
UiState ui_state;

void reset_ui_state() {
    free_requester_table();
    std::destroy_at(&ui_state);
    std::construct_at(&ui_state);
}
