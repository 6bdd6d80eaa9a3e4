// The two front ends of the application: the panel (boxes on its screen,
// progress on its status line) and the batch command line (progress on a
// terminal's standard error, failures printed). Each installs the hooks of
// the layers below and the large panel's backdrop.
#pragma once

struct FrontEnd {
    // A resource failure told to the person; the process ends after it.
    void (*tell_fatal)(const char* message);
};
extern FrontEnd front_end;

void use_panel();
void use_batch();
