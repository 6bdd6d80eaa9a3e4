// libFuzzer target: read_pcx over arbitrary files. The reader must stay
// within its buffers and the picture whatever the header and the rows say.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "host/host.h"
#include "host/testing.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

std::string temp_dir;
std::string input_path;

void remove_temp_dir() { host_remove_tree(temp_dir.c_str()); }

// Once: a headless host, the temporary files in a private directory, and
// dialogs that answer at once (every mode question gets "Yes").
bool set_up() {
    HostConfig config;
    host_init(config);
    if (!host_make_temp_directory(temp_dir)) std::abort();
    std::atexit(remove_temp_dir);
    host_set_environment({"ZTEMPDIR=" + temp_dir});
    temp_paths_init(host_environment());
    dialogs.auto_answer = true;
    select_driver(0);
    input_path = temp_dir + "/FUZZ.PCX";
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    std::FILE* f = std::fopen(input_path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    host_clear_input();
    input_key(key_esc);  // read_pcx waits for a key after showing the picture
    read_pcx(input_path.c_str());
    if (picture.index != 0) std::abort();  // a mode switch is always undone
    return 0;
}
