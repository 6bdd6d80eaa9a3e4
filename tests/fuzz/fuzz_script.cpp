// libFuzzer target: any bytes as an animation script, executed into frame
// files and previewed on the map. The reader must take every line as a
// frame or refuse it with its message, and the frames it lets through (any
// position, any angle) must render without a fault.
//
// The run is cut short by an Esc that the abort poll finds after a fixed
// number of polls, so that one input costs at most a few frames.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/file_commands.h"
#include "app/front_end.h"
#include "app/program.h"
#include "core/settings.h"
#include "host/host.h"
#include "host/testing.h"
#include "script/script.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

constexpr int polls_before_esc = 3000;

std::string temp_dir;
std::string script_path;
std::string frames_base;
Settings start_settings;

void remove_temp_dir() { host_remove_tree(temp_dir.c_str()); }

// Nothing a script does may end the program.
[[noreturn]] void exit_is_a_fault(int code) {
    std::fprintf(stderr, "the program ended with %d\n", code);
    std::abort();
}

// Once: the program started headless as far as the command loop, its
// temporary files and frames in a private directory, boxes answered at once.
bool set_up() {
    host_init(HostConfig{});
    host_set_exit_hook(exit_is_a_fault);
    if (!host_make_temp_directory(temp_dir)) std::abort();
    std::atexit(remove_temp_dir);
    host_set_environment({"ZTEMPDIR=" + temp_dir});
    start_program(nullptr);
    use_batch();  // boxes answered at once
    settings.poly_step = 8;
    start_settings = settings;
    script_path = temp_dir + "/FUZZ.SCR";
    frames_base = temp_dir + "/F";
    std::snprintf(scripts.script.dir, sizeof scripts.script.dir, "%s/", temp_dir.c_str());
    std::snprintf(scripts.script.name, sizeof scripts.script.name, "FUZZ.SCR");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    std::FILE* f = std::fopen(script_path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    settings = start_settings;

    host_clear_input();
    for (int i = 0; i < polls_before_esc; ++i) host_push_input({InputKind::ticks, 0, 0});
    input_key(key_esc);
    script_run(script_path.c_str(), frames_base.c_str(), false);

    // The preview, through its requester (the title button takes the name).
    host_clear_input();
    input_click(20, 55);
    script_preview();
    host_clear_input();
    return 0;
}
