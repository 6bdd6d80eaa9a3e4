// The colour map file: the colour table in a landscape file whose terrain is
// a stub; loading one takes only its colours.
#pragma once

#include "core/colour_table.h"
#include "ui/file_requester.h"

// Loading and saving, and the requester dialogs (results: 1 done, -1
// cancelled, -2 failed with a message shown).
int load_colour_map(const char* path);
int read_colour_map(const char* path, ColourTable& table);  // the file's colours only, the table in use kept
int save_colour_map(const char* path);
int load_colour_map_dialog();
int save_colour_map_dialog();
// The colour map dialogs' own directory, name and path, apart from those
// of the landscape dialogs.
extern FileChoice colour_map_choice;
