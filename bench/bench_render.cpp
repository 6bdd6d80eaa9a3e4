// The renderer from the start-up view: camera (3840, 7680, highest),
// target (3840, 0, lowest), heading and pitch from them.
//
//   BM_RenderView            render_view alone (the lookup cleared first, as
//                            before every render), grids already prepared
//   BM_PrepareAndRender      shading, colouring, cliffs, tree colours and the
//                            palette made stale and rebuilt, then the render
//
// Arguments: picture driver (0 = 320 x 200, 4 = 1024 x 768), poly step,
// texture (0 = O, 5 L, 6 M, 7 H). The landscape is a deterministic
// fractal-looking relief (value noise over six octaves, sea in the hollows).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "core/app.h"
#include "core/landscape_grid.h"
#include "core/map_view.h"
#include "core/settings.h"
#include "host/host.h"
#include "image/palette.h"
#include "image/picture.h"
#include "render/view.h"
#include "terrain/colouring.h"
#include "terrain/shading.h"

namespace {

uint32_t hash(int32_t x, int32_t y) {
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

double noise(int row, int column, int period) {
    const int gx = column / period, gy = row / period;
    const double fx = static_cast<double>(column % period) / period;
    const double fy = static_cast<double>(row % period) / period;
    auto corner = [&](int dx, int dy) { return (hash(gx + dx, gy + dy) & 0xFFFF) / 65535.0; };
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double s = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
    const double n = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
    return s + (n - s) * sy;
}

int16_t height(int row, int column) {
    double h = 0, amplitude = 2400;
    for (int period = 128; period >= 4; period /= 2, amplitude *= 0.5) h += amplitude * noise(row, column, period);
    const double above_sea = h - 1900;
    return static_cast<int16_t>(above_sea > 0 ? above_sea : 0);
}

struct Scene {
    std::string dir;
    Scene() {
        host_init(HostConfig{});
        host_make_temp_directory(dir);
        host_set_environment({"ZTEMPDIR=" + dir});
        temp_paths_init(host_environment());
        allocate_big_buf();
        app.p0 = static_cast<int32_t*>(host_alloc(work_buffer_bytes, "p0"));
        app.p1 = static_cast<int32_t*>(host_alloc(work_buffer_bytes, "p1"));
        app.p2 = static_cast<int32_t*>(host_alloc(work_buffer_bytes, "p2"));
        new_mount();
        new_color();
        new_brite();
        for (int y = 0; y < grid_side; ++y)
            for (int x = 0; x < grid_side; ++x)
                cell(grids.mount, y, x) = (y == 257 || x == 257) ? 0 : height(y, x);
        grids.swap.mount_changed = 1;
        scan_height_range();
        lines_from_range();
        view_for_landscape();
        haze_from_distance();
        settings.bank = 0;
    }
    ~Scene() {
        free_big_buf();
        host_remove_tree(dir.c_str());
    }
};

void ensure_scene() { static Scene scene; }

// What the render preparation does: camera_above_ground, then the passes.
void prepare(int32_t step) {
    settings.poly_step = step;
    settings.shade_valid_step = settings.colour_valid_step = settings.cliff_valid_step = 256;
    settings.palette_stale = 256;
    make_mount_resident();
    const int32_t cx = settings.camera.x / 30, cy = settings.camera.y / 30;
    settings.camera_above_ground = 1;
    if (cx < 0 || cx > 256 || cy < 0 || cy > 256 || cell(grids.mount, cy, cx) >= settings.camera.z)
        settings.camera_above_ground = 0;
    shade_pass();
    colour_pass();
    cliff_pass();
    prepare_tree_colours();
    build_palette();
}

void render_once() {
    load_picture_palette();
    setup_view();
    benchmark::DoNotOptimize(render_view());
}

void configure(const benchmark::State& state) {
    ensure_scene();
    select_driver(static_cast<int>(state.range(0)));
    set_picture_mode();
    settings.texture[0] = settings.texture[1] = static_cast<int32_t>(state.range(2));
}

void BM_RenderView(benchmark::State& state) {
    configure(state);
    prepare(static_cast<int32_t>(state.range(1)));
    for (auto _ : state) render_once();
}

void BM_PrepareAndRender(benchmark::State& state) {
    configure(state);
    for (auto _ : state) {
        prepare(static_cast<int32_t>(state.range(1)));
        render_once();
    }
}

}  // namespace

BENCHMARK(BM_RenderView)
    ->ArgNames({"driver", "poly", "texture"})
    ->Args({4, 1, 0})
    ->Args({4, 1, 7})
    ->Args({0, 8, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareAndRender)
    ->ArgNames({"driver", "poly", "texture"})
    ->Args({4, 1, 0})
    ->Args({4, 1, 7})
    ->Args({0, 8, 0})
    ->Unit(benchmark::kMillisecond);
