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
#include "core/paths.h"
#include "core/settings.h"
#include "support/harness.h"
#include "terrain/dem_file.h"
#include "terrain/fractal.h"
#include "ui/dialog.h"

namespace {

// What one run of the program left behind. The code is the exit status, or -1 when the shell could
// not be started or did not exit normally.
struct Outcome {
    int code;
    std::string output;  // standard output and error
};

// Runs the program in `dir` with TMPDIR there too, so that nothing of it
// is left elsewhere.
Outcome run(const std::string& dir, const std::string& args, const std::string& env = "") {
    // ZTEMPDIR is removed first and env comes after it, so a test can still set its own ZTEMPDIR.
    // args stands unquoted so that the shell splits it into words, while the directory and the
    // program path are quoted against spaces.
    const std::string command = "cd '" + dir + "' && env -u ZTEMPDIR TMPDIR='" + dir + "' " + env + " '" +
                                ZELTAMAR_BINARY + "' " + args + " 2>&1";
    Outcome r{-1, ""};
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
        const int status = pclose(p);
        // pclose returns a wait status, not an exit code, so the code has to be unpacked; a shell
        // ended by a signal has none and counts as -1.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

// Names what lies in dir, asking with the flag both ways. The entries . and .. are dropped, so a
// directory with nothing in it gives an empty list, which the tests use to show that a run left
// nothing behind.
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

// The harness directory serves each run as working directory and, through TMPDIR, as the place for
// temporary files. Whatever a run fails to remove therefore shows up in entries(dir).
class Batch : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        host_release_temp_directory();  // the directory holds only what the runs leave
    }
};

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
    // The same number as on the command line above, so that this process and the child generate
    // the same landscape.
    settings.landscape_number = 12345;
    generate_landscape();
    // The copy has to be taken before load_dem, which replaces the heights in the grid with those
    // of the file.
    std::vector<int16_t> generated(grids.mount, grids.mount + grid_cells);
    answer_at_once();
    ASSERT_EQ(load_dem(path("out.DEM").c_str()).code, 1);
    // Loading deals with more than one grid, so the heights are made resident again before the
    // pointer is read.
    make_mount_resident();
    EXPECT_EQ(std::vector<int16_t>(grids.mount, grids.mount + grid_cells), generated);
    EXPECT_STREQ(reinterpret_cast<const char*>(dem_header.bytes + dem_name), "Fractal MOUNTAIN #12345");
}

TEST_F(Batch, FailingStepPrintsItsMessageAndExits1) {
    // The first step succeeds, the second fails on a file that does not exist, and the third must
    // not be reached. The empty directory checked at the end also shows that the temporary files
    // are removed when a run ends with an error.
    const Outcome r = run(dir, "--batch --generate 3 --load missing.DEM --save never.DEM");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("Error opening file!"), std::string::npos) << r.output;
    EXPECT_FALSE(file_exists(path("never.DEM")));  // later steps do not run
    EXPECT_TRUE(entries(dir).empty());
}

