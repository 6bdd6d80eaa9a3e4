// Script execution: a 100-frame straight flight rendered at 320 x 200 and
// poly step 8 over landscape number 7, written as numbered PCX files, as
// one ZANIM file and as films (H.264 in MP4, GIF) encoded on one thread. The
// figure is frames per second of a whole run (frame lines read, view set
// up, render, frame written or encoded, the film finished); the landscape is
// prepared once before timing, as a run after the first one finds it
// current.
//
//   BM_ContactSheet   landscape numbers 1..100 generated, prepared and
//                     rendered at 320 x 200 from one camera, into one PNG
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/batch_films.h"
#include "app/command_loop.h"
#include "app/program.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "host/host.h"
#include "image/film.h"
#include "image/picture.h"
#include "render/view.h"
#include "script/script.h"
#include "ui/dialog.h"

namespace {

constexpr int frames = 100;

// The program brought up as far as the command loop in a private directory,
// landscape number 7 made as the panel's landscape number field makes it,
// and a straight flight from its camera toward its target.
struct Flight {
    std::string dir, script;
    Flight() {
        host_init(HostConfig{});
        host_make_temp_directory(dir);
        host_set_environment({"ZTEMPDIR=" + dir});
        if (grids.big_buf) free_big_buf();
        start_program(nullptr);
        command_generate(7);
        settings.poly_step = 8;
        script = dir + "/FLY.SCR";
        std::FILE* f = std::fopen(script.c_str(), "w");
        std::fputs(script_signature, f);
        std::fputs(script_heading, f);
        // Half way toward the target at the camera's height, so that every
        // frame shows the landscape.
        const Point3 c = settings.camera, t = settings.target;
        for (int k = 0; k < frames; ++k)
            std::fprintf(f, "%5ld, %5ld, %5ld, %4d, %4d, %4d,\n", static_cast<long>(c.x + k * (t.x - c.x) / (2 * frames)),
                         static_cast<long>(c.y + k * (t.y - c.y) / (2 * frames)), static_cast<long>(c.z),
                         settings.bank, settings.heading, settings.pitch);
        std::fclose(f);
        select_driver(0);
        prepare_landscape();  // shading, colours, cliffs and palette made current
    }
    ~Flight() { host_remove_tree(dir.c_str()); }
};

Flight& flight() {
    static Flight f;
    return f;
}

void BM_ScriptRun(benchmark::State& state) {
    Flight& f = flight();
    const bool zanim = state.range(0) != 0;
    settings.output_kind = zanim ? 3 : 4;
    const std::string base = f.dir + (zanim ? "/ANIM.ZAN" : "/PIC");
    for (auto _ : state)
        if (script_run(f.script.c_str(), base.c_str(), zanim).code != 1) state.SkipWithError("the script run failed");
    state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(zanim ? "ZANIM" : "PCX");
}
BENCHMARK(BM_ScriptRun)->ArgName("zanim")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilmRun(benchmark::State& state) {
    Flight& f = flight();
    settings.output_kind = 4;
    films.threads = 1;
    const bool gif = state.range(0) != 0;
    const std::string film = f.dir + (gif ? "/FLY.gif" : "/FLY.mp4");
    for (auto _ : state)
        if (script_run(f.script.c_str(), film.c_str(), false).code != 1) state.SkipWithError("the film failed");
    films.threads = 0;
    state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(gif ? "GIF" : "MP4");
}
BENCHMARK(BM_FilmRun)->ArgName("gif")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Last: it leaves landscape number 100 behind.
void BM_ContactSheet(benchmark::State& state) {
    Flight& f = flight();
    const std::string sheet = f.dir + "/SHEET.png";
    std::string message;
    for (auto _ : state)
        if (contact_sheet(1, 100, sheet.c_str(), message) != 1) state.SkipWithError(message.c_str());
    state.counters["pictures_per_second"] = benchmark::Counter(100, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ContactSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
