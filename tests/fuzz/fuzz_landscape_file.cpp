// libFuzzer target: any bytes as a landscape file and as a colour map file.
// Both readers must refuse what they cannot read with their message, never
// read or write outside a buffer, and leave the program able to go on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "host/host.h"
#include "terrain/colour_map.h"
#include "terrain/dem_file.h"
#include "ui/screen.h"

namespace {

std::string temp_dir;
std::string input_path;

void remove_temp_dir() { host_remove_tree(temp_dir.c_str()); }

// Once: a headless program with its grids, swap files and a private
// temporary directory.
bool set_up() {
    host_init(HostConfig{});
    if (!host_make_temp_directory(temp_dir)) std::abort();
    std::atexit(remove_temp_dir);
    host_set_environment({"ZTEMPDIR=" + temp_dir});
    temp_paths_init(host_environment());
    set_panel_mode();
    if (!allocate_big_buf()) std::abort();
    new_mount();
    new_color();
    new_brite();
    input_path = temp_dir + "/FUZZ.DEM";
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    std::FILE* f = std::fopen(input_path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    load_dem(input_path.c_str());
    load_colour_map(input_path.c_str());
    return 0;
}