TEST_F(Batch, MalformedCommandLinesExit2WithWhatTheStepTakes) {
    struct Case {
        const char* args;
        const char* message;  // on standard error before the usage; "" for none
    };
    // Many values sit just past a limit: 2147483648 is one more than a signed 32-bit number holds,
    // 257 is one past the last grid column, and 12345678901234567 has 17 digits where 16 are
    // allowed. Rows that start with the program name check the beginning of the message as well;
    // the shorter ones check only what the step or setting takes.
    const Case cases[] = {
        {"--batch", ""},
        {"--batch --bogus", "zeltamar: unknown step --bogus"},
        {"--batch --generate", "zeltamar: --generate needs N|random"},
        {"--batch --generate x", "zeltamar: --generate x: --generate takes random or a whole number from -2147483648 to 2147483647"},
        {"--batch --generate 2147483648", "--generate takes random or a whole number"},
        {"--batch --camera 1,2", "zeltamar: --camera 1,2: --camera takes three whole numbers X,Y,Z"},
        {"--batch --mode 300x200", "--mode takes 320x200, 640x400, 640x480, 800x600 or 1024x768"},
        {"--batch --river 300,5", "zeltamar: --river 300,5: --river takes a grid point COL,ROW, each from 0 to 256"},
        {"--batch --lake 5,-1", "--lake takes a grid point COL,ROW, each from 0 to 256"},
        {"--batch --camera-at 257,0", "--camera-at takes a grid point COL,ROW, each from 0 to 256"},
        {"--batch --enlarge 1,2,stretch", "--enlarge takes COL,ROW,interpolate or COL,ROW,duplicate"},
        {"--batch --light NE", "zeltamar: --light NE: --light takes N, E, S or W"},
        {"--batch --light-custom 448,0", "--light-custom takes DX,DY, the pointer's place from the dial's centre"},
        {"--batch --picture-to-heights grey", "--picture-to-heights takes intensity or color"},
        {"--batch --scale 0", "--scale takes a number other than 0"},
        {"--batch --scale 1e3", "--scale takes a number other than 0"},
        {"--batch --scale 12345678901234567", "in at most 16 digits"},
        {"--batch --frames PIC", "zeltamar: --frames comes right after --script FILE"},
        {"--batch --script a.SCR", "zeltamar: --script FILE needs --frames BASE right after it"},
        // --set names the setting and what it takes
        {"--batch --set poly_step", "zeltamar: --set poly_step: --set takes NAME=VALUE"},
        {"--batch --set nothing=1", "zeltamar: --set nothing=1: there is no setting nothing; the settings are sea_level"},
        {"--batch --set poly_step=3", "zeltamar: --set poly_step=3: poly_step takes 1, 2, 4 or 8"},
        {"--batch --set fractal_step=0", "fractal_step takes 1, 2, 4 or 8"},
        {"--batch --set texture=3", "zeltamar: --set texture=3: texture takes O, L, M or H (0, 5, 6 or 7)"},
        {"--batch --set texture=X", "texture takes O, L, M or H (0, 5, 6 or 7)"},
        {"--batch --set blend=2", "zeltamar: --set blend=2: blend takes on or off (1 or 0)"},
        {"--batch --set shadows=yes", "shadows takes on or off (1 or 0)"},
        {"--batch --set output_kind=png", "output_kind takes pcx or zanim (4 or 3)"},
        {"--batch --set output_kind=1", "output_kind takes pcx or zanim (4 or 3)"},
        {"--batch --set tree_type=elm", "tree_type takes pine or oak (1 or 2)"},
        {"--batch --set pixel_dither_type=3", "pixel_dither_type takes ordered or random (1 or 2)"},
        {"--batch --set lens=tele", "lens takes wide, zoom or a whole number from -2147483648 to 2147483647"},
        {"--batch --set haze=2147483648", "haze takes a whole number from -2147483648 to 2147483647"},
        {"--batch --set tree_line=1.5", "tree_line takes a whole number"},
        {"--batch --set vertical_scale=abc", "vertical_scale takes a number other than 0"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(dir, c.args);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.output;
        // Only the first line is searched for the message, because the usage below it could
        // contain similar words. If the output has no line end, find gives npos and substr returns
        // all of it.
        const std::string first_line = r.output.substr(0, r.output.find('\n'));
        // A row without a message expects the usage itself to start the output, as for a bare
        // --batch.
        if (*c.message)
            EXPECT_NE(first_line.find(c.message), std::string::npos) << c.args << "\n" << r.output;
        else
            EXPECT_EQ(first_line, "usage: zeltamar [LANDSCAPE.DEM]") << c.args;
        EXPECT_NE(r.output.find("usage:"), std::string::npos) << c.args;
    }
}

// What the panel's fields and buttons take, --set takes: no ranges of its own.
TEST_F(Batch, SetTakesWhatThePanelTakes) {
    // Each value has only to be accepted, so one setting may appear several times with a later
    // value replacing an earlier one. The list mixes angles beyond a usual range, negative sizes,
    // words in either case, the numbers that stand for words and an empty vertical_scale. The
    // closing --scale -0.5 shows that a value starting with a minus sign is not mistaken for a
    // step, and the render that the resulting settings can be drawn.
    const Outcome r = run(dir,
                      "--batch --generate 2 --set light_declination=-30 --set light_declination=91 "
                      "--set light_azimuth=-720 --set light_azimuth=181 --set roughness=-1 --set tree_density=257 "
                      "--set tree_size=-5 --set lens=-7 --set lens=100000 --set haze=-2147483648 "
                      "--set texture=H --set texture=l --set texture=7 --set blend=ON --set blend=0 "
                      "--set output_kind=zanim --set output_kind=4 --set pixel_dither_type=Random --set tree_type=2 "
                      "--set lens=Zoom --set vertical_scale= --scale -0.5 --render a.pcx");
    EXPECT_EQ(r.code, 0) << r.output;
}

TEST_F(Batch, HelpListsEveryStepAndSetting) {
    const Outcome help = run(dir, "--help");
    EXPECT_EQ(help.code, 0);
    // Each entry is looked for with a line end and two blanks before it and one blank after it. It
    // must therefore open its own line of the help, and a mention inside another step's
    // description does not count.
    for (const char* step :
         {"--load FILE", "--save FILE", "--load-cmap FILE", "--edit-cmap FILE", "--save-cmap FILE", "--load-pcx FILE",
          "--picture-to-heights intensity|color", "--pcx-to-heights FILE", "--generate N|random", "--set NAME=VALUE",
          "--sea H", "--scale F", "--smooth", "--stretch", "--fractalize", "--clear-border", "--river COL,ROW",
          "--lake COL,ROW", "--sea-at COL,ROW", "--tree-line-at COL,ROW", "--snow-line-at COL,ROW",
          "--enlarge COL,ROW,interpolate|duplicate", "--camera X,Y,Z", "--target X,Y,Z", "--camera-at COL,ROW",
          "--target-at COL,ROW", "--distance R", "--offset DX,DY,DZ", "--heading H", "--pitch P", "--bank K",
          "--haze-from-view", "--light N|E|S|W", "--light-custom DX,DY", "--mode WxH", "--render FILE",
          "--script FILE", "--frames BASE"})
        EXPECT_NE(help.output.find(std::string("\n  ") + step + " "), std::string::npos) << step;
    // The blank after the entry matters here too: a list of choices that had grown longer, such as
    // a further word after pine|oak, would no longer match.
    for (const char* setting :
         {"sea_level=N", "tree_line=N", "snow_line=N", "haze=N", "waves=on|off", "draw_trees=on|off",
          "tree_type=pine|oak", "tree_size=N", "lock_palette=on|off", "poly_step=1|2|4|8", "tree_density=N",
          "color_dither=N", "vertical_scale=F", "lock_x=on|off", "lock_y=on|off", "lock_z=on|off", "blend=on|off",
          "gshade=on|off", "texture=O|L|M|H", "pixel_dither=N", "pixel_dither_type=ordered|random", "render_range=N",
          "lens=N|wide|zoom", "landscape_number=N", "island=on|off", "fractal_step=1|2|4|8", "fractal_dimension=N",
          "light_azimuth=N", "light_declination=N", "roughness=N", "exaggerate=on|off", "shadows=on|off",
          "output_kind=pcx|zanim"})
        EXPECT_NE(help.output.find(std::string("\n  ") + setting + " "), std::string::npos) << setting;
}

// These lines are well formed, so they end with code 1 and not with the 2 of a malformed line. The
// output is compared whole: the message and its line end, with no usage after it.
TEST_F(Batch, AFailingModeOrFileStepNamesWhy) {
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"--batch --load-pcx missing.pcx", "Error reading file!"},
        {"--batch --edit-cmap missing.DEM", "Error opening file!"},
        {"--batch --pcx-to-heights missing.pcx", "Error reading file!"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(dir, c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.output, std::string(c.message) + "\n") << c.args;
    }
    EXPECT_TRUE(entries(dir).empty());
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
    // Two files that could not be opened would both read as empty and compare equal; the size test
    // rules that out.
    EXPECT_GT(sa.size(), 2048u);
    EXPECT_TRUE(file_exists(path("c.DEM")));
}

