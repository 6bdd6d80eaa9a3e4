// Camera paths written as ordinary scripts: a smooth flight through the
// frames of a script as key views ("Smooth"), a circle around the target
// ("Orbit"), and a flight over the ground toward the target and on
// ("Follow"). Each path ends where it would leave the landscape, and says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "script/script.h"

constexpr int32_t landscape_extent = 256 * 30;  // the landscape is 0..7680 in X and Y
constexpr int32_t path_frames_max = 99999;

// One frame of a path. A key view keeps its line as read and is written
// unchanged; every other frame is written from the numbers.
struct PathFrame {
    int32_t x = 0, y = 0, z = 0;             // camera, world units
    double bank = 0, heading = 0, pitch = 0;  // degrees
    std::string line;
};

struct CameraPath {
    std::vector<PathFrame> frames;
    std::string message;  // why nothing was made, or where the path was cut
};

// --- the paths (no dialogs). 1 made (perhaps cut at the landscape's edge,
// with the message); 0 nothing made, the message says why.

// Centripetal Catmull-Rom through the key positions, `between` frames
// between each pair; bank, heading and pitch turn the short way round.
int smooth_path(const std::vector<ScriptFrame>& keys, int32_t between, CameraPath& out);
// The camera circles the target at its horizontal distance and its own
// height, looking at the target; `frames_per_turn` frames for 360 degrees,
// `angle` degrees in all (the end angle is not reached, so a whole turn
// loops). Positive angles turn counter-clockwise seen from above.
int orbit_path(const Point3& camera, const Point3& target, int32_t bank, int32_t frames_per_turn, int32_t angle,
               CameraPath& out);
// From the camera toward the target and on, over the target at the middle
// frame; the camera keeps at least `clearance` over the ground under it
// and a little ahead (the grid cell's corners and those of the poly step's
// cell), climbing and descending smoothly, looking along its flight.
int follow_path(const Point3& camera, const Point3& target, int32_t bank, int32_t frames, int32_t clearance,
                const int16_t* mount, int32_t poly_step, CameraPath& out);

// The highest grid height a rendered triangle can have at (x, y).
int32_t ground_ceiling(const int16_t* mount, int32_t poly_step, int32_t x, int32_t y);

// The path as a script file: the two heading lines, then one line per
// frame, written whole or not at all. 1; -2 with "Error opening file!" or
// "Error writing file!".
int write_path_script(const char* path, const CameraPath& p, std::string& message);

// --- the batch command line: made and written without asking; 1 written
// (the message may tell of a cut), else the failure with its message.
int smooth_path_file(int32_t between, const char* keys, const char* out, std::string& message);
int orbit_path_file(int32_t frames_per_turn, int32_t angle, const char* out, std::string& message);
int follow_path_file(int32_t frames, int32_t clearance, const char* out, std::string& message);
