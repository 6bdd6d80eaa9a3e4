// Flying through the landscape: the picture of the current view in the
// current picture mode, drawn again whenever the camera moves, steered by the
// keys and the pointer; at rest it is the picture Render gives.
//
//   W S, Up Down        forward, back along the heading
//   A D, Left Right     turn
//   Q E, PgDn PgUp      descend, climb
//   left button drag    heading and pitch
//   + -, wheel          speed
//   Enter               key view (appended to the script on leaving)
//   Esc, right button   back to the panel
#pragma once

#include <cstdint>

constexpr int32_t fly_clearance = 30;  // the camera stays this far above the ground under it
constexpr int32_t fly_edge = 256 * 30;  // the landscape's square: 0..fly_edge in X and Y
constexpr uint32_t fly_rest_ms = 150;   // at rest this long: the full picture

// What the last flight did, for the benchmark and the tests.
struct FlyReport {
    uint32_t frames = 0;          // pictures drawn (moving and at rest)
    uint32_t rest_frames = 0;
    uint32_t coarse_frames = 0;   // moving frames drawn below the settings' quality
    uint32_t bare_frames = 0;     // of those, without trees and texture
    int32_t views = 0;            // key views taken
    uint32_t notes = 0;           // notes put in the corner (speed, key view)
    uint32_t notes_cleared = 0;   // of those, taken off a picture at rest
};

// The Script menu's "Fly" and the key F. Returns 1 after a flight, -1 when
// the preparation was aborted.
int command_fly();

// The layer's record, which holds the state of this header.
#include "app/state.h"
