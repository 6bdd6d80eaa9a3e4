// A table of render set-ups run through the batch command line, each
// output file compared by checksum with the one recorded when the table was
// made: modes, Poly steps, texture, Gouraud shading, blending, both dithers,
// trees, lens, range, haze and camera, whole pictures and script frames.
// The pictures are byte for byte what they were; any change to the
// renderer, the palette, the picture drivers or the file writers that moves
// a single bit shows here. Each case runs with one thread and with the
// picture shared out in four bands.
//
// To record the table again on purpose: ZELTAMAR_RECORD=1 zeltamar_tests
// --gtest_filter='RenderTable*' (one process, the cases one after another).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// The name does double duty: it is the key in the recorded table and the suffix of the generated
// test name. It therefore has to be unique, free of white space, and made only of letters, digits
// and underscores, as GoogleTest requires of parameter names.
struct TableCase {
    const char* name;
    const char* steps;   // before the output step
    const char* output;  // "" one picture as out.pcx; else the frames of fly.SCR
};

// Random set-ups, drawn once; the last ones are fixed views and scripts.
const TableCase cases[] = {
    {"case00", "--set island=1 --generate 9336 --set poly_step=2 --set texture=6 --set gshade=1 --set draw_trees=1 --set tree_type=1 --set tree_density=97 --set roughness=112 --mode 800x600", ""},
    {"case01", "--set island=0 --generate 26464 --set poly_step=1 --set texture=6 --set gshade=1 --set pixel_dither=29 --set pixel_dither_type=2 --set draw_trees=1 --set tree_type=2 --set tree_size=118 --camera -1631,9948,301 --target 4287,3056,961 --mode 1024x768", ""},
    {"case02", "--set island=1 --generate 15102 --set poly_step=1 --set pixel_dither=63 --set pixel_dither_type=1 --camera -2628,-642,4005 --target 7532,3327,1512 --bank -35 --mode 800x600", ""},
    {"case03", "--set island=1 --generate 19785 --set poly_step=8 --set texture=7 --set lens=32 --set render_range=5937 --set haze=38 --mode 640x480", ""},
    {"case04", "--load G.DEM --set poly_step=8 --set pixel_dither=2 --set pixel_dither_type=1 --set render_range=3692 --set roughness=237 --mode 320x200", ""},
    {"case05", "--set island=1 --generate 1279 --set poly_step=1 --set gshade=1 --set blend=1 --set draw_trees=1 --set tree_type=1 --set tree_density=181 --set tree_size=39 --set roughness=67 --mode 320x200", ""},
    {"case06", "--set island=0 --generate 12961 --set poly_step=4 --set texture=6 --set pixel_dither=55 --set pixel_dither_type=1 --mode 640x400", ""},
    {"case07", "--set island=0 --generate 17510 --set poly_step=2 --set texture=7 --set gshade=1 --set blend=1 --set render_range=-1976 --mode 800x600", ""},
    {"case08", "--load G.DEM --set poly_step=2 --set pixel_dither=29 --set pixel_dither_type=1 --set haze=0 --set roughness=327 --camera 7240,-2056,2613 --target 5456,4387,2833 --mode 640x480", ""},
    {"case09", "--load G.DEM --set poly_step=2 --set texture=7 --set gshade=1 --set haze=0 --set roughness=11 --camera 3124,8967,4898 --target 5353,6666,2633 --mode 1024x768", ""},
    {"case10", "--load G.DEM --set poly_step=1 --set gshade=1 --set pixel_dither=12 --set pixel_dither_type=2 --set draw_trees=1 --set tree_type=1 --set tree_size=195 --camera 3603,3717,4443 --target 1005,5004,1569 --mode 640x400", ""},
    {"case11", "--set island=1 --generate 12263 --set poly_step=1 --set texture=5 --set gshade=1 --set blend=1 --mode 800x600", ""},
    {"case12", "--load G.DEM --set poly_step=4 --set draw_trees=1 --set tree_type=1 --set tree_density=242 --set tree_size=124 --set render_range=2873 --mode 800x600", ""},
    {"case13", "--set island=1 --generate 27599 --set poly_step=1 --set lens=8 --set haze=601 --mode 320x200", ""},
    {"case14", "--set island=0 --generate 29675 --set poly_step=1 --set texture=5 --set gshade=1 --set lens=32 --mode 640x400", ""},
    {"case15", "--set island=0 --generate 3766 --set poly_step=8 --set texture=5 --set draw_trees=1 --set tree_type=1 --set tree_density=21 --set haze=0 --camera 9604,-1229,4578 --target 7278,6822,44 --bank -19 --mode 640x480", ""},
    {"case16", "--set island=1 --generate 11942 --set poly_step=2 --set draw_trees=1 --set tree_type=1 --set haze=2023 --set roughness=33 --mode 640x400", ""},
    {"case17", "--set island=0 --generate 10757 --set poly_step=8 --set texture=6 --set pixel_dither=29 --set pixel_dither_type=1 --set draw_trees=1 --set tree_type=2 --set tree_size=175 --set lens=24 --camera 1326,10500,4937 --target 7250,3505,1379 --mode 800x600", ""},
    {"case18", "--set island=1 --generate 6420 --set poly_step=2 --set texture=6 --set gshade=1 --set pixel_dither=57 --set pixel_dither_type=2 --set render_range=9000 --set roughness=22 --camera 591,2915,8154 --target 290,4072,535 --mode 640x480", ""},
    {"case19", "--load G.DEM --set poly_step=8 --set texture=5 --set blend=1 --set draw_trees=1 --set tree_type=2 --set lens=48 --set haze=0 --set roughness=49 --mode 800x600", ""},
    {"case20", "--load G.DEM --set poly_step=8 --set texture=5 --set gshade=1 --set blend=1 --set pixel_dither=40 --set pixel_dither_type=2 --set roughness=362 --camera 2747,-1027,4232 --target 659,4077,211 --bank -9 --mode 640x400", ""},
    {"case21", "--set island=1 --generate 17068 --set poly_step=4 --set texture=7 --set gshade=1 --set blend=1 --set pixel_dither=46 --set pixel_dither_type=1 --set lens=48 --set haze=0 --mode 640x400", ""},
    {"case22", "--set island=0 --generate 19361 --set poly_step=8 --set texture=7 --set gshade=1 --set draw_trees=1 --set tree_type=1 --set haze=581 --camera 714,9851,6332 --target 6836,6864,2287 --mode 640x400", ""},
    {"case23", "--load G.DEM --set poly_step=1 --set gshade=1 --set pixel_dither=19 --set pixel_dither_type=1 --set draw_trees=1 --set tree_type=2 --set tree_density=163 --set tree_size=97 --mode 320x200", ""},
    {"file_poly1_1024", "--load G.DEM --set poly_step=1 --mode 1024x768", ""},
    {"file_texture_h_1024", "--load G.DEM --set poly_step=1 --set texture=7 --set gshade=1 --set draw_trees=1 --mode 1024x768", ""},
    {"script_vga_random_dither", "--generate 7 --set pixel_dither=20 --set pixel_dither_type=2 --mode 320x200", "PIC"},
    {"script_640_texture", "--load G.DEM --set poly_step=4 --set texture=5 --set gshade=1 --set draw_trees=1 --mode 640x480", "PIC"},
    {"script_zanim", "--set island=1 --generate 2024 --set blend=1", "anim.zan"},
};

