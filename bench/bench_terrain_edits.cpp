// Fractal generation, the landscape file round trip, Smooth and a large
// lake fill over a whole grid.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "host/host.h"
#include "terrain/dem_file.h"
#include "terrain/edits.h"
#include "terrain/fractal.h"
#include "terrain/water.h"
#include "ui/dialog.h"

namespace {

// The swap store in a private temporary directory, for the whole run.
struct Program {
    // Held for the whole run so that the destructor can remove the directory by the same path.
    std::string dir;
    Program() {
        host_init(HostConfig{});
        host_make_temp_directory(dir);
        // This entry must be set before temp_paths_init runs, because that call takes the
        // temporary directory from the environment handed to it.
        host_set_environment({"ZTEMPDIR=" + dir});
        temp_paths_init(host_environment());
        allocate_big_buf();
        new_mount();
        new_color();
        new_brite();
    }
    ~Program() {
        // The buffer is given up before the directory that holds the swap files is deleted.
        free_big_buf();
        host_remove_tree(dir.c_str());
    }
};

// The static object is built on the first call and destroyed at normal exit, so benchmarks that
// share it pay for the set-up once.
Program& program() {
    static Program p;
    return p;
}

// Only the landscape number and the step vary between callers. The dimension is pinned at 100 so
// that timings stay comparable.
void generate(int32_t number, int32_t step) {
    settings.landscape_number = number;
    settings.fractal_step = step;
    settings.fractal_dimension = 100;
    generate_landscape();
}

void BM_GenerateLandscape(benchmark::State& state) {
    program();
    for (auto _ : state) generate(12345, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_GenerateLandscape)->ArgName("fractal_step")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_SaveAndLoadLandscape(benchmark::State& state) {
    // Calling program() here also builds the grids before generate uses them.
    const std::string path = program().dir + "/BENCH.DEM";
    generate(777, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(save_dem(path.c_str()));
        // The load reads back the file written just before it, so one iteration is a full round
        // trip.
        benchmark::DoNotOptimize(load_dem(path.c_str()));
    }
}
BENCHMARK(BM_SaveAndLoadLandscape)->Unit(benchmark::kMillisecond);

void BM_PackRow(benchmark::State& state) {
    generate(4242, 1);
    int row = 0;
    for (auto _ : state) {
        uint8_t out[max_packed_row_bytes];
        benchmark::DoNotOptimize(encode_packed_row(grids.mount + row * grid_side, out));
        // Moving on a row each time, and wrapping after the last, averages the figure over rows
        // that pack differently.
        row = (row + 1) % grid_side;
    }
}
BENCHMARK(BM_PackRow);

void BM_Smooth(benchmark::State& state) {
    // The landscape is generated once, before timing, and is not restored between iterations.
    generate(99, 1);
    for (auto _ : state) smooth_landscape();
}
BENCHMARK(BM_Smooth)->Unit(benchmark::kMillisecond);

// A lake over the lower part of a gently tilted plain with scattered
// knolls that split its rows into many spans.
void BM_LakeFill(benchmark::State& state) {
    program();
    // Height rises by 1 a row and by 1 every four columns, with 90 added where (7r + 13c) % 17 is
    // 0. Row 0, column 17 gives 0 + 4 + 90 = 94, while column 16 gives just 4.
    std::vector<int16_t> plain(grid_cells);
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c)
            plain[r * grid_side + c] = static_cast<int16_t>(r + c / 4 + ((r * 7 + c * 13) % 17 == 0 ? 90 : 0));
    for (auto _ : state) {
        // The plain is put back with the clock stopped, so each fill starts from the same heights
        // and the copy is not measured.
        state.PauseTiming();
        make_mount_resident();
        std::memcpy(grids.mount, plain.data(), grid_bytes);
        new_color();
        state.ResumeTiming();
        water.lake_depth = 0;
        benchmark::DoNotOptimize(flood_lake(200, 128, 64));
    }
}
BENCHMARK(BM_LakeFill)->Unit(benchmark::kMillisecond);

}  // namespace
