// Batch steps that run the panel's terrain, file, render and script commands.
#include "core/batch_steps.h"

#include <cstring>

#include "ui/dialog.h"

int batch_mode_index(const char* size) {
    static const char* const sizes[] = {"320x200", "640x400", "640x480", "800x600", "1024x768"};
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(size, sizes[i]) == 0) return i;
    return -1;
}

int batch_operation(const char* name, const char*, const char*) {
    dialogs.last_message = std::string("The step ") + name + " is not available in this build.";
    return 0;
}
