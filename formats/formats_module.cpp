// The entry of the raster library.
#include "formats/formats_module.h"

// Hands out one static table of the library's functions, or null when the caller's version differs
// from formats_library_version.
extern "C" __attribute__((visibility("default"))) const FormatsLibrary* zeltamar_formats_library(int version) {
    static const FormatsLibrary library = {export_landscape, write_file_replacing, raster_opens,
                                           read_raster_landscape, gdal_init};
    return version == formats_library_version ? &library : nullptr;
}
