// Zeltamar: the interactive program, or the batch command line.
#include <cstring>

#include "app/batch.h"
#include "app/program.h"
#include "host/host.h"

int main(int argc, char** argv) {
    // The batch line gets only the words after "--batch": for "--batch a b", argc is 4 and
    // run_batch receives 2. Both tests look at the first argument alone.
    if (argc > 1 && std::strcmp(argv[1], "--batch") == 0) return run_batch(argc - 2, argv + 2);
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return batch_usage(0);
    HostConfig config;
#ifdef __EMSCRIPTEN__
    config.backend = HostBackend::web;
#else
    config.backend = HostBackend::sdl;
#endif
    host_init(config);
    run_program(argc > 1 ? argv[1] : nullptr);
}
