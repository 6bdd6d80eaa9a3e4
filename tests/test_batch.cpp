// The batch command line, run as the program itself.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "support/harness.h"
#include "terrain/dem_file.h"
#include "terrain/fractal.h"
#include "ui/dialog.h"

namespace {

struct Outcome {
    int code;
    std::string output;  // standard output and error
};

// Runs the program in `dir` with TMPDIR there too, so that nothing of it
// is left elsewhere.
Outcome run(const std::string& dir, const std::string& args, const std::string& env = "") {
    const std::string command = "cd '" + dir + "' && env -u ZTEMPDIR TMPDIR='" + dir + "' " + env + " '" +
                                ZELTAMAR_BINARY + "' " + args + " 2>&1";
    Outcome r{-1, ""};
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
        const int status = pclose(p);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<HostDirEntry> found;
    host_find_entries(dir.c_str(), "*.*", true, found);
    host_find_entries(dir.c_str(), "*.*", false, found);
    std::vector<std::string> names;
    for (const HostDirEntry& e : found)
        if (e.name != "." && e.name != "..") names.push_back(e.name);
    return names;
}

}  // namespace

class Batch : public Headless {};

TEST_F(Batch, GenerateAndSaveWithoutADisplay) {
    const Outcome r = run(dir, "--batch --generate 12345 --save out.DEM", "DISPLAY= ");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output, "");  // progress goes to a terminal only
    EXPECT_EQ(entries(dir), std::vector<std::string>{"out.DEM"});  // the private temporary directory is gone

    // the file holds what generation gives in this process
    ASSERT_TRUE(allocate_big_buf());
    new_mount();
    new_color();
    new_brite();
    settings.landscape_number = 12345;
    generate_landscape();
    std::vector<int16_t> generated(grids.mount, grids.mount + grid_cells);
    dialogs.auto_answer = true;
    ASSERT_EQ(load_dem(path("out.DEM").c_str()), 1);
    make_mount_resident();
    EXPECT_EQ(std::vector<int16_t>(grids.mount, grids.mount + grid_cells), generated);
    EXPECT_STREQ(reinterpret_cast<const char*>(dem_header.bytes + dem_name), "Fractal MOUNTAIN #12345");
}

TEST_F(Batch, FailingStepPrintsItsMessageAndExits1) {
    const Outcome r = run(dir, "--batch --generate 3 --load missing.DEM --save never.DEM");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("Error opening file!"), std::string::npos) << r.output;
    EXPECT_FALSE(file_exists(path("never.DEM")));  // later steps do not run
    EXPECT_TRUE(entries(dir).empty());
}

TEST_F(Batch, MalformedCommandLinesExit2) {
    for (const char* args : {"--batch", "--batch --bogus", "--batch --set poly_step=3", "--batch --set nothing=1",
                             "--batch --generate", "--batch --generate x", "--batch --camera 1,2",
                             "--batch --mode 300x200", "--batch --river 300,5", "--batch --frames PIC",
                             "--batch --script a.SCR", "--batch --enlarge 1,2,stretch"}) {
        const Outcome r = run(dir, args);
        EXPECT_EQ(r.code, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("usage:"), std::string::npos) << args;
    }
    const Outcome help = run(dir, "--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.output.find("--render FILE"), std::string::npos);
}

TEST_F(Batch, StepsRunInOrderOnTheSameLandscape) {
    // edits and files: a landscape saved after the edits loads as what was saved
    const Outcome r = run(dir,
                      "--batch --set fractal_step=2 --generate 99 --smooth --sea 200 --clear-border "
                      "--stretch --save a.DEM --load a.DEM --save b.DEM --save-cmap c.DEM");
    ASSERT_EQ(r.code, 0) << r.output;
    std::ifstream a(path("a.DEM"), std::ios::binary), b(path("b.DEM"), std::ios::binary);
    const std::string sa((std::istreambuf_iterator<char>(a)), {}), sb((std::istreambuf_iterator<char>(b)), {});
    EXPECT_EQ(sa, sb);
    EXPECT_GT(sa.size(), 2048u);
    EXPECT_TRUE(file_exists(path("c.DEM")));
}

TEST_F(Batch, ARenderedPictureAsPcxAndPng) {
    const Outcome r = run(dir, "--batch --generate 5 --render small.pcx --mode 1024x768 --render big.png", "DISPLAY= ");
    ASSERT_EQ(r.code, 0) << r.output;
    // 320 x 200 PCX: header, rows, the 769-byte palette block
    std::ifstream f(path("small.pcx"), std::ios::binary);
    const std::string pcx((std::istreambuf_iterator<char>(f)), {});
    ASSERT_GT(pcx.size(), 128u + 769u);
    EXPECT_EQ(static_cast<uint8_t>(pcx[0]), 10);
    EXPECT_EQ(static_cast<uint8_t>(pcx[8]) | static_cast<uint8_t>(pcx[9]) << 8, 319);
    EXPECT_EQ(static_cast<uint8_t>(pcx[pcx.size() - 769]), 12);
    std::ifstream g(path("big.png"), std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(g)), {});
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // IHDR width and height, big-endian
    auto be32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
                                     static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 1024u);
    EXPECT_EQ(be32(20), 768u);
}

