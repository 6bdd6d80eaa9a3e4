// libFuzzer target: read_pcx over arbitrary files. The reader must stay
// within its buffers and the picture whatever the header and the rows say.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/paths.h"
#include "host/host.h"
#include "image/pcx.h"
#include "image/picture.h"

namespace {

std::string temp_dir;
std::string input_path;

void remove_temp_dir() { host_remove_tree(temp_dir.c_str()); }

// Once: a headless host and the temporary files in a private directory.
bool set_up() {
    HostConfig config;
    host_init(config);
    if (!host_make_temp_directory(temp_dir)) std::abort();
    std::atexit(remove_temp_dir);
    host_set_environment({"ZTEMPDIR=" + temp_dir});
    temp_paths_init(host_environment());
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
    // Shown as the panel shows it when the person agrees to the mode of
    // the picture's size, then the first driver again.
    PcxInfo info;
    if (read_pcx_header(input_path.c_str(), info).code == 1) {
        const int fitting = driver_for_size(info.width, info.height);
        if (fitting >= 0) select_driver(fitting);
    }
    read_pcx(input_path.c_str());
    select_driver(0);
    return 0;
}
