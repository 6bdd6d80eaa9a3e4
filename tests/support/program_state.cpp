#include "support/program_state.h"

#include "app/front_end.h"
#include "app/history.h"
#include "app/session.h"

void reset_program_state() {
    reset_program_records();
    history_clear();
    use_panel();  // the hooks and the front end the program starts with
}
