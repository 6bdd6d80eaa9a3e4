// The shading pass and the colour and cliff passes over a whole landscape
// at poly step 1, with shadows off and on, on one thread and on eight
// (wall time), and the palette built from it.
//
// The landscape is a deterministic fractal-looking relief (value noise over
// six octaves, sea in the hollows), so the figures do not depend on the
// fractal generator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/program.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "host/host.h"
#include "image/palette.h"
#include "terrain/colouring.h"
#include "terrain/shading.h"

namespace {

uint32_t lattice_hash(int32_t x, int32_t y) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return h ^ (h >> 15);
}

// Smoothly interpolated noise in 0..1 over a lattice of `period` cells.
double value_noise(int row, int column, int period) {
    const int gx = column / period, gy = row / period;
    const double fx = static_cast<double>(column % period) / period;
    const double fy = static_cast<double>(row % period) / period;
    const auto corner = [&](int dx, int dy) { return (lattice_hash(gx + dx, gy + dy) & 0xFFFF) / 65535.0; };
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double south = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
    const double north = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
    return south + (north - south) * sy;
}

int16_t relief_height(int row, int column) {
    double h = 0, amplitude = 2400;
    for (int period = 128; period >= 4; period /= 2, amplitude *= 0.5)
        h += amplitude * value_noise(row, column, period);
    const double above_sea = h - 1900;  // about a fifth of the land under water
    return static_cast<int16_t>(above_sea > 0 ? above_sea : 0);
}

// One landscape for the whole run, in a private temporary directory.
struct Landscape {
    std::string dir;
    Landscape() {
        host_init(HostConfig{});
        host_make_temp_directory(dir);
        host_set_environment({"ZTEMPDIR=" + dir});
        temp_paths_init(host_environment());
        allocate_big_buf();
        new_mount();
        new_color();
        new_brite();
        for (int y = 0; y < grid_side; ++y)
            for (int x = 0; x < grid_side; ++x)
                cell(grids.mount, y, x) = (y == 257 || x == 257) ? 0 : relief_height(y, x);
        grids.swap.mount_changed = 1;
        scan_height_range();
        lines_from_range();
        settings.sea_level = grids.range.lowest - 1;
        settings.poly_step = 1;
    }
    ~Landscape() {
        free_big_buf();
        host_remove_tree(dir.c_str());
    }
};

void ensure_landscape() { static Landscape landscape; }

void BM_ShadePass(benchmark::State& state) {
    ensure_landscape();
    const int32_t threads = static_cast<int32_t>(state.range(2));
    settings.shadows = static_cast<int32_t>(state.range(0));
    settings.light_preset = static_cast<int16_t>(state.range(1));
    settings.light_declination = 30;
    settings.light_direction[0] = 0.75f;  // the custom light: low from the south-east
    settings.light_direction[1] = 0.45f;
    settings.light_direction[2] = 0.5f;
    for (auto _ : state) {
        invalidate(pass_shade);
        benchmark::DoNotOptimize(shade_pass(threads));
    }
}
BENCHMARK(BM_ShadePass)
    ->ArgNames({"shadows", "preset", "threads"})
    ->Args({0, 3, 1})
    ->Args({1, 3, 1})
    ->Args({1, 6, 1})
    ->Args({0, 3, 8})
    ->Args({1, 6, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ColourAndCliffPasses(benchmark::State& state) {
    ensure_landscape();
    const int32_t threads = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        invalidate(pass_colour | pass_cliff);
        benchmark::DoNotOptimize(colour_pass(threads));
        benchmark::DoNotOptimize(cliff_pass(threads));
        prepare_tree_colours();
    }
}
BENCHMARK(BM_ColourAndCliffPasses)->ArgNames({"threads"})->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// The palette built from the colours of the landscape above.
void BM_BuildPalette(benchmark::State& state) {
    ensure_landscape();
    invalidate(pass_colour | pass_cliff);
    colour_pass();
    cliff_pass();
    prepare_tree_colours();
    for (auto _ : state) {
        settings.palette_stale = 1;
        benchmark::DoNotOptimize(build_palette());
    }
}
BENCHMARK(BM_BuildPalette)->Unit(benchmark::kMillisecond);

}  // namespace