// Two heading lines, then one row per camera position. The rows are part of what the script cases
// hash, so editing a number here calls for new sums for every case whose output is not empty.
const char* const script_text =
    "Zelta Script File\n"
    " CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n"
    " 3000,  1500,  1500,    0,   10,   -5,\n"
    " 3600,  2100,  1400,    5,   25,   -8,\n"
    " 4200,  2700,  1300,    0,   40,  -10,\n"
    " 9000,  8000,  4000,  -10, -135,  -20,\n";
// The test reads back frames 0 to 3, so this has to follow the number of frames the script yields.
// Set too high, the size check stops at a picture that was never written; set too low, the later
// frames go unhashed.
constexpr int script_frames = 4;

// Both the comparison and the recording use this one path, so recording rewrites the fixture in
// place.
std::string table_path() { return std::string(ZELTAMAR_FIXTURES) + "/render_table.txt"; }

// 64-bit FNV-1a, carried from file to file.
uint64_t fnv1a(const std::vector<uint8_t>& bytes, uint64_t h = 0xcbf29ce484222325ull) {
    // Unsigned 64-bit arithmetic wraps, which the hash relies on. The byte goes in before the
    // multiplication; the other order would be a different hash. The single byte 'a' gives
    // af63dc4c8601ec8c, and an empty vector hands h back unchanged. Passing the last result in as
    // h gives the hash of the files joined end to end, so their order matters.
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// A file that can't be opened gives an empty map: recording then starts a new table, while
// comparing fails with the message that no checksum is recorded. If a name appears twice, the
// later line wins.
std::map<std::string, std::string> read_table() {
    std::map<std::string, std::string> t;
    std::ifstream f(table_path());
    std::string name, sum;
    while (f >> name >> sum) t[name] = sum;
    return t;
}

// The file is truncated and written whole, sorted by name because the map is, so recording one
// case moves no other line. Two processes doing this at once could each start from the old table,
// and the last to write would drop the other's sum.
void write_table(const std::map<std::string, std::string>& t) {
    std::ofstream f(table_path());
    for (const auto& [name, sum] : t) f << name << ' ' << sum << '\n';
}

}  // namespace

