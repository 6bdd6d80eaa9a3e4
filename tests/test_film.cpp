// Films and contact sheets: script runs into MP4, WebM, GIF and numbered PNG
// files, checked with Debian's ffprobe and ffmpeg as independent readers;
// cancelled and failed films; the progress bar; the contact sheet.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/batch_films.h"
#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/program.h"
#include "app/progress.h"
#include "core/hooks.h"
#include "core/settings.h"
#include "image/film.h"
#include "image/picture.h"
#include "render/view.h"
#include "script/script.h"
#include "support/harness.h"
#include "ui/dialog.h"
#include "ui/file_requester.h"
#include "ui/screen.h"

namespace {

// Runs the program in two ways and inspects the files it leaves. The film, terminal and
// bad-argument tests start it as a child process through shell() and batch(), then compare its
// exit code and printed text; the panel and contact sheet tests queue input and call the code in
// process. script_text() supplies the camera rows for the films, probe() and decoded() turn a
// finished film into a short string or plain RGB bytes, and names_in() shows what is left. The
// test's directory carries the state between steps, so inputs must be written before the run that
// reads them.
struct Outcome {
    // The exit status, or -1 when the pipe could not be opened or the shell did not exit normally.
    int code;
    std::string output;  // standard output and error
};

// A shell command in `dir`, TMPDIR there too so that nothing is left elsewhere.
Outcome shell(const std::string& dir, const std::string& command) {
    // The redirection binds to the last command of the line, so a list of commands needs
    // parentheses around it to have the errors of its earlier parts captured too.
    const std::string line = "cd '" + dir + "' && export TMPDIR='" + dir + "' && unset ZTEMPDIR && " + command + " 2>&1";
    Outcome r{-1, ""};
    if (std::FILE* p = popen(line.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
        // pclose waits for the shell and must follow the reading loop: a child that fills the pipe
        // would block for good if nobody emptied it first.
        const int status = pclose(p);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

// The steps are pasted in unquoted, so the shell splits them into arguments, and relative file
// names in them resolve inside `dir`.
Outcome batch(const std::string& dir, const std::string& steps) {
    return shell(dir, std::string("'") + ZELTAMAR_BINARY + "' --batch " + steps);
}

bool have_ffmpeg() { return std::system("command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null") == 0; }

// ffprobe's view of the first video stream: "codec,width,height,rate,frames".
std::string probe(const std::string& dir, const char* file) {
    // -count_frames makes ffprobe decode the stream and count, so the last field is the number of
    // readable frames and not a figure taken from the header.
    const Outcome r = shell(dir, std::string("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                             "stream=codec_name,width,height,r_frame_rate,nb_read_frames "
                                             "-of csv=p=0 '") + file + "'");
    // The csv line can end in a comma as well as a newline; both go so that callers can compare
    // the whole string. An ffprobe error lands in the same string and shows up in the failed
    // comparison.
    std::string s = r.output;
    while (!s.empty() && (s.back() == '\n' || s.back() == ',')) s.pop_back();
    return s;
}

// Every frame of a file decoded by ffmpeg to 8-bit RGB, one after the other.
std::vector<uint8_t> decoded(const std::string& dir, const std::string& input, int frames = 0) {
    const std::string raw = dir + "/decoded.raw";
    std::string command = "ffmpeg -v error -y -i '" + input + "'";
    // Zero, the default, leaves the limit out and decodes the whole film.
    if (frames) command += " -frames:v " + std::to_string(frames);
    const Outcome r = shell(dir, command + " -f rawvideo -pix_fmt rgb24 '" + raw + "'");
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. Callers
    // therefore check the size before they index the bytes.
    EXPECT_EQ(r.code, 0) << r.output;
    std::vector<uint8_t> bytes = read_file(raw);
    // Removed at once so that the scratch file does not turn up among the names a test counts.
    std::remove(raw.c_str());
    return bytes;
}

// Two heading lines, then one row per frame with CamY falling by 20: 7000, 6980, 6960 and so on.
// Frames thus differ from one another, and a short script equals the beginning of a longer one.
// Zero frames gives the headings alone.
std::string script_text(int frames) {
    std::string text = "Zelta Script File\n CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n";
    char line[80];
    for (int k = 0; k < frames; ++k) {
        std::snprintf(line, sizeof line, " 3840, %5d,  1800,    0,  180,  -15,\n", 7000 - 20 * k);
        text += line;
    }
    return text;
}

void write_text(const std::string& path, const std::string& text) {
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Sorted, because a directory has no fixed order and the tests compare with a literal list.
// Dropping "." and ".." makes an untouched directory an empty list.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<HostDirEntry> found;
    host_find_entries(dir.c_str(), "*.*", true, found);
    host_find_entries(dir.c_str(), "*.*", false, found);
    std::vector<std::string> names;
    for (const HostDirEntry& e : found)
        if (e.name != "." && e.name != ".." && e.name != "ZELTA.LCK") names.push_back(e.name);  // the test's own lock
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names

TEST(FilmNames, TheExtensionChoosesTheFilm) {
    struct Case {
        const char* path;
        FilmKind kind;
    };
    // Upper and lower case count alike, and just the last extension decides: "x.mp4.txt" is no
    // film. A dot in a directory name or a bare "mp4" without a dot does not count either.
    const Case cases[] = {{"fly.mp4", FilmKind::mp4},     {"d.v/FLY.MP4", FilmKind::mp4}, {"x.WebM", FilmKind::webm},
                          {"x.gif", FilmKind::gif},       {"X.PNG", FilmKind::png},       {"x.pcx", FilmKind::none},
                          {"mp4", FilmKind::none},        {"x.mp4.txt", FilmKind::none},  {"d.gif/x", FilmKind::none},
                          {"ANIM.ZAN", FilmKind::none}};
    for (const Case& c : cases) EXPECT_EQ(film_kind(c.path), c.kind) << c.path;
    // The number goes in before the extension, padded to five digits, and the extension keeps its
    // case.
    EXPECT_EQ(film_frame_path("d.v/FLY.png", 3), "d.v/FLY00003.png");
    EXPECT_EQ(film_frame_path("X.PNG", 12345), "X12345.PNG");
}

// ---------------------------------------------------------------------------
// Batch films read by ffprobe and ffmpeg

class Films : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        // A skip in SetUp keeps the test body from running, so the bodies need not ask again for
        // the tools.
        if (!have_ffmpeg()) GTEST_SKIP() << "ffprobe and ffmpeg (Debian's ffmpeg package) are not installed";
    }
};

TEST_F(Films, BatchFilmsOpenInAnIndependentReader) {
    write_text(path("fly.SCR"), script_text(100));
    write_text(path("short.SCR"), script_text(5));
    // The steps take effect from left to right within one process. The MP4 comes before --fps and
    // gets 25 frames a second; the GIF and the WebM after it get 10, and --mode changes the size
    // of the WebM alone.
    const Outcome r = batch(dir,
                            "--generate 7 --script fly.SCR --frames PIC --script fly.SCR --frames fly.mp4 "
                            "--fps 10 --script fly.SCR --frames fly.gif "
                            "--mode 640x480 --script short.SCR --frames big.webm");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output, "");  // no progress bar when standard error is not a terminal
    EXPECT_EQ(probe(dir, "fly.mp4"), "h264,320,200,25/1,100");
    EXPECT_EQ(probe(dir, "fly.gif"), "gif,320,200,10/1,100");
    EXPECT_EQ(probe(dir, "big.webm"), "vp9,640,480,10/1,5");

    // ffmpeg reads the PCX frames too; their palette holds 4 x the 6-bit
    // components, the films spread the six bits over eight.
    std::vector<uint8_t> pcx = decoded(dir, path("PIC%05d.PCX"));
    ASSERT_EQ(pcx.size(), 100u * 320 * 200 * 3);
    // Copies the top two bits into the empty low two: a full component is 63 x 4 = 252 and becomes
    // 252 | 3 = 255, while 32 x 4 = 128 becomes 130.
    for (uint8_t& c : pcx) c = static_cast<uint8_t>(c | c >> 6);
    EXPECT_TRUE(decoded(dir, path("fly.gif")) == pcx) << "every GIF frame is the picture exactly";

    // the first MP4 frame within the loss of H.264 at 4:2:0
    const std::vector<uint8_t> mp4 = decoded(dir, path("fly.mp4"), 1);
    // The sum below indexes both arrays by the MP4's length, so that length must be exactly one
    // frame.
    ASSERT_EQ(mp4.size(), 320u * 200 * 3);
    double squares = 0;
    for (size_t i = 0; i < mp4.size(); ++i) squares += (mp4[i] - pcx[i]) * (mp4[i] - pcx[i]);
    // Peak signal to noise ratio, 10 log10(255² / mean squared error). The limit of 30 dB allows a
    // mean squared error of about 65, or roughly 8 levels per component. Identical frames divide
    // by zero and give infinity, which passes.
    const double psnr = 10 * std::log10(255.0 * 255.0 * mp4.size() / squares);
    EXPECT_GT(psnr, 30) << "dB";

    // numbered PNG frames, old ones deleted up to the first missing number
    for (int k : {0, 1, 2, 3, 4, 5, 6, 8}) write_text(film_frame_path(path("F.png").c_str(), k), "old");
    // Frames 0 to 4 are written anew, 5 and 6 are deleted, and the gap at 7 ends the deleting, so
    // 8 survives.
    ASSERT_EQ(batch(dir, "--generate 7 --script short.SCR --frames F.png").code, 0);
    // The rows of short.SCR are the first five of fly.SCR, so its pictures must equal the first
    // five PCX frames of 64000 pixels.
    EXPECT_TRUE(decoded(dir, path("F%05d.png")) == std::vector<uint8_t>(pcx.begin(), pcx.begin() + 5 * 64000 * 3));
    EXPECT_FALSE(file_exists(path("F00005.png")));
    EXPECT_FALSE(file_exists(path("F00006.png")));
    EXPECT_TRUE(file_exists(path("F00008.png")));

    // a script of no frames makes no film
    write_text(path("none.SCR"), script_text(0));
    ASSERT_EQ(batch(dir, "--script none.SCR --frames none.mp4").code, 0);
    EXPECT_FALSE(file_exists(path("none.mp4")));
}

// The shell looks for the hidden new file up to 200 times, 0.05 seconds apart, and then sends the
// signal. `wait` holds it until the program has ended, so the directory is examined after the
// clean-up.
TEST_F(Films, SigtermLeavesNoPartialFilmAndKeepsTheOldOne) {
    // Enough frames that the film is still being made when the signal arrives.
    write_text(path("long.SCR"), script_text(4000));
    write_text(path("long.mp4"), "old film");
    // Stopped once the film has begun: its new file is there beside the old one.
    const Outcome r = shell(dir, std::string("('") + ZELTAMAR_BINARY +
                                     "' --batch --generate 7 --script long.SCR --frames long.mp4 & pid=$!; "
                                     "started() { ls -A | grep -q '^\\.long\\.mp4\\.'; }; "
                                     "for i in $(seq 200); do started && break; sleep 0.05; done; "
                                     "started && echo started; kill -TERM $pid; wait $pid; echo exit $?)");
    EXPECT_NE(r.output.find("started"), std::string::npos) << r.output;
    // A shell reports death by a signal as 128 plus its number, and SIGTERM is 15.
    EXPECT_NE(r.output.find("exit 143"), std::string::npos) << r.output;
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"long.SCR", "long.mp4"}));  // no temporary directory either
    EXPECT_EQ(read_file(path("long.mp4")), (std::vector<uint8_t>{'o', 'l', 'd', ' ', 'f', 'i', 'l', 'm'}));
}

