// The colour map file: the colour table in a landscape file with a stub
// terrain (1 everywhere, 100 at row 128, column 128).
#include <cstdio>
#include <cstring>

#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "host/host.h"
#include "terrain/colour_map.h"
#include "terrain/dem_file.h"
#include "terrain/shading.h"

namespace {
// The header block of the file; done with its colours in `into`, or -2.
Result take_colours(const char* path, uint8_t* buffer, ColourTable& into) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return failed(-2, "Error opening file!");
    const size_t got = std::fread(buffer, 1, dem_header_bytes, f);
    std::fclose(f);
    if (got != dem_header_bytes) return failed(-2, "Error reading file!");
    if (!dem_magic_matches(buffer)) return failed(-2, "Not a Zelta DEM file.");
    std::memcpy(into.entry, buffer + dem_colour_map, sizeof into.entry);
    return done();
}
}  // namespace

Result read_colour_map(const char* path, ColourTable& table) {
    uint8_t* buffer = static_cast<uint8_t*>(host_alloc(dem_header_bytes, "colour_map"));
    if (!buffer) return failed(-2, "Not enough memory!");
    Result result = take_colours(path, buffer, table);
    host_free(buffer);
    return result;
}

Result load_colour_map(const char* path) {
    Result result = read_colour_map(path, colour_table);
    if (result.code == 1) update_shading_contrast(true);
    return result;
}

Result save_colour_map(const char* path) {
    set_dem_magic(dem_header);
    set_dem_field(dem_compression, 1);
    set_dem_field(dem_flags, 0);
    uint8_t image[dem_header_bytes];
    dem_header_to_file(dem_header, image);
    std::memcpy(image + dem_colour_map, colour_table.entry, sizeof colour_table.entry);
    // the stub terrain: every cell 1, the centre 100
    return write_landscape_file(path, image, [](int row, int16_t cells[grid_side]) {
        for (int c = 0; c < grid_side; ++c) cells[c] = 1;
        if (row == 128) cells[128] = 100;
    });
}