// The window backend is a library of its own beside the program: a copy of
// the program without it still runs batch steps, and asked for a window it
// says what is missing and ends with the mode 0x12 message.
TEST_F(Batch, WithoutTheWindowLibraryBatchRunsAndAWindowIsRefusedClearly) {
    const std::string copy = path("zeltamar");
    ASSERT_EQ(std::system(("cp '" ZELTAMAR_BINARY "' '" + copy + "'").c_str()), 0);
    const std::string cmd = "cd '" + dir + "' && env -u ZTEMPDIR TMPDIR='" + dir + "' ./zeltamar ";
    ASSERT_EQ(std::system((cmd + "--batch --generate 3 --render a.pcx >out.txt 2>&1").c_str()), 0);
    EXPECT_GT(file_size(path("a.pcx")), 128 + 769);
    const int status = std::system((cmd + ">out.txt 2>&1").c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 20);
    const std::vector<uint8_t> out = read_file(path("out.txt"));
    const std::string text(out.begin(), out.end());
    EXPECT_NE(text.find("the window needs SDL 2, which could not be loaded"), std::string::npos) << text;
    EXPECT_NE(text.find("VGA mode 0x12 not found!"), std::string::npos) << text;
}

TEST_F(Batch, TemporaryDirectoryFromTheEnvironment) {
    const std::string temp = dir + "/tmpfiles";
    ASSERT_TRUE(host_make_directory(temp.c_str()));
    const Outcome r = run(dir, "--batch --generate 1", "ZTEMPDIR='" + temp + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(entries(temp).empty());  // all five deleted at the end
}

class RawGridArgument : public Headless {
protected:
    std::string write_raw(size_t bytes) {
        const std::string p = path("heights.raw");
        std::ofstream f(p, std::ios::binary);
        for (size_t i = 0; i < bytes / 2; ++i) {
            const int16_t v = static_cast<int16_t>((i % 258) + 3 * (i / 258) - 200);
            f.put(static_cast<char>(v & 0xFF));
            f.put(static_cast<char>((v >> 8) & 0xFF));
        }
        return p;
    }
};

TEST_F(RawGridArgument, WholeAndShortFiles) {
    for (size_t bytes : {size_t{133128}, size_t{1000}}) {
        reset_program_state();
        host_init(config);
        host_set_exit_hook([](int code) { throw ProgramExit{code}; });
        temp_paths_init(host_environment());
        const std::string p = write_raw(bytes);
        dialogs.auto_answer = true;  // the landscape file reader's message first
        host_reconfigure(config);
        start_program(p.c_str());
        EXPECT_EQ(dialogs.last_message, bytes >= 2048 ? "Not a Zelta DEM file." : "Error reading file!");
        make_mount_resident();
        for (size_t i = 0; i < grid_cells; ++i) {
            const int16_t want = i < bytes / 2 ? static_cast<int16_t>((i % 258) + 3 * (i / 258) - 200) : 0;
            ASSERT_EQ(grids.mount[i], want) << bytes << " bytes, cell " << i;
        }
        EXPECT_FLOAT_EQ(settings.vertical_scale, 1.0f);
        EXPECT_EQ(settings.sea_level, grids.range.lowest - 1);
    }
}