// Writing past the file limit normally kills a process with SIGXFSZ. An ignored signal stays
// ignored in the started program, so the write fails with an error instead, and the program can
// report it and clean up.
TEST_F(Films, AFailedEncodeRemovesThePartialFileAndSaysWhy) {
    write_text(path("fly.SCR"), script_text(100));
    // Files may grow to 300 KB: the temporary grids fit, the GIF does not.
    const Outcome r = shell(dir, std::string("ulimit -f 300; trap '' XFSZ; '") + ZELTAMAR_BINARY +
                                     "' --batch --generate 7 --script fly.SCR --frames big.gif");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.output, "Error writing film: File too large\n");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"fly.SCR"});
}

// ---------------------------------------------------------------------------
// Execute in the panel

class PanelFilms : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        start();
        answer_at_once();
        settings.poly_step = 8;
        command_generate(7);
        for (FileChoice* c : {&scripts.script, &scripts.picture})
            std::snprintf(c->dir, sizeof c->dir, "%s/", dir.c_str());
        write_text(path("FLY.SCR"), script_text(6));
    }
    // The clicks are queued before script_execute runs, one for each of its two requesters, the
    // script's first. The result is 1 for a finished film and -1 for one stopped with Esc.
    int execute(const char* picture_name) {
        for (FileChoice* c : {&scripts.script, &scripts.picture}) {
            std::snprintf(c->name, sizeof c->name, "%s", c == &scripts.script ? "FLY.SCR" : picture_name);
            input_click(20, 55);  // the requester's title
        }
        // Cleared so that a test sees just the question asked in this run.
        answers.last_message.clear();
        return script_execute();
    }
};

