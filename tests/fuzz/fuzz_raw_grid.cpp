// libFuzzer target: any bytes as the file named at start-up, which is read
// as a raw grid of 258 x 258 heights when it is no landscape file; then the
// landscape is rendered. Start-up must take any heights (the height range,
// the sea level, the view and the map follow from them), and shading,
// colouring and the renderer must draw them without a fault.
//
// The render is cut short by an Esc that the abort poll finds after a
// fixed number of polls, so that one input costs at most one picture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_loop.h"
#include "app/front_end.h"
#include "app/program.h"
#include "core/settings.h"
#include "host/host.h"
#include "host/testing.h"
#include "support/program_state.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

constexpr int polls_before_esc = 3000;

std::string temp_dir;
std::string input_path;

void remove_temp_dir() { host_remove_tree(temp_dir.c_str()); }

// Nothing here may end the program.
[[noreturn]] void exit_is_a_fault(int code) {
    std::fprintf(stderr, "the program ended with %d\n", code);
    std::abort();
}

bool set_up() {
    if (!host_make_temp_directory(temp_dir)) std::abort();
    std::atexit(remove_temp_dir);
    host_set_exit_hook(exit_is_a_fault);
    input_path = temp_dir + "/GRID.RAW";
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

    reset_program_state();
    host_init(HostConfig{});
    host_set_environment({"ZTEMPDIR=" + temp_dir});
    use_batch();  // the landscape reader's message, if any, answered at once
    start_program(input_path.c_str());

    settings.poly_step = 8;
    host_clear_input();
    for (int i = 0; i < polls_before_esc; ++i) host_push_input({InputKind::ticks, 0, 0});
    input_key(key_esc);
    render_picture(false);
    host_clear_input();
    return 0;
}
