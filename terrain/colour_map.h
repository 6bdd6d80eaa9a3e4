// The colour map file: the colour table in a landscape file whose terrain is
// a stub (1 everywhere, 100 at row 128, column 128); loading one takes only
// its colours.
#pragma once

#include "core/result.h"

struct ColourTable;

Result load_colour_map(const char* path);  // done; -2 with its message, the table as it was
// The file's colours only, the table in use kept.
Result read_colour_map(const char* path, ColourTable& table);
Result save_colour_map(const char* path);  // done; -2 with its message, an old file kept