TEST_F(PanelFilms, AFilmNameKeepsItsWholeName) {
    for (int16_t kind : {int16_t{4}, int16_t{3}}) {  // PCX and ZANIM output alike
        settings.output_kind = kind;
        ASSERT_EQ(execute("FLIGHT.GIF"), 1);
        EXPECT_STREQ(scripts.picture.name, "FLIGHT.GIF");
        const std::vector<uint8_t> gif = read_file(path("FLIGHT.GIF"));
        ASSERT_GT(gif.size(), 6u);
        EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
        // GIF stores sizes as 16 bits with the low byte first: 320 is 64 | 1 << 8.
        EXPECT_EQ(gif[6] | gif[7] << 8, 320);  // the logical screen of the picture mode
        EXPECT_EQ(gif[8] | gif[9] << 8, 200);
        // Neither output kind may write a file under its own naming as well.
        EXPECT_FALSE(file_exists(path("FLI00000.PCX")));
        EXPECT_FALSE(file_exists(path("FLIGHT.ZAN")));
        if (kind == 3) {
            EXPECT_EQ(answers.last_message, "Delete existing file?");  // asked the second time
        }
    }
    // Six script rows give the numbers 0 to 5.
    ASSERT_EQ(execute("FLY.PNG"), 1);
    EXPECT_TRUE(file_exists(path("FLY00005.PNG")));
    EXPECT_FALSE(file_exists(path("FLY00006.PNG")));
}

