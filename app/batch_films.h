// Batch steps of flights and films: the path generators, the frame rate of
// films and the contact sheet of landscape numbers.
#pragma once

#include <string>
#include <vector>

// The step's checks of its first argument (the numbers); a usage error when false.
bool batch_fps_argument(const char* arg);           // N, 1..100
bool batch_count_argument(const char* arg);         // N, 0..99,999
bool batch_orbit_argument(const char* arg);         // N[,ANGLE]
bool batch_follow_argument(const char* arg);        // N[,CLEARANCE]
bool batch_contact_argument(const char* arg);       // FIRST,COUNT

// Runs one of these steps: 1 done (a note, such as a path cut at the
// landscape's edge, already printed), else the failure with its message in
// dialogs.last_message. `files` are the arguments after the first.
int batch_film_operation(const char* name, const char* arg, const std::vector<std::string>& files);

// Renders `count` landscape numbers from `first`, each as the landscape
// number field makes it and seen from the camera, target, angles and haze
// of the moment, into one PNG grid with each number under its picture.
int contact_sheet(int32_t first, int32_t count, const char* path, std::string& message);