TEST_F(Batch, ARenderedPictureAsPcxAndPng) {
    // Steps act on what follows them: the first render comes before --mode and has the 320 x 200
    // size, the second comes after it and has 1024 x 768. The file name's ending chooses the
    // format.
    const Outcome r = run(dir, "--batch --generate 5 --render small.pcx --mode 1024x768 --render big.png", "DISPLAY= ");
    ASSERT_EQ(r.code, 0) << r.output;
    // 320 x 200 PCX: header, rows, the 769-byte palette block
    std::ifstream f(path("small.pcx"), std::ios::binary);
    const std::string pcx((std::istreambuf_iterator<char>(f)), {});
    // Asserted before the bytes are indexed, since the palette is found by counting back from the
    // end of the file.
    ASSERT_GT(pcx.size(), 128u + 769u);
    EXPECT_EQ(static_cast<uint8_t>(pcx[0]), 10);
    // A PCX header holds the last column, not the width, in bytes 8 and 9 with the low byte first,
    // so a width of 320 reads as 319.
    EXPECT_EQ(static_cast<uint8_t>(pcx[8]) | static_cast<uint8_t>(pcx[9]) << 8, 319);
    // The palette block is a marker byte of 12 followed by 256 colours of three bytes: 1 + 768 =
    // 769.
    EXPECT_EQ(static_cast<uint8_t>(pcx[pcx.size() - 769]), 12);
    std::ifstream g(path("big.png"), std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(g)), {});
    // The height read below ends with byte 23, so the file must have at least 24 bytes.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // IHDR width and height, big-endian
    auto be32 = [&](size_t at) {
        // Each char goes through uint8_t first, because a signed char of 128 or more would
        // otherwise spread its sign bits over the higher bytes.
        return static_cast<uint32_t>(static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
                                     static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]));
    };
    // The width starts at 16, after the 8-byte PNG signature and the 4-byte length and 4-byte type
    // of the first chunk.
    EXPECT_EQ(be32(16), 1024u);
    EXPECT_EQ(be32(20), 768u);
}

