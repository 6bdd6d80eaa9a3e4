// Batch steps of flights and films: the path generators, the frame rate of
// films and the contact sheet of landscape numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

// The checks of the steps' first arguments (the numbers): false with what
// the step takes in `why`.
bool check_fps(const char* arg, std::string& why);      // N, 1..100
bool check_between(const char* arg, std::string& why);  // N, 0..99,999
bool check_orbit(const char* arg, std::string& why);    // N[,ANGLE]
bool check_follow(const char* arg, std::string& why);   // N[,CLEARANCE]
bool check_contact(const char* arg, std::string& why);  // FIRST,COUNT

// The steps: done (a note, such as a path cut at the landscape's edge,
// printed on standard error), else the failure with its message.
Result run_fps(const char* arg, const char* frames);
Result run_smooth_path(const char* arg, const std::vector<std::string>& files);  // KEYS.SCR, OUT.SCR
Result run_orbit(const char* arg, const std::vector<std::string>& files);        // OUT.SCR
Result run_follow(const char* arg, const std::vector<std::string>& files);       // OUT.SCR
Result run_contact_sheet(const char* arg, const std::vector<std::string>& files); // FILE.png

// Renders `count` landscape numbers from `first`, each as the landscape
// number field makes it and seen from the camera, target, angles and haze
// of the moment, into one PNG grid with each number under its picture.
int contact_sheet(int32_t first, int32_t count, const char* path, std::string& message);
