// The export formats by the end of a file name, apart from the writers so
// that a build without GDAL still knows them.
#include <cctype>
#include <cstring>
#include <string>

#include "formats/export.h"

namespace {

// Chooses an export format by lowering the case of the whole name and comparing its end with the
// known extensions, and tells which formats need the colour or brightness grid.
std::string lower(const char* s) {
    std::string t = s;
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
}
bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

ExportFormat export_format(const char* path) {
    const std::string p = lower(path);
    // The double extensions must be tested before plain .png, which would match them too:
    // Land.Colour.PNG is a colour map, land.png a heightmap. A name that matches nothing, even an
    // empty one, means landscape_file.
    if (ends_with(p, ".colour.png") || ends_with(p, ".color.png")) return ExportFormat::colour_png;
    if (ends_with(p, ".relief.png")) return ExportFormat::relief_png;
    if (ends_with(p, ".png")) return ExportFormat::heights_png;
    if (ends_with(p, ".tif") || ends_with(p, ".tiff")) return ExportFormat::geotiff;
    if (ends_with(p, ".raw")) return ExportFormat::raw;
    if (ends_with(p, ".obj")) return ExportFormat::obj;
    if (ends_with(p, ".glb")) return ExportFormat::glb;
    return ExportFormat::landscape_file;
}

bool export_needs_colours(ExportFormat f) {
    return f == ExportFormat::colour_png || f == ExportFormat::obj || f == ExportFormat::glb;
}
bool export_needs_shades(ExportFormat f) { return f == ExportFormat::relief_png; }