// The window backend is a library of its own beside the program: a copy of
// the program without it still runs batch steps, and asked for a window it
// says what is missing and ends with the mode 0x12 message; so is the
// raster library.
TEST_F(Batch, WithoutItsLibrariesBatchRunsAndAWindowIsRefusedClearly) {
    // Only the program file is copied, so the libraries that lie beside the original are not
    // beside the copy. The command changes into dir and starts ./zeltamar, which makes sure that
    // the copy runs.
    const std::string copy = path("zeltamar");
    ASSERT_EQ(std::system(("cp '" ZELTAMAR_BINARY "' '" + copy + "'").c_str()), 0);
    const std::string cmd = "cd '" + dir + "' && env -u ZTEMPDIR TMPDIR='" + dir + "' ./zeltamar ";
    ASSERT_EQ(std::system((cmd + "--batch --generate 3 --render a.pcx >out.txt 2>&1").c_str()), 0);
    // More than the 128-byte header and the 769-byte palette block together, so the file holds
    // picture rows too.
    EXPECT_GT(file_size(path("a.pcx")), 128 + 769);
    // Without --batch the program wants its window. Exit code 20 and both messages are expected:
    // the reason the window cannot open, then the mode that was not found. Each command writes
    // out.txt anew, so the text read next belongs to this run alone.
    const int status = std::system((cmd + ">out.txt 2>&1").c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 20);
    const std::vector<uint8_t> out = read_file(path("out.txt"));
    const std::string text(out.begin(), out.end());
    EXPECT_NE(text.find("the window needs SDL 2, which could not be loaded"), std::string::npos) << text;
    EXPECT_NE(text.find("VGA mode 0x12 not found!"), std::string::npos) << text;
    // the raster and film libraries are beside the program as well
    EXPECT_NE(std::system((cmd + "--batch --generate 3 --export g.tif >out.txt 2>&1").c_str()), 0);
    const std::vector<uint8_t> said = read_file(path("out.txt"));
    EXPECT_NE(std::string(said.begin(), said.end()).find("Rasters and meshes need GDAL"), std::string::npos);
    EXPECT_FALSE(file_exists(path("g.tif")));
}

