// Flying: 300 frames of steady forward flight with a turn in the middle,
// through scripted input in the headless host, over landscape number 12345
// from the view a new landscape gets. Each frame is 16 ms of the flight's
// clock; the counter `fps` is frames presented per second of real time,
// from the first frame to the panel's return.
//
// Arguments: picture driver (2 = 640 x 480, 4 = 1024 x 768), poly step,
// texture (0 = O, 7 = H), GShade and trees (0 or 1). Moving frames that
// take longer than the fly mode's budget drop to Poly 2, 4, 8 and then to
// Poly 8 without trees and texture: the counters `coarse` and `bare` are the
// moving frames of a flight drawn coarser than the settings and those of
// them without trees and texture. The renderer's threads, where the build
// has them, come from ZELTAMAR_THREADS.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "app/command_loop.h"
#include "app/fly.h"
#include "app/program.h"
#include "core/paths.h"
#include "core/settings.h"
#include "host/host.h"
#include "host/testing.h"
#include "image/picture.h"
#include "render/view.h"
#include "ui/screen.h"

namespace {

struct FlyScene {
    std::string dir;
    FlyScene() {
        host_init(HostConfig{});
        host_make_temp_directory(dir);
        host_set_environment({"ZTEMPDIR=" + dir});
        start_program(nullptr);
        command_generate(12345);
    }
    ~FlyScene() { host_remove_tree(dir.c_str()); }
};

void ensure_scene() { static FlyScene scene; }

constexpr int frames = 300;
constexpr uint8_t scan_w = 0x11, scan_d = 0x20;

void queue_flight() {
    input_key_down(scan_w);
    for (int i = 0; i < frames; ++i) {
        if (i == frames / 3) input_key_down(scan_d);
        if (i == 2 * frames / 3) input_key_up(scan_d);
        input_wait(16);
    }
    input_key_up(scan_w);
    input_key(key_esc);
}

void BM_Fly(benchmark::State& state) {
    ensure_scene();
    select_driver(static_cast<int>(state.range(0)));
    settings.poly_step = static_cast<int32_t>(state.range(1));
    settings.texture[0] = settings.texture[1] = static_cast<int32_t>(state.range(2));
    settings.gshade = settings.draw_trees = static_cast<int32_t>(state.range(3));
    invalidate(all_passes);
    prepare_landscape();
    const Point3 camera = settings.camera, target = settings.target;
    double seconds = 0;
    uint64_t presented = 0, coarse = 0, bare = 0;
    for (auto _ : state) {
        settings.camera = camera;
        settings.target = target;
        queue_flight();
        const uint64_t before = host_frames_presented();
        const auto start = std::chrono::steady_clock::now();
        command_fly();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        presented += host_frames_presented() - before;
        coarse += fly_report.coarse_frames;
        bare += fly_report.bare_frames;
    }
    state.counters["fps"] = presented / seconds;
    state.counters["frames"] = static_cast<double>(presented) / state.iterations();
    state.counters["coarse"] = static_cast<double>(coarse) / state.iterations();
    state.counters["bare"] = static_cast<double>(bare) / state.iterations();
}

}  // namespace

BENCHMARK(BM_Fly)
    ->ArgNames({"driver", "poly", "texture", "trees"})
    ->Args({2, 1, 0, 0})
    ->Args({2, 1, 7, 1})
    ->Args({4, 1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
