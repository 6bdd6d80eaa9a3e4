// Other programs' landscapes in and out, with the program's messages.
#include "app/landscape_formats.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/file_commands.h"
#include "app/front_end.h"
#include "core/colour_table.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "formats/export.h"
#include "formats/ground.h"
#include "script/script.h"
#include "terrain/colouring.h"
#include "terrain/dem_file.h"
#include "terrain/shading.h"
#include "ui/file_requester.h"
#include "ui/screen.h"

namespace {

constinit ImportedLandscape& imported = app.imported;

void remember_path(const char* path) {
    // load_landscape_dialog passes dem_choice.path itself down to here. Printing a buffer onto
    // itself is undefined, so the same pointer is left alone.
    if (path != dem_choice.path) std::snprintf(dem_choice.path, sizeof dem_choice.path, "%s", path);
}

// -1 the file cannot be read; 1 it begins as a landscape file; 0 it does not.
int starts_as_landscape_file(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    uint8_t magic[15] = {};
    const bool whole = std::fread(magic, 1, sizeof magic, f) == sizeof magic;
    std::fclose(f);
    // A file shorter than the 15 bytes is no landscape file, which gives 0, not -1. Callers test
    // for != 0, so an unreadable file goes to load_dem as well and gets its message.
    return whole && dem_magic_matches(magic) ? 1 : 0;
}

// A file of exactly one raw grid, taken as a load takes a landscape file:
// a new header named after the file, the current colours.
int take_raw_grid(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    // One byte more than a grid, so that a longer file shows itself: 133,129 bytes read are
    // refused just as a short file is, without asking for the file's size.
    std::vector<uint8_t> bytes(grid_bytes + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (got != grid_bytes) return 0;
    std::vector<int16_t> mount(grid_cells);
    // The low byte comes first whatever the machine: the bytes 0x34 0x12 become 0x1234. The cast
    // to int16_t then gives negative heights for values from 0x8000 up.
    for (int i = 0; i < grid_cells; ++i)
        mount[static_cast<size_t>(i)] = static_cast<int16_t>(bytes[2 * static_cast<size_t>(i)] |
                                                            bytes[2 * static_cast<size_t>(i) + 1] << 8);
    DemHeader header;
    set_dem_magic(header);
    const char* slash = std::strrchr(path, '/');
    std::string name = slash ? slash + 1 : path;
    // "maps/alps.old.raw" is named "alps.old": only the last extension goes. A name whose only dot
    // is its first character, such as ".raw", is kept whole, as it would otherwise be empty. The
    // header field takes at most 31 characters and a terminator.
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    std::snprintf(reinterpret_cast<char*>(header.bytes + dem_name), 32, "%s", name.c_str());
    std::snprintf(reinterpret_cast<char*>(header.bytes + dem_comment), 64, "Raw grid of 258 x 258 heights.");
    std::memcpy(header.bytes + dem_colour_map, colour_table.entry, sizeof colour_table.entry);
    take_landscape(header, mount.data(), nullptr, nullptr);
    remember_path(path);
    return 1;
}

}  // namespace

int32_t sea_level_after_load() {
    // draw_map shows heights at or below the sea level as water. With a lowest point of 120 the
    // level becomes 119, so no cell is under water by its height.
    return ground_of(dem_header).origin.empty() ? grids.range.lowest - 1 : 0;
}

Result import_landscape(const char* path, const ImportWindow& window) {
    show_progress(" Reading Raster ");
    std::string reason;
    const int result = read_raster_landscape(path, window, imported, reason);
    if (result != 1) return failed(result, reason);
    // The reader's header gets the colours now in use, as take_raw_grid does for its own. This
    // comes after the result check, so a failed import returns before the landscape is touched.
    std::memcpy(imported.header.bytes + dem_colour_map, colour_table.entry, sizeof colour_table.entry);
    take_landscape(imported.header, imported.grid.mount, nullptr, nullptr);
    remember_path(path);
    return Result{1, imported.message};
}

Result open_landscape_file(const char* path, const ImportWindow& window, bool batch) {
    const int kind = starts_as_landscape_file(path);
    if (kind != 0) return load_dem(path);  // its own messages, also for a file that cannot be opened
    // The raster test comes before the raw grid, which is known by its length alone: a raster that
    // happens to have exactly 133,128 bytes is still read as a raster.
    if (raster_opens(path)) return import_landscape(path, window);
    if (take_raw_grid(path) == 1) return done();
    if (batch) return failed(-3, "Not a raster file.");
    return load_dem(path);  // "Not a Zelta DEM file.", as the requester always said
}

int open_start_landscape(const char* path) {
    if (starts_as_landscape_file(path) != 0) {
        const Result r = load_dem(path);
        if (r.code != 1) tell(r.message.c_str());
        return r.code == 1 ? 1 : 0;
    }
    if (raster_opens(path)) {
        const Result r = import_landscape(path, ImportWindow{});
        if (r.code != 1) tell(r.message.c_str());  // the scales of a start-up import are not told
        // -1 and not 0, because 0 tells the caller to go on and read the file as a raw grid.
        return r.code == 1 ? 1 : -1;
    }
    // A raw grid goes straight in; anything else is first offered to the
    // landscape reader, whose message tells what is wrong with it.
    if (!is_raw_grid_file(path)) tell(load_dem(path).message.c_str());
    return 0;
}

int load_landscape_dialog() {
    std::snprintf(dem_choice.spec, sizeof dem_choice.spec, "%s", "*.DEM");
    if (file_requester("Load Zelta DEM", dem_choice) != 1) return -1;
    pointer_busy();
    const Result r = open_landscape_file(dem_choice.path, ImportWindow{}, false);
    if (!r.message.empty()) tell(r.message.c_str());  // a failure, or the scales of an import
    return r.code;
}

int load_landscape_file(const char* path) {
    std::snprintf(dem_choice.spec, sizeof dem_choice.spec, "%s", "*.DEM");
    choose_file(dem_choice, path);
    const Result r = open_landscape_file(path, ImportWindow{}, false);
    if (!r.message.empty()) tell(r.message.c_str());  // a failure, or the scales of an import
    return r.code;
}

FileKind file_kind(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return FileKind::landscape;
    uint8_t head[32] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    // The length is taken while the file is still open, but used only after the tests on the first
    // bytes: a script of exactly the raw grid's length is still a script.
    const bool raw_size = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == static_cast<long>(grid_bytes);
    std::fclose(f);
    if (got >= 15 && dem_magic_matches(head)) return FileKind::landscape;
    const size_t signature = std::strlen(script_signature) - 1;  // without its '\n'
    if (got >= signature && std::memcmp(head, script_signature, signature) == 0) return FileKind::script;
    if (got >= 4 && head[0] == 0x0A && head[2] == 1) return FileKind::picture;  // maker 10, run-length coded
    // raster_opens comes last because it has to open the file again; the raw length spares even
    // that.
    if (raw_size || raster_opens(path)) return FileKind::landscape;
    return FileKind::unknown;
}

int save_landscape_dialog() {
    std::snprintf(dem_choice.spec, sizeof dem_choice.spec, "%s", "*.DEM");
    // may_overwrite is asked only once a name was chosen. Cancelling the requester and refusing to
    // overwrite both end in -1 with nothing written.
    if (save_file_requester("Save Zelta DEM", dem_choice, ".DEM") != 1 || !may_overwrite(dem_choice.path)) return -1;
    pointer_busy();
    const Result r = save_landscape_as(dem_choice.path);
    if (!r.message.empty()) tell(r.message.c_str());
    return r.code;
}

Result save_landscape_as(const char* path) {
    const ExportFormat format = export_format(path);
    if (format == ExportFormat::landscape_file) return save_dem(path);
    show_progress("Saving Landscape");
    make_path_dirs(path);

    std::vector<int16_t> color, brite;
    // The passes run shades, colours, cliffs, and then the tree colours; the first that does not
    // return 1 skips the rest. A format that needs neither grid goes straight to the heights.
    if (export_needs_colours(format) || export_needs_shades(format)) {
        // every square, not only the lattice of the render's Poly step
        const int32_t step = settings.poly_step;
        settings.poly_step = 1;
        int passed = 1;
        if (export_needs_shades(format)) passed = shade_pass();
        if (passed == 1 && export_needs_colours(format)) {
            passed = colour_pass();
            if (passed == 1) passed = cliff_pass();
            if (passed == 1) prepare_tree_colours();
        }
        // Restored before the result is looked at, so an aborted pass does not leave the person's
        // Poly step at 1.
        settings.poly_step = step;
        if (passed != 1) return failed(-1);
        if (export_needs_colours(format)) {
            make_color_resident();
            // A copy, so that the values handed to the export do not depend on what the later
            // calls do with grids.color. The heights are made resident last and are passed without
            // a copy.
            color.assign(grids.color, grids.color + grid_cells);
        }
        if (export_needs_shades(format)) {
            make_brite_resident();
            brite.assign(grids.brite, grids.brite + grid_cells);
        }
    }
    make_mount_resident();
    ExportInput in;
    in.mount = grids.mount;
    in.color = export_needs_colours(format) ? color.data() : nullptr;
    in.brite = export_needs_shades(format) ? brite.data() : nullptr;
    in.colours = &colour_table;
    in.header = &dem_header;
    in.vertical_scale = settings.applied_vertical_scale;
    std::string reason;
    if (export_landscape(path, format, in, reason) != 1) return failed(-2, reason);
    return Result{};
}
