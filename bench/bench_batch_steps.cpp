// Batch steps run in this process as the Python module runs them: a
// program started as a batch run starts, in records of its own.
//
//   BM_BatchRenderInMemory   --render without the file (what Project.render
//                            runs), after --generate 12345, --set poly_step=1,
//                            --set texture=H, --mode 1024x768
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/batch_steps.h"
#include "app/front_end.h"
#include "app/program.h"
#include "app/session.h"
#include "host/host.h"
#include "ui/dialog.h"

namespace {

struct BatchProgram {
    ParkedProgram* parked = park_program_new();
    std::string dir;
    BatchProgram() {
        park_program_swap(*parked);
        HostConfig config;
        config.leave_signals = true;
        host_init(config);
        use_batch();
        host_make_temp_directory(dir);
        std::vector<std::string> env = host_environment();
        env.insert(env.begin(), "ZTEMPDIR=" + dir);
        host_set_environment(env);
        start_program(nullptr);
        for (const char* s : {"--generate", "12345", "--set", "poly_step=1", "--set", "texture=H", "--mode", "1024x768"})
            steps.push_back(s);
        for (size_t i = 0; i < steps.size(); i += 2) batch_step(steps[i].c_str())->run(steps[i + 1].c_str(), nullptr);
        park_program_swap(*parked);
    }
    ~BatchProgram() {
        park_program_swap(*parked);
        host_release_temp_directory();
        discard_program_records();
        host_remove_tree(dir.c_str());
        park_program_delete(parked);
    }
    std::vector<std::string> steps;
};

void BM_BatchRenderInMemory(benchmark::State& st) {
    BatchProgram program;
    park_program_swap(*program.parked);
    RenderedPicture picture;
    for (auto _ : st) {
        if (batch_render_picture(picture).code != 1) st.SkipWithError("render failed");
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    park_program_swap(*program.parked);
}
BENCHMARK(BM_BatchRenderInMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
