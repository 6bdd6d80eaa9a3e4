// The undo history: the bytes one step keeps, and the time of an undo (the
// state given back and the one it replaces kept for Redo, the map redrawn).
#include <benchmark/benchmark.h>

#include <string>

#include "app/command_loop.h"
#include "app/front_end.h"
#include "app/history.h"
#include "app/panel.h"
#include "app/program.h"
#include "host/host.h"
#include "ui/dialog.h"
#include "ui/gadget.h"

namespace {

// The whole program on the headless host, as far as its command loop.
struct Program {
    std::string dir;
    Program() {
        host_init(HostConfig{});
        host_make_temp_directory(dir);
        host_set_environment({"ZTEMPDIR=" + dir});
        start_program(nullptr);
        // every question answered at once with its first choice
        front_end.ask = [](const char*, const char*, const char*) { return 1; };
        front_end.ask_number = [](const char*, const char*, const char*, int32_t&) { return 1; };
    }
    ~Program() { host_remove_tree(dir.c_str()); }
};

Program& program() {
    static Program p;
    return p;
}

// 200 presses of Random (on the Frac page, where its field is); the bytes
// kept for each.
void random_steps(benchmark::State& state, int count) {
    dispatch_event(id_page_frac, 0, 0);
    history_clear();
    const size_t empty_bytes = history_figures().bytes;
    dispatch_event(id_random, 0, 0);
    const size_t one = history_figures().bytes;
    for (int i = 1; i < count; ++i) dispatch_event(id_random, 0, 0);
    const HistoryFigures f = history_figures();
    state.counters["steps"] = static_cast<double>(f.undo_steps);
    state.counters["bytes_per_step"] = static_cast<double>(f.bytes - one) / (count - 1);
    state.counters["bytes_total"] = static_cast<double>(f.bytes);
    state.counters["work_bytes"] = static_cast<double>(empty_bytes);
}

void BM_RandomSteps(benchmark::State& state) {
    program();
    for (auto _ : state) random_steps(state, 200);
}
BENCHMARK(BM_RandomSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

// 200 presses of Wave: steps of a changed setting alone.
void BM_SettingSteps(benchmark::State& state) {
    program();
    for (auto _ : state) {
        history_clear();
        Gadget* wave = panel_gadget(id_wave);
        wave->state ^= 1;
        dispatch_event(id_wave, 0, 0);
        const size_t one = history_figures().bytes;
        for (int i = 1; i < 200; ++i) {
            wave->state ^= 1;
            dispatch_event(id_wave, 0, 0);
        }
        const HistoryFigures f = history_figures();
        state.counters["steps"] = static_cast<double>(f.undo_steps);
        state.counters["bytes_per_step"] = static_cast<double>(f.bytes - one) / 199;
    }
}
BENCHMARK(BM_SettingSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

// On a fractal landscape, Smooth and a render, 20 times: each step keeps
// the heights and the colours and shades the render before it made.
void BM_StepsWithRenders(benchmark::State& state) {
    program();
    dispatch_event(id_page_main, 0, 0);
    for (auto _ : state) {
        command_generate(12345);
        history_clear();
        render_picture(false);
        dispatch_event(id_smooth, 0, 0);
        render_picture(false);
        const size_t one = history_figures().bytes;
        for (int i = 1; i < 20; ++i) {
            dispatch_event(id_smooth, 0, 0);
            render_picture(false);
        }
        state.counters["bytes_per_step"] = static_cast<double>(history_figures().bytes - one) / 19;
    }
}
BENCHMARK(BM_StepsWithRenders)->Iterations(1)->Unit(benchmark::kMillisecond);

// Undo all the way down the 200 steps and Redo all the way up again.
void BM_UndoRedoThroughRandomSteps(benchmark::State& state) {
    program();
    random_steps(state, 200);
    bool down = true;
    for (auto _ : state) {
        if (down) {
            undo_command();
            down = history_figures().undo_steps > 0;
        } else {
            redo_command();
            down = history_figures().redo_steps == 0;
        }
    }
}
BENCHMARK(BM_UndoRedoThroughRandomSteps)->Unit(benchmark::kMillisecond);

// Smooth, then its undo: the smoothed heights are compressed for Redo.
void BM_UndoSmooth(benchmark::State& state) {
    program();
    dispatch_event(id_page_main, 0, 0);
    history_clear();
    for (auto _ : state) {
        state.PauseTiming();
        dispatch_event(id_smooth, 0, 0);
        state.ResumeTiming();
        undo_command();
    }
}
BENCHMARK(BM_UndoSmooth)->Unit(benchmark::kMillisecond);

}  // namespace
