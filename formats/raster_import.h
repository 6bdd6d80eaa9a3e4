// Elevation rasters of every format GDAL reads (GeoTIFF, SRTM .hgt, ESRI
// ASCII grids, 8- and 16-bit PNG, ENVI and the rest), one band of a file, a
// window of it or its central square, resampled by GDAL to the 257 x 257
// points of the landscape. Nothing here touches the program's state: the
// result is a header and a grid for the caller to take over.
#pragma once

#include <string>

#include "formats/raster_grid.h"
#include "terrain/dem_file.h"

// Part of a raster in its own coordinates: map units of its georeferencing,
// or pixel and line numbers (from the top left) when it has none. Any two
// opposite corners.
struct ImportWindow {
    bool given = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct ImportedLandscape {
    DemHeader header;    // name, comment, vertical scale, ground; the colour map left to the caller
    GridHeights grid;
    std::string message; // the scales, for the person who asked (at most 44 characters)
};

// True when GDAL recognises the file as a raster (nothing is read yet).
bool raster_opens(const char* path);

// 1 read into `out`; -2 the file cannot be opened or read; -3 it is no
// raster, or none that makes a landscape. `reason` is the message for the
// person (at most 44 characters).
int read_raster_landscape(const char* path, const ImportWindow& window, ImportedLandscape& out,
                          std::string& reason);

// The metadata keys by which a raster written by this program is read back
// exactly (PNG text chunks, GeoTIFF metadata).
constexpr const char* key_heights = "ZELTAMAR_HEIGHTS";      // "height = value / D + B"
constexpr const char* key_vertical_scale = "ZELTAMAR_VSCALE";
constexpr const char* key_step_metres = "ZELTAMAR_STEP_METRES";

// Startup of GDAL: drivers registered, no side files written beside the
// rasters it reads, its messages kept from the terminal.
void gdal_init();
