// The batch command line's progress bar: one line on standard error, only
// when it is a terminal, with the frames (or pictures) done of the total,
// how many a second and the time left.
#pragma once

#include <cstdint>
#include <string>

struct ProgressState {
    double start = 0;  // host_seconds at progress_start
    double drawn = -1; // when the line was last drawn; -1 never
};
// `progress` is a part of the layer's record (app/state.h).

// The line itself: "  37/100 [###########.................]  24.3 fps  0:03 left".
std::string progress_line(int32_t done, int32_t total, double seconds);

void progress_start();                       // the clock starts
void progress_step(int32_t done, int32_t total);  // redrawn at most ten times a second, and at the end
void progress_end();                         // the line ends, if one was drawn

// The layer's record, which holds the state of this header.
#include "app/state.h"
