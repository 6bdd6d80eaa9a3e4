// libFuzzer target: any bytes as ZELTA.TMP, the kept picture (a palette of
// 768 bytes, then the pixels bank by bank), in every picture mode. "View"
// shows it, "Save PCX" writes what it shows, and picture to altitude turns it
// into heights both ways; none may read or write outside the picture, the
// banks or the grid, whatever the length and the palette bytes (which may
// pass the 6 bits of a DAC component).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/front_end.h"
#include "app/program.h"
#include "core/paths.h"
#include "host/host.h"
#include "host/testing.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "image/picture_altitude.h"
#include "ui/dialog.h"

namespace {

std::string temp_dir;
std::string pcx_path;

void remove_temp_dir() { host_remove_tree(temp_dir.c_str()); }

[[noreturn]] void exit_is_a_fault(int code) {
    std::fprintf(stderr, "the program ended with %d\n", code);
    std::abort();
}

// Once: the program started headless, its temporary files in a private
// directory, boxes answered at once.
bool set_up() {
    host_init(HostConfig{});
    host_set_exit_hook(exit_is_a_fault);
    if (!host_make_temp_directory(temp_dir)) std::abort();
    std::atexit(remove_temp_dir);
    host_set_environment({"ZTEMPDIR=" + temp_dir});
    start_program(nullptr);
    use_batch();  // boxes answered at once
    pcx_path = temp_dir + "/OUT.PCX";
    return true;
}

void write_picture_file(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(temp_paths.picture, "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    // Shown in every mode; saved and converted in one, taken from the length
    // (the conversions are the slow part).
    const int converted = static_cast<int>(size % picture_driver_count);
    for (int driver = 0; driver < picture_driver_count; ++driver) {
        if (select_driver(driver) != 1) std::abort();
        write_picture_file(data, size);  // selecting a driver forgets the kept picture
        if (show_picture_file(temp_paths.picture) != 1 || driver != converted) continue;
        write_pcx(pcx_path.c_str());
        convert_picture(1);
        convert_picture(0);
    }
    select_driver(0);
    return 0;
}
