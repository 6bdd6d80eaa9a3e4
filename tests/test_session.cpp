// Several programs in one process: each started as a batch run starts and
// parked while another runs gives the heights and pictures it gives alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/batch_steps.h"
#include "app/front_end.h"
#include "app/program.h"
#include "app/session.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "host/host.h"
#include "support/harness.h"
#include "ui/dialog.h"

namespace {

// A real exit would end the test process with every program in it, so it becomes an exception.
[[noreturn]] void throwing_exit(int code) { throw ProgramExit{code}; }

// Owns its parked record through a raw pointer; a copy would delete it twice.
struct Program {
    ParkedProgram* parked = park_program_new();
    std::string dir;
    ~Program() { park_program_delete(parked); }
};

// What a program holds after a step: its heights and its picture.
struct Outcome {
    std::vector<int16_t> heights;
    RenderedPicture picture;
};

// Works on whichever program is swapped in. The directory and ZTEMPDIR must be in place before
// start_program(), so that each program has its own temporary files.
void start(Program& r) {
    HostConfig config;
    config.leave_signals = true;
    host_init(config);
    host_set_exit_hook(throwing_exit);
    use_batch();
    ASSERT_TRUE(host_make_temp_directory(r.dir));
    host_set_environment({"ZTEMPDIR=" + r.dir});
    start_program(nullptr);
}

Outcome step(const char* name, const char* arg) {
    Outcome out;
    const Result r = batch_step(name)->run(arg, nullptr);
    EXPECT_EQ(r.code, 1) << name << " " << arg << ": " << r.message << last_told();
    // The height grid must be in memory before it is read; the copy then outlives the next swap.
    make_mount_resident();
    out.heights.assign(grids.mount, grids.mount + grid_cells);
    const Result rendered = batch_render_picture(out.picture);
    EXPECT_EQ(rendered.code, 1) << rendered.message;
    return out;
}

// Must run while the program is still swapped in, since it cleans up the live state.
void finish(Program& r) {
    delete_temp_files();
    host_release_temp_directory();
    discard_program_records();
    host_remove_tree(r.dir.c_str());
}

using Steps = std::vector<std::pair<const char*, const char*>>;

// Both lists need the same length: the test indexes both by the size of steps_a.
const Steps steps_a = {{"--generate", "12345"}, {"--set", "texture=L"}, {"--mode", "640x480"}, {"--smooth", ""}};
const Steps steps_b = {{"--generate", "77"}, {"--set", "poly_step=4"}, {"--camera", "2000,3000,1500"},
                       {"--sea", "200"}};

std::vector<Outcome> alone(const Steps& steps) {
    Program r;
    // A swap exchanges live and parked state, so the same call brings the program in here and
    // parks it at the end.
    park_program_swap(*r.parked);
    start(r);
    std::vector<Outcome> out;
    for (const auto& [name, arg] : steps) out.push_back(step(name, arg));
    finish(r);
    park_program_swap(*r.parked);
    return out;
}

void expect_same(const Outcome& a, const Outcome& b, const char* what) {
    EXPECT_EQ(a.heights, b.heights) << what;
    EXPECT_EQ(a.picture.width, b.picture.width) << what;
    EXPECT_EQ(a.picture.pixels, b.picture.pixels) << what;
    // The palettes are copied into vectors so that their 768 bytes are compared, not their
    // addresses.
    EXPECT_EQ(std::vector<uint8_t>(a.picture.palette, a.picture.palette + 768),
              std::vector<uint8_t>(b.picture.palette, b.picture.palette + 768))
        << what;
}

TEST(Sessions, ProgramsInTurnGiveWhatEachGivesAlone) {
    reset_program_state();
    const std::vector<Outcome> want_a = alone(steps_a), want_b = alone(steps_b);
    Program a, b;
    Program* running = nullptr;
    auto bring_in = [&](Program& r) {
        // The running program has to go back into its own record first, or its state would land in
        // the other's.
        if (running) park_program_swap(*running->parked);
        park_program_swap(*r.parked);
        running = &r;
    };
    bring_in(a);
    start(a);
    bring_in(b);
    start(b);
    for (size_t i = 0; i < steps_a.size(); ++i) {
        bring_in(a);
        expect_same(step(steps_a[i].first, steps_a[i].second), want_a[i], steps_a[i].first);
        bring_in(b);
        expect_same(step(steps_b[i].first, steps_b[i].second), want_b[i], steps_b[i].first);
    }
    bring_in(a);
    finish(a);
    bring_in(b);
    finish(b);
    // Parks the last program, so that both records are out of use when the destructors delete
    // them.
    park_program_swap(*b.parked);
    reset_program_state();
}

}  // namespace
