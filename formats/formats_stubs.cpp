// The raster and export operations of the program, done by the raster
// library, which is loaded the first time one of them is asked for: GDAL and
// its many libraries are loaded only by a process that reads or writes such
// a file.
#include <string>

#include "formats/formats_module.h"
#include "host/host.h"

namespace {

const FormatsLibrary* library() {
    static const FormatsLibrary* loaded = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string why;
        const auto entry =
            reinterpret_cast<FormatsLibraryEntry>(host_module_entry(formats_library, formats_library_entry, why));
        loaded = entry ? entry(formats_library_version) : nullptr;
        if (!loaded) formats_library_failure() = "Rasters and meshes need GDAL: " + (entry ? std::string(formats_library) + " is of another build" : why);
    }
    return loaded;
}

}  // namespace

std::string& formats_library_failure() {
    static std::string why;
    return why;
}

int export_landscape(const char* path, ExportFormat format, const ExportInput& in, std::string& reason) {
    const FormatsLibrary* l = library();
    if (!l) {
        reason = formats_library_failure();
        return -2;
    }
    return l->export_landscape(path, format, in, reason);
}

bool write_file_replacing(const std::string& path, const std::string& bytes) {
    const FormatsLibrary* l = library();
    return l && l->write_file_replacing(path, bytes);
}

bool raster_opens(const char* path) {
    const FormatsLibrary* l = library();
    return l && l->raster_opens(path);
}

int read_raster_landscape(const char* path, const ImportWindow& window, ImportedLandscape& out, std::string& reason) {
    const FormatsLibrary* l = library();
    if (!l) {
        reason = formats_library_failure();
        return -2;
    }
    return l->read_raster_landscape(path, window, out, reason);
}

void gdal_init() {
    if (const FormatsLibrary* l = library()) l->gdal_init();
}
