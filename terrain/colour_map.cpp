// The colour map file: the colour table in a landscape file with a stub
// terrain (1 everywhere, 100 at row 128, column 128).
#include <cstdio>
#include <cstring>

#include "core/landscape_grid.h"
#include "host/host.h"
#include "core/colour_table.h"
#include "terrain/colour_map.h"
#include "terrain/dem_file.h"
#include "terrain/shading.h"
#include "ui/dialog.h"
#include "ui/screen.h"

FileChoice colour_map_choice;

namespace {
void report(const char* message) { message_box(message, "OK", "OK"); }

// The header block of the file; 1 with its colours in `into`, or -2.
int take_colours(const char* path, uint8_t* buffer, ColourTable& into) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        report("Error opening file!");
        return -2;
    }
    const size_t got = std::fread(buffer, 1, dem_header_bytes, f);
    std::fclose(f);
    if (got != dem_header_bytes) {
        report("Error reading file!");
        return -2;
    }
    if (!dem_magic_matches(buffer)) {
        report("Not a Zelta DEM file.");
        return -2;
    }
    std::memcpy(into.entry, buffer + dem_colour_map, sizeof into.entry);
    return 1;
}
}  // namespace

int read_colour_map(const char* path, ColourTable& table) {
    uint8_t* buffer = static_cast<uint8_t*>(host_alloc(dem_header_bytes, "colour_map"));
    if (!buffer) {
        report("Not enough memory!");
        return -2;
    }
    const int result = take_colours(path, buffer, table);
    host_free(buffer);
    return result;
}

int load_colour_map(const char* path) {
    const int result = read_colour_map(path, colour_table);
    if (result == 1) update_shading_contrast(true);
    return result;
}

int save_colour_map(const char* path) {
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

int load_colour_map_dialog() {
    std::snprintf(colour_map_choice.spec, sizeof colour_map_choice.spec, "%s", "*.DEM");
    if (file_requester("Load Zelta Color Map", colour_map_choice) != 1) return -1;
    pointer_busy();
    return load_colour_map(colour_map_choice.path);
}

int save_colour_map_dialog() {
    std::snprintf(colour_map_choice.spec, sizeof colour_map_choice.spec, "%s", "*.DEM");
    if (save_file_requester("Save Zelta Color Map", colour_map_choice, ".DEM") != 1) return -1;
    pointer_busy();
    return save_colour_map(colour_map_choice.path);
}
