// Landscapes from and to other programs' files, as the panel, the start-up
// and the batch command line use them: a landscape file is recognised
// first, then a raster GDAL reads, then the raw grid; a save goes by the
// extension typed. The operations return their results; the dialogs and
// the start-up tell their messages.
#pragma once

#include <cstdint>

#include "core/result.h"
#include "formats/raster_import.h"

// A raster into the landscape; on success the landscape is as after a
// successful load_dem (the caller runs after_landscape_load) and the
// message gives the scales it was given. Done; -2 or -3 with its message,
// nothing changed.
Result import_landscape(const char* path, const ImportWindow& window);

// A file as whatever it is: a landscape file (load_dem), a raster (its
// window, else its central square), a raw grid of exactly 133,128 bytes.
// Done (the caller runs after_landscape_load; an import's message gives its
// scales); -2 or -3 with its message ("Not a raster file." for the batch
// command line, else load_dem's).
Result open_landscape_file(const char* path, const ImportWindow& window, bool batch);

// The sea level that follows a load, after the height range scan: just
// below the lowest point, but 0 for an imported landscape, whose elevations
// at and below 0 are water.
int32_t sea_level_after_load();

// The start-up argument: 1 a landscape file or a raster was taken; 0 it is
// neither (or a landscape file that failed): the caller reads the raw grid;
// -1 a raster that could not be imported. A failure's message is told.
int open_start_landscape(const char* path);

// "Load DEM": the requester, then the file as whatever it is, its message
// told. -1 cancelled; 1 loaded (the caller runs after_landscape_load); -2
// or -3 failed.
int load_landscape_dialog();
// "Load DEM" without the requester (a file dropped on the window): the
// requester's memory set to the file, then the file as whatever it is.
int load_landscape_file(const char* path);

// What a file is by its first bytes, for a file dropped on the window: a
// file that cannot be read counts as a landscape file (Load DEM says why).
enum class FileKind { landscape, picture, script, unknown };
FileKind file_kind(const char* path);

// "Save DEM": the requester, then the file by its extension (.DEM as the
// landscape file; .PNG, .TIF, .RAW, .OBJ, .GLB and the textures exported),
// a failure told. -1 cancelled or refused, else the code of save_landscape_as.
int save_landscape_dialog();
// Done; -1 aborted; -2 with its message.
Result save_landscape_as(const char* path);
