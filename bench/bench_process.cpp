// Whole batch processes, exec to exit, timed by the CPU the child used (its
// user and system time from wait4): the landscape loaded from a file, one
// 1024 x 768 picture written, and a start plus exit that renders nothing.
//
// The figure of each benchmark is the child's CPU time (manual time); `wall`
// is its wall time. With ZELTAMAR_BASELINE naming another build of the
// program, each case runs for it too ("baseline"), in turn with the current
// one, so that both medians come from the same run of the machine.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

struct ProcessCase {
    const char* name;
    std::vector<std::string> args;  // after --batch
};

const ProcessCase process_cases[] = {
    {"poly1_1024", {"--load", "G.DEM", "--set", "poly_step=1", "--mode", "1024x768", "--render", "out.pcx"}},
    {"texture_h_gshade_trees_1024",
     {"--load", "G.DEM", "--set", "poly_step=1", "--set", "texture=7", "--set", "gshade=1", "--set", "draw_trees=1",
      "--mode", "1024x768", "--render", "out.pcx"}},
    {"start_and_exit", {"--set", "poly_step=1"}},
};

// The working directory with G.DEM, made once by the program under test.
const std::string& work_dir() {
    static const std::string dir = [] {
        std::string d;
        host_make_temp_directory(d);
        const std::string make = "cd '" + d + "' && '" ZELTAMAR_BINARY "' --batch --generate 12345 --save G.DEM";
        if (std::system(make.c_str()) != 0) d.clear();
        return d;
    }();
    return dir;
}

struct Times {
    double cpu = 0, wall = 0;
    bool ok = false;
};

Times run_process(const char* binary, const std::vector<std::string>& args) {
    std::vector<std::string> all{binary, "--batch"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn, not fork: a forked child would first tear down its copy
    // of this process's memory at exec, time that is not the program's own
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, work_dir().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, binary, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return Times{};
    Times t;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid) return t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& v) { return static_cast<double>(v.tv_sec) + v.tv_usec * 1e-6; };
    t.cpu = seconds(use.ru_utime) + seconds(use.ru_stime);
    t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return t;
}

void BM_BatchProcess(benchmark::State& state, const ProcessCase* c, const char* binary) {
    if (work_dir().empty()) {
        state.SkipWithError("no landscape file could be made");
        return;
    }
    double wall = 0;
    for (auto _ : state) {
        const Times t = run_process(binary, c->args);
        if (!t.ok) {
            state.SkipWithError("the batch run failed");
            break;
        }
        state.SetIterationTime(t.cpu);
        wall += t.wall;
    }
    state.counters["wall_ms"] = benchmark::Counter(wall * 1000, benchmark::Counter::kAvgIterations);
}

const bool registered = [] {
    const char* baseline = std::getenv("ZELTAMAR_BASELINE");
    for (const ProcessCase& c : process_cases) {
        benchmark::RegisterBenchmark((std::string("BM_BatchProcess/") + c.name + "/current").c_str(), BM_BatchProcess,
                                     &c, ZELTAMAR_BINARY)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        if (baseline && *baseline)
            benchmark::RegisterBenchmark((std::string("BM_BatchProcess/") + c.name + "/baseline").c_str(),
                                         BM_BatchProcess, &c, baseline)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
