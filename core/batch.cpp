// The batch command line.
#include "core/batch.h"

#include <cstdio>
#include <cstring>

// Prints the usage text and returns the given exit code unchanged; code 0 writes to stdout, any
// other code to stderr.
int batch_usage(int exit_code) {
    std::FILE* out = exit_code == 0 ? stdout : stderr;
    std::fprintf(out,
                 "usage: zeltamar [LANDSCAPE.DEM]\n"
                 "       zeltamar --batch STEP...\n");
    return exit_code;
}

int run_batch(int argc, char** argv) {
    (void)argv;
    if (argc == 0) return batch_usage(2);
    return batch_usage(2);
}
