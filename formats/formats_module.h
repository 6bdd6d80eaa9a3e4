// The seam between the program and its raster library
// (libzeltamar_formats.so, the part linked with GDAL and TinyGLTF): the
// operations of formats/export.h and raster_import.h that need them.
#pragma once

#include <string>

#include "formats/export.h"
#include "formats/raster_import.h"

constexpr const char* formats_library = "libzeltamar_formats.so";
constexpr const char* formats_library_entry = "zeltamar_formats_library";
constexpr int formats_library_version = 1;  // both sides built from the same sources

struct FormatsLibrary {
    int (*export_landscape)(const char* path, ExportFormat format, const ExportInput& in, std::string& reason);
    bool (*write_file_replacing)(const std::string& path, const std::string& bytes);
    bool (*raster_opens)(const char* path);
    int (*read_raster_landscape)(const char* path, const ImportWindow& window, ImportedLandscape& out,
                                 std::string& reason);
    void (*gdal_init)();
};
using FormatsLibraryEntry = const FormatsLibrary* (*)(int version);

// Why the library could not be had ("" while it could).
std::string& formats_library_failure();