class RenderTable : public Headless, public testing::WithParamInterface<TableCase> {
protected:
    // The program in the test's directory, its own temporary directory
    // under it; standard error kept in batch.err.
    int run(const std::string& arguments, const std::string& env = "") {
        // The inherited ZTEMPDIR is removed so that a setting in the developer's shell can't reach
        // the program. The env text holds NAME=value pairs and must stand before the program's
        // path, where the env command still takes them as settings. The arguments are left
        // unquoted for the shell to split at spaces. batch.err is relative to the new directory
        // and is overwritten by each run.
        const std::string command = "cd '" + dir + "' && env -u ZTEMPDIR TMPDIR='" + dir + "' " + env + " '" +
                                    ZELTAMAR_BINARY + "' --batch " + arguments + " 2>batch.err";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code: an exit code of 1 usually arrives
        // as 256. Anything but a normal exit becomes -1, so callers need only compare with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Holds the messages of the latest run only. The assertions stream it after a failure, so a
    // passing case never reads the file.
    std::string errors() {
        const std::vector<uint8_t> e = read_file(path("batch.err"));
        return std::string(e.begin(), e.end());
    }
};

TEST_P(RenderTable, OutputIsByteForByteAsRecorded) {
    const TableCase& c = GetParam();
    const std::string steps = c.steps;
    // These cases load a terrain that has to exist first. It is made once, ahead of the loop, so
    // that both thread settings start from the same file.
    if (steps.find("G.DEM") != std::string::npos) {
        ASSERT_EQ(run("--generate 12345 --save G.DEM"), 0) << errors();
    }

    // One thread, and the picture shared out in four bands (however little
    // work each is given): the same bytes.
    std::string sums[2];
    for (int threads : {1, 4}) {
        const std::string env = "ZELTAMAR_THREADS=" + std::to_string(threads) + " ZELTAMAR_BAND_WORK=0";
        std::vector<std::string> outputs;
        const std::string output = c.output;
        if (output.empty()) {
            ASSERT_EQ(run(steps + " --render out.pcx", env), 0) << errors();
            outputs.push_back("out.pcx");
        } else {
            const std::string script = script_text;
            write_file(path("fly.SCR"), std::vector<uint8_t>(script.begin(), script.end()));
            ASSERT_EQ(run(steps + " --script fly.SCR --frames " + output, env), 0) << errors();
            // An animation is one file under the name given; any other output is a prefix for
            // numbered pictures.
            if (output.find(".zan") != std::string::npos) {
                outputs.push_back(output);
            } else {
                for (int k = 0; k < script_frames; ++k) {
                    char name[32];
                    // Prefix PIC and k = 2 give PIC00002.PCX. The buffer has room for a prefix of
                    // 22 characters beside the five digits, the extension and the closing zero.
                    std::snprintf(name, sizeof name, "%s%05d.PCX", output.c_str(), k);
                    outputs.push_back(name);
                }
            }
        }
        // Started afresh for each thread setting, otherwise the second sum would carry on from the
        // first and the two could not be equal.
        uint64_t h = 0xcbf29ce484222325ull;
        for (const std::string& o : outputs) {
            const std::vector<uint8_t> bytes = read_file(path(o.c_str()));
            // A PCX file with 256 colours has a 128-byte header and ends in a 769-byte palette
            // block, one marker and 256 times 3 bytes. More than 897 bytes means there is
            // something besides these. Without the check, an empty file would leave the hash as it
            // was and could even be recorded.
            ASSERT_GT(bytes.size(), 128u + 769u) << o;
            h = fnv1a(bytes, h);
            // Removed so that the four-band pass can't pick up a picture left by the one-thread
            // pass and agree with it without having written anything.
            std::remove(path(o.c_str()).c_str());
        }
        // Leading zeros are kept, since sums are compared as text: 1f is written as
        // 000000000000001f. Sixteen digits and the closing zero fit in 20.
        char text[20];
        std::snprintf(text, sizeof text, "%016" PRIx64, h);
        sums[threads == 1 ? 0 : 1] = text;
    }
    const std::string sum = sums[0];
    // EXPECT lets the test go on, so one run shows both whether the bands differ and whether the
    // one-thread sum has moved from the table.
    EXPECT_EQ(sums[1], sums[0]) << c.name << ": four bands differ from one thread";

    std::map<std::string, std::string> table = read_table();
    // Only the presence of the variable counts, so ZELTAMAR_RECORD=0 records as well. The table
    // was read just before, which keeps the sums of the other cases. GTEST_SKIP returns from the
    // test, so a recorded case shows as skipped and not as passed.
    if (std::getenv("ZELTAMAR_RECORD")) {
        table[c.name] = sum;
        write_table(table);
        GTEST_SKIP() << "recorded " << c.name << " " << sum;
    }
    // Asked before the lookup below, because operator[] would insert an empty sum for an unknown
    // name and report a mismatch instead of a missing entry.
    ASSERT_TRUE(table.count(c.name)) << "no recorded checksum for " << c.name << " in " << table_path();
    EXPECT_EQ(table[c.name], sum) << c.name << ": " << steps;
}

// Naming the tests after their cases lets a filter pick one, as in
// Cases/RenderTable.OutputIsByteForByteAsRecorded/case07; the default would be a bare index that
// shifts when a row is inserted.
INSTANTIATE_TEST_SUITE_P(Cases, RenderTable, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<TableCase>& p) { return std::string(p.param.name); });
