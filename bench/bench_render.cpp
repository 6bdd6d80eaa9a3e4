// The renderer from the start-up view: camera (3840, 7680, highest),
// target (3840, 0, lowest), heading and pitch from them.
//
//   BM_RenderView            render_view alone (the lookup cleared first, as
//                            before every render), grids already prepared
//   BM_RenderViewThreads     render_view shared out in bands over threads
//                            (wall time; the fourth argument is the count)
//   BM_PrepareAndRender      shading, colouring, cliffs, tree colours and the
//                            palette made stale and rebuilt for another
//                            landscape number, then the render (wall time;
//                            the fourth argument is the thread count)
//
// Arguments: picture driver (0 = 320 x 200, 4 = 1024 x 768), poly step,
// texture (0 = O, 5 L, 6 M, 7 H). The landscape is landscape number 12345 of the fractal generator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/command_loop.h"
#include "app/map_view.h"
#include "app/program.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/view_geometry.h"
#include "host/host.h"
#include "image/palette.h"
#include "image/picture.h"
#include "render/view.h"
#include "terrain/colouring.h"
#include "terrain/fractal.h"
#include "terrain/shading.h"

namespace {

struct Scene {
    std::string dir;
    Scene() {
        host_init(HostConfig{});
        host_make_temp_directory(dir);
        host_set_environment({"ZTEMPDIR=" + dir});
        temp_paths_init(host_environment());
        allocate_big_buf();
        render.p0 = static_cast<int32_t*>(host_alloc(work_buffer_bytes, "p0"));
        render.p1 = static_cast<int32_t*>(host_alloc(work_buffer_bytes, "p1"));
        render.p2 = static_cast<int32_t*>(host_alloc(work_buffer_bytes, "p2"));
        new_mount();
        new_color();
        new_brite();
        // a generated landscape, as the "Random" button would make it
        settings.landscape_number = 12345;
        generate_landscape();
        scan_height_range();
        settings.sea_level = grids.range.lowest - 1;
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

// The render preparation with every pass stale, as after a new landscape.
void prepare(int32_t step) {
    settings.poly_step = step;
    invalidate(all_passes);
    prepare_landscape();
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
    render_options.threads = static_cast<int32_t>(state.range(3));
    int32_t n = 0;
    for (auto _ : state) {
        // another landscape number each time: the passes' draws are new
        settings.landscape_number = 12345 + (++n & 1);
        prepare(static_cast<int32_t>(state.range(1)));
        render_once();
    }
    settings.landscape_number = 12345;
    render_options.threads = 1;
}

}  // namespace

// The render shared out over threads in bands (ZELTAMAR_THREADS): wall time.
void BM_RenderViewThreads(benchmark::State& state) {
    configure(state);
    prepare(static_cast<int32_t>(state.range(1)));
    render_options.threads = static_cast<int32_t>(state.range(3));
    for (auto _ : state) render_once();
    render_options.threads = 1;
}

BENCHMARK(BM_RenderViewThreads)
    ->ArgNames({"driver", "poly", "texture", "threads"})
    ->Args({4, 1, 7, 1})
    ->Args({4, 1, 7, 2})
    ->Args({4, 1, 7, 4})
    ->Args({4, 1, 7, 8})
    ->Args({4, 1, 0, 1})
    ->Args({4, 1, 0, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderView)
    ->ArgNames({"driver", "poly", "texture"})
    ->Args({4, 1, 0})
    ->Args({4, 1, 7})
    ->Args({0, 8, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareAndRender)
    ->ArgNames({"driver", "poly", "texture", "threads"})
    ->Args({4, 1, 0, 1})
    ->Args({4, 1, 7, 1})
    ->Args({0, 8, 0, 1})
    ->Args({4, 1, 0, 8})
    ->Args({4, 1, 7, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
