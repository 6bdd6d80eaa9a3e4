// The raster and mesh codecs of a build without GDAL (the browser page):
// landscape files and raw grids only, every other format refused.
#include <string>

#include "formats/export.h"
#include "formats/raster_import.h"

void gdal_init() {}

bool raster_opens(const char*) { return false; }

int read_raster_landscape(const char*, const ImportWindow&, ImportedLandscape&, std::string& reason) {
    reason = "Not a Zelta DEM file.";
    return -3;
}

int export_landscape(const char*, ExportFormat, const ExportInput&, std::string& reason) {
    reason = "Only landscape files are written here!";
    return -2;
}
