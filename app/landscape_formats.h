// Landscapes from and to other programs' files, as the panel, the start-up
// and the batch command line use them: a landscape file is recognised
// first, then a raster GDAL reads, then the raw grid; a save goes by the
// extension typed. Messages are shown here (message_box), the codecs in
// formats/ only return them.
#pragma once

#include <cstdint>

#include "formats/raster_import.h"

// A raster into the landscape; on success the landscape is as after a
// successful load_dem (the caller runs after_landscape_load) and the
// scales are said in a message box unless `quiet`. 1 imported; -2 or -3
// failed, its message shown, nothing changed.
int import_landscape(const char* path, const ImportWindow& window, bool quiet = false);

// A file as whatever it is: a landscape file (load_dem), a raster (its
// window, else its central square), a raw grid of exactly 133,128 bytes.
// 1 loaded (the caller runs after_landscape_load); -2 or -3 failed, its
// message shown ("Not a raster file." in a batch run, else load_dem's).
int open_landscape_file(const char* path, const ImportWindow& window, bool batch);

// The sea level that follows a load, after the height range scan: just
// below the lowest point, but 0 for an imported landscape, whose elevations
// at and below 0 are water.
int32_t sea_level_after_load();

// The start-up argument: 1 a landscape file or a raster was taken; 0 it is
// neither (or a landscape file that failed): the caller reads the raw grid;
// -1 a raster that could not be imported (message shown).
int open_start_landscape(const char* path);

// "Load DEM": the requester, then the file as whatever it is. -1 cancelled;
// 1 loaded (the caller runs after_landscape_load); -2 or -3 failed.
int load_landscape_dialog();
// "Load DEM" without the requester (a file dropped on the window): the
// requester's memory set to the file, then the file as whatever it is.
int load_landscape_file(const char* path);

// What a file is by its first bytes, for a file dropped on the window: a
// file that cannot be read counts as a landscape file (Load DEM says why).
enum class FileKind { landscape, picture, script, unknown };
FileKind file_kind(const char* path);

// "Save DEM": the requester, then the file by its extension (.DEM as the
// landscape file; .PNG, .TIF, .RAW, .OBJ, .GLB and the textures exported).
// -1 cancelled or refused, else the result of save_landscape_as.
int save_landscape_dialog();
// 1 written; -1 aborted; -2 failed with its message shown.
int save_landscape_as(const char* path);