TEST_F(Batch, TemporaryDirectoryFromTheEnvironment) {
    const std::string temp = dir + "/tmpfiles";
    ASSERT_TRUE(host_make_directory(temp.c_str()));
    // run has already pointed TMPDIR at dir, so this also shows that a run works with ZTEMPDIR set
    // beside it and leaves nothing in that directory.
    const Outcome r = run(dir, "--batch --generate 1", "ZTEMPDIR='" + temp + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(entries(temp).empty());  // all five deleted at the end
}

// ZELTA.TMP keeps a render's picture for the steps after it; after the last
// step the temporary files are deleted unread, so its render keeps nothing.
// A ZELTA.TMP that cannot be written shows which renders write it.
TEST_F(Batch, OnlyARenderWithStepsAfterItKeepsItsPicture) {
    const std::string temp = dir + "/tmpfiles";
    ASSERT_TRUE(host_make_directory(temp.c_str()));
    const std::string env = "ZTEMPDIR='" + temp + "'";
    // The step after the render makes heights from the picture, so it succeeds only if the render
    // kept its picture.
    const Outcome kept = run(dir, "--batch --generate 5 --render a.pcx --picture-to-heights intensity --save h.DEM", env);
    ASSERT_EQ(kept.code, 0) << kept.output;
    EXPECT_TRUE(file_exists(path("h.DEM")));

    // A directory takes the name of the temporary file, so the file cannot be opened for writing.
    // The file inside it keeps the directory from being removed as an empty one.
    ASSERT_TRUE(host_make_directory((temp + "/ZELTA.TMP").c_str()));
    std::ofstream((temp + "/ZELTA.TMP/x").c_str()) << "x";
    const Outcome last = run(dir, "--batch --generate 5 --render b.pcx", env);
    EXPECT_EQ(last.code, 0) << last.output;
    EXPECT_GT(file_size(path("b.pcx")), 128 + 769);
    // The same render as before, but with a step after it. It now has to keep its picture and
    // fails at the blocked name, although --generate 6 would not read the picture.
    const Outcome middle = run(dir, "--batch --generate 5 --render c.pcx --generate 6", env);
    EXPECT_EQ(middle.code, 1);
    EXPECT_NE(middle.output.find("Error writing picture temp file."), std::string::npos) << middle.output;
}

class RawGridArgument : public Headless {
protected:
    // Writes bytes / 2 heights as 16-bit numbers, low byte first, in rows of 258. A height is its
    // column plus three times its row minus 200, so misplaced rows or swapped bytes show up: cell
    // 259 is row 1, column 1 and holds 1 + 3 - 200 = -196.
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

TEST_F(RawGridArgument, WholeShortAndLongFiles) {
    // A whole grid is read without a word; a file of another size is first
    // refused by the landscape reader, then read as far as the grid goes.
    struct Case {
        size_t bytes;
        const char* message;
    };
    // A whole grid is 258 x 258 cells of two bytes, 133128 in all. 1000 bytes fill the first 500
    // cells only, and 140000 bytes hold 70000 heights, more than the 66564 cells can take.
    const Case cases[] = {{133128, ""}, {1000, "Error reading file!"}, {140000, "Not a Zelta DEM file."}};
    for (const Case& c : cases) {
        // Each case starts the program anew in this process, so the state records go back to their
        // start values first; otherwise the grids and settings of the case before would carry
        // over.
        reset_program_state();
        host_init(config);
        // An exit of the program becomes an exception here, so it fails this test instead of
        // ending the whole test process.
        host_set_exit_hook([](int code) { throw ProgramExit{code}; });
        temp_paths_init(host_environment());
        const std::string p = write_raw(c.bytes);
        answer_at_once();
        host_reconfigure(config);
        start_program(p.c_str());
        EXPECT_EQ(answers.last_message, c.message) << c.bytes << " bytes";
        make_mount_resident();
        for (size_t i = 0; i < grid_cells; ++i) {
            // Cells beyond the end of a short file must be 0. For the long file the condition
            // holds for every cell, and the heights past the grid are left out.
            const int16_t want = i < c.bytes / 2 ? static_cast<int16_t>((i % 258) + 3 * (i / 258) - 200) : 0;
            ASSERT_EQ(grids.mount[i], want) << c.bytes << " bytes, cell " << i;
        }
        EXPECT_FLOAT_EQ(settings.vertical_scale, 1.0f);
        // The sea lies one below the lowest height, so no cell is under water: cell 0 holds -200,
        // the lowest value in each case, which gives a sea level of -201.
        EXPECT_EQ(settings.sea_level, grids.range.lowest - 1);
    }
}