TEST_F(PanelFilms, EscDuringAFilmLeavesNoFile) {
    write_text(path("FLY.MP4"), "old");
    // Esc pressed after the second frame was added to the film.
    const auto panel_frame = hooks.frame;
    // Frames count from 0, so 1 is the second. Queuing the key from inside the hook makes the
    // abort arrive when the film already holds pictures.
    hooks.frame = [](int32_t frame, int32_t, bool written) {
        if (written && frame == 1) input_key(key_esc);
    };
    EXPECT_EQ(execute("FLY.MP4"), -1);
    EXPECT_EQ(read_file(path("FLY.MP4")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    const std::vector<std::string> before = names_in(dir);
    // Must be put back before the second run, or Esc would be queued again at the same frame and
    // stop that film too.
    hooks.frame = panel_frame;
    EXPECT_EQ(execute("FLY.MP4"), 1);
    // The old file has three bytes, so this size shows that the new film replaced it.
    EXPECT_GT(file_size(path("FLY.MP4")), 1000);
    EXPECT_EQ(names_in(dir), before);  // no new file left beside it, either time
}

// ---------------------------------------------------------------------------
// Progress

TEST(Progress, TheLineCountsFramesRateAndTimeLeft) {
    struct Case {
        int32_t done, total;
        double seconds;
        const char* line;
    };
    // With 25 frames in 2.5 s the rate is 10, the 75 left need 7.5 s, shown as 0:08, and 7.5 marks
    // are cut to 7. With nothing done there is no rate, hence the dashes. At 2 frames a second
    // 39999 frames need 19999.5 s, shown as 5:33:20, with hours added.
    const Case cases[] = {
        {0, 100, 0, "    0/100 [..............................]    --- fps -:-- left"},
        {25, 100, 2.5, "   25/100 [#######.......................]   10.0 fps 0:08 left"},
        {100, 100, 4, "  100/100 [##############################]   25.0 fps 0:00 left"},
        {1, 40000, 0.5, "    1/40000 [..............................]    2.0 fps 5:33:20 left"},
    };
    for (const Case& c : cases) EXPECT_EQ(progress_line(c.done, c.total, c.seconds), c.line);
}

TEST_F(Films, ABarOnATerminalOnly) {
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1) to give a terminal";
    write_text(path("fly.SCR"), script_text(30));
    // script(1) runs the command on a pseudo-terminal; -e hands on the command's exit status, and
    // /dev/null takes the typescript.
    const Outcome r = shell(dir, std::string("script -qec \"'") + ZELTAMAR_BINARY +
                                     "' --batch --generate 7 --script fly.SCR --frames fly.gif\" /dev/null");
    ASSERT_EQ(r.code, 0) << r.output;
    // The bar is redrawn in the same output, so its final state is searched for. The rate depends
    // on the machine and is left out of both searches.
    EXPECT_NE(r.output.find("   30/30 [##############################] "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" fps 0:00 left"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Contact sheet

class ContactSheets : public Headless {};

TEST_F(ContactSheets, EachNumberUnderItsPicture) {
    start();
    answer_at_once();
    settings.poly_step = 8;
    settings.camera = Point3{3840, 9000, 4000};
    settings.target = Point3{3840, 3000, 0};
    settings.heading = 180;
    settings.pitch = -33;
    settings.haze = 50;
    std::string message;
    // Three pictures, numbers 41 to 43, fill three tiles of a two by two sheet.
    ASSERT_EQ(contact_sheet(41, 3, path("sheet.png").c_str(), message), 1) << message;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path("sheet.png").c_str()));
    // Set after the header is read and before the buffer is sized, because PNG_IMAGE_SIZE depends
    // on the format: three bytes per pixel here.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> sheet(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, sheet.data(), 0, nullptr));
    // two by two tiles of 320 x 200 and a 20-pixel caption, 4 pixels apart
    ASSERT_EQ(image.width, 4u + 2 * 324);
    ASSERT_EQ(image.height, 4u + 2 * 224);
    auto at = [&](int x, int y) { return &sheet[(static_cast<size_t>(y) * image.width + x) * 3]; };

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // the picture: number 41 + i rendered alone from the same view
        command_generate(41 + i);
        // The view is set again after each command_generate, so the comparison does not rest on
        // what generating leaves in the settings.
        settings.camera = Point3{3840, 9000, 4000};
        settings.target = Point3{3840, 3000, 0};
        settings.heading = 180;
        settings.pitch = -33;
        settings.haze = 50;
        ASSERT_EQ(render_picture(false), 1);
        ASSERT_EQ(show_picture_file(temp_paths.picture), 1);
        uint8_t palette[768], row[320];
        picture_get_palette(palette, 0, 256);
        // Tiles run left to right, then down: the corners are (4,4), (328,4) and (4,228).
        const int x0 = 4 + (i % 2) * 324, y0 = 4 + (i / 2) * 224;
        int differing = 0;
        for (int y = 0; y < 200; ++y) {
            picture_read_row(0, 320, y, row);
            for (int x = 0; x < 320; ++x)
                for (int c = 0; c < 3; ++c) {
                    const uint8_t six = palette[row[x] * 3 + c];
                    // The palette holds bare six-bit components, spread over eight by repeating
                    // the top two bits: 63 gives 255 and 32 gives 130.
                    differing += at(x0 + x, y0 + y)[c] != static_cast<uint8_t>(six << 2 | six >> 4);
                }
        }
        EXPECT_EQ(differing, 0);
        // the caption: "41", "42", "43" in the 8 x 16 BIOS font, centred
        const std::string text = std::to_string(41 + i);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 320; ++x) {
                // Two digits are 16 pixels wide, which leaves 152 on either side; 16 rows in a
                // caption of 20 leave 2 above and below.
                const int cx = x - 152, cy = y - 2;  // (320 - 2 x 8) / 2
                bool ink = false;
                // The range test must come first, since cx and cy are negative outside the text.
                // Each glyph has 16 bytes, one per row, with 0x80 as the leftmost pixel: cx = 9 is
                // the second digit's bit 0x40.
                if (cx >= 0 && cx < 16 && cy >= 0 && cy < 16)
                    ink = bios_font_8x16[static_cast<uint8_t>(text[static_cast<size_t>(cx / 8)]) * 16 + cy] & (0x80 >> (cx % 8));
                ASSERT_EQ(at(x0 + x, y0 + 200 + y)[0], ink ? 255 : 24) << x << "," << y;
            }
    }
    EXPECT_EQ(at(4 + 324 + 100, 4 + 224 + 100)[0], 24);  // the fourth tile is empty
}

TEST_F(ContactSheets, BadArguments) {
    // Covers counts of 0 and 1001, a missing count or file name, frame rates of 0 and 101, and a
    // start of 2147483647 whose second number would not fit in 32 bits. These end with exit code
    // 2.
    for (const char* steps : {"--contact-sheet 1,0 x.png", "--contact-sheet 5 x.png", "--contact-sheet 1,2",
                              "--contact-sheet 2147483647,2 x.png", "--contact-sheet 1,1001 x.png", "--fps 0",
                              "--fps 101", "--orbit 10,x o.SCR", "--follow 5", "--smooth-path 3 keys.SCR"}) {
        const Outcome r = batch(dir, steps);
        EXPECT_EQ(r.code, 2) << steps << "\n" << r.output;
    }
    // Well-formed arguments with an unsuitable file type fail differently, with code 1 and a
    // message.
    const Outcome r = batch(dir, "--contact-sheet 1,2 x.jpg");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.output, "A contact sheet is a .png file!\n");
    // Checked last, so it covers the whole series of runs: none of them may leave a file.
    EXPECT_TRUE(names_in(dir).empty());
}
