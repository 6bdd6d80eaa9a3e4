// Animation scripts driven through the Script menu's operations, the file
// requester (its name set, then the title button) and the command loop, on
// a started program at poly step 8; and the batch command line run as a
// separate process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "image/picture.h"
#include "image/zanim.h"
#include "render/view.h"
#include "script/script.h"
#include "support/harness.h"
#include "ui/dialog.h"
#include "ui/file_requester.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

const std::string signature = "Zelta Script File\n";
const std::string heading = " CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n";
const std::string header = signature + heading;

// Reads in binary, so carriage returns survive. A missing file gives the same empty string as an
// empty one, so a check against "" cannot tell them apart.
std::string read_text(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// The ASSERT returns from this helper only: the calling test is marked failed but runs on.
void write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Counts newline characters, so a last line without one is not counted.
int line_count(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// The requester's title button (the choice is whatever the name holds).
void click_requester_title() { input_click(20, 55); }
// The second button of a message box ("Abort" of the delete question).
void click_second_box_button() { input_click(340, 88); }

}  // namespace

class Script : public Headless {
protected:
    // Both directories point at the test's own directory with a trailing slash, so choose() needs
    // to set only the name.
    void SetUp() override {
        Headless::SetUp();
        start();
        loop = LoopState{};
        answer_at_once();
        settings.poly_step = 8;
        std::snprintf(scripts.script.dir, sizeof scripts.script.dir, "%s/", dir.c_str());
        std::snprintf(scripts.picture.dir, sizeof scripts.picture.dir, "%s/", dir.c_str());
    }
    // The next requester chooses `name` in the test's directory.
    static void choose(FileChoice& c, const char* name) {
        // Nothing is open yet: the click waits in the input queue until the next operation opens
        // its requester. The call must therefore come before the operation, and calls for several
        // requesters must follow the order in which they open.
        std::snprintf(c.name, sizeof c.name, "%s", name);
        click_requester_title();
    }
    // The frames follow the two header lines, so the n-th line of `frames` is line n + 2 of the
    // file.
    void write_script(const char* name, const std::string& frames) { write_text(path(name), header + frames); }
    void delete_test_frames() {
        for (int k = 0; k < 3; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "PIC%05d.PCX", k);
            std::remove(path(name).c_str());
        }
    }
    // "Execute" of `script` into frames named by `base`; the result.
    int execute(const char* script, const char* base = "PIC") {
        // The script's requester opens first and the picture's second, and the queued clicks keep
        // that order.
        choose(scripts.script, script);
        choose(scripts.picture, base);
        answers.last_message.clear();
        // The tests below get 1 for a finished run and also for a refused deletion, -1 after Esc,
        // -2 when the script cannot be opened and -3 when it is no script or has a bad line.
        return script_execute();
    }
    // The same through the command loop; the message it ended with.
    std::string execute_command(const char* script, const char* base = "PIC") {
        choose(scripts.script, script);
        choose(scripts.picture, base);
        // Cleared so that an empty result means the run gave no message at all, neither a question
        // nor an error.
        answers.last_message.clear();
        dispatch_event(id_script_execute, 0, 0);
        return answers.last_message;
    }
    std::string not_a_script_message(const char* name) const {
        std::string message = "\"";
        message.append(path(name)).append("\" is not a script file");
        return message;
    }
};

// ---------------------------------------------------------------------------
// Generate, Create, Add, Open

TEST_F(Script, GenerateFliesStraightFromTheCameraTowardTheTarget) {
    // Y and Z step by -1/4 and -400/4: the quotients truncate toward zero.
    settings.camera = Point3{0, 200, 1000};
    // X steps by 100 / 4 = 25, Y by -1 / 4 = 0 and Z by -400 / 4 = -100. The first line is the
    // camera itself and the last stops one step short of the target, at X 75 and Z 700. Bank,
    // heading and pitch repeat unchanged.
    settings.target = Point3{100, 199, 600};
    settings.bank = 2;
    settings.heading = 90;
    settings.pitch = -13;
    struct Case {
        int32_t frames;
        std::string lines;
    };
    // The second case replaces the four-line file of the first, so with 0 frames just the two
    // header lines may remain.
    const Case cases[] = {
        {4,
         "    0,   200,  1000,    2,   90,  -13,\n"
         "   25,   200,   900,    2,   90,  -13,\n"
         "   50,   200,   800,    2,   90,  -13,\n"
         "   75,   200,   700,    2,   90,  -13,\n"},
        {0, ""},
    };
    for (const Case& c : cases) {
        scripts.frames = c.frames;  // the number box keeps it (first answer at once)
        choose(scripts.script, "FLY");
        script_generate();
        EXPECT_EQ(answers.last_message, "Number of frames?");
        // The chosen "FLY" comes back with the extension added, and the file is written under that
        // full name.
        EXPECT_STREQ(scripts.script.name, "FLY.SCR");
        EXPECT_EQ(read_text(path("FLY.SCR")), header + c.lines) << c.frames;
    }
}

TEST_F(Script, GenerateRemembersTheNumberOfFramesWithinItsLimits) {
    settings.camera = Point3{0, 0, 500};
    settings.target = Point3{3000, 3000, 500};
    // From here the boxes are worked by queued input, so every click and key must be queued before
    // script_generate() runs.
    answer_on_screen();
    struct Case {
        const char* typed;
        int32_t kept;
    };
    // The number is held to 0..99999: -2 becomes 0, and 123456 becomes 99999 rather than its first
    // five digits.
    const Case cases[] = {{"3", 3}, {"-2", 0}, {"123456", 99999}};
    for (const Case& c : cases) {
        // Each pass starts without the file of the pass before, so the line count below belongs to
        // this run alone.
        std::remove(path("ZELTA.SCR").c_str());
        scripts.script.name[0] = '\0';  // the default name
        click_requester_title();
        input_click(170, 85);  // the number field, cleared and typed into
        input_key(key_space);
        input_type(c.typed);
        input_key(key_enter);
        input_click(20, 85);  // "OK"
        script_generate();
        EXPECT_EQ(scripts.frames, c.kept) << c.typed;
        // Two header lines plus one line a frame: 5 lines for 3 frames, 100001 for 99999.
        EXPECT_EQ(line_count(read_text(path("ZELTA.SCR"))), 2 + c.kept) << c.typed;
    }
    // the next Generate offers the remembered number
    answer_at_once();
    // Nothing is typed this time, so the count can stay at 99999 only if the box starts from the
    // remembered number.
    choose(scripts.script, "ZELTA.SCR");
    script_generate();
    EXPECT_EQ(scripts.frames, 99999);
}

TEST_F(Script, CreateAsksBeforeReplacingAFile) {
    // The old content is not a script, so any rewriting shows up in the comparison.
    write_text(path("OLD.SCR"), "keep");
    answer_on_screen();
    choose(scripts.script, "OLD");
    // Queued behind the title click, this one is left for the delete question. "OLD" leads to that
    // question because the extension is added before the file is looked for.
    click_second_box_button();  // "Abort"
    script_create();
    EXPECT_EQ(read_text(path("OLD.SCR")), "keep");

    answer_at_once();
    choose(scripts.script, "sub/NEW");  // the directory is made
    script_create();
    EXPECT_EQ(read_text(path("sub/NEW.SCR")), header);
    choose(scripts.script, "OLD.SCR");
    // With answers given at once the question is still asked, but the deletion goes ahead and the
    // old text gives way to a bare header.
    script_create();
    EXPECT_EQ(answers.last_message, "Delete existing file?");
    EXPECT_EQ(read_text(path("OLD.SCR")), header);
}

TEST_F(Script, AddAppendsTheCurrentViewAsOneLine) {
    choose(scripts.script, "ADD");
    script_create();
    // the coordinates are written as 16-bit values
    settings.camera = Point3{1234, -567, 70000};
    // Z keeps its low 16 bits, read as signed: 70000 - 65536 = 4464.
    settings.bank = 3;
    settings.heading = -45;
    settings.pitch = 12;
    script_add();
    // 99999 - 2 * 65536 = -31073. That takes six characters where the columns are padded to five,
    // and it is written whole, shifting the rest of the line.
    settings.camera = Point3{99999, 0, 7};
    settings.bank = 0;
    settings.heading = 180;
    settings.pitch = -90;
    dispatch_event(id_script_add, 0, 0);  // no requester: the current script
    EXPECT_EQ(read_text(path("ADD.SCR")), header +
                                              " 1234,  -567,  4464,    3,  -45,   12,\n"
                                              "-31073,     0,     7,    0,  180,  -90,\n");
}

TEST_F(Script, AFullDiskKeepsTheScriptAsItWas) {
    const std::string text = header + std::string(20, ' ') + "1,    2,    3,    0,    0,    0,\n";
    write_text(path("KEEP.SCR"), text);
    // The count must be above zero for Generate to have frame lines to write besides the header.
    scripts.frames = 500;
    struct Case {
        const char* what;
        void (*write)();
        bool asks;  // through the requester, else the current script
    };
    const Case cases[] = {{"add", script_add, false}, {"generate", script_generate, true},
                          {"create", script_create, true}};
    // Add opens no requester and works on the current script, so its path is set directly here.
    std::snprintf(scripts.script.path, sizeof scripts.script.path, "%s", path("KEEP.SCR").c_str());
    for (const Case& c : cases) {
        // A click queued for Add would find no requester and stay behind for the next case.
        if (c.asks) choose(scripts.script, "KEEP.SCR");
        answers.last_message.clear();
        {
            // The header takes 18 + 39 = 57 bytes, more than the 40 allowed. The inner block ends
            // the limit before the checks below.
            const FileSizeLimit full(40);  // not even the heading fits
            c.write();
        }
        EXPECT_EQ(answers.last_message, "Error writing file!") << c.what;
        EXPECT_EQ(read_text(path("KEEP.SCR")), text) << c.what;
    }
    // A name that continues after "KEEP.SCR." would be a leftover of an unfinished write.
    for (const std::string& n : directory_names(dir)) EXPECT_EQ(n.find("KEEP.SCR."), std::string::npos) << n;
}

TEST_F(Script, AFileWithoutTheSignatureLineIsRefused) {
    // The first line must match exactly: a trailing space, other letter case, a heading run on to
    // the same line for want of a newline, and no signature at all are each refused.
    const char* const first_lines[] = {"Zelta Script File \n", "zelta script file\n", "Zelta Script File",
                                       ""};
    for (const char* first : first_lines) {
        const std::string text = std::string(first) + heading + "100, 200, 300, 0, 0, 0,\n";
        write_text(path("BAD.SCR"), text);
        const std::string refused = not_a_script_message("BAD.SCR");

        choose(scripts.script, "BAD.SCR");
        script_open();
        EXPECT_EQ(answers.last_message, refused) << first;
        EXPECT_STREQ(scripts.script.path, path("BAD.SCR").c_str());  // still the current script

        answers.last_message.clear();
        // Add takes the script that Open has just refused, since it stayed current, and has to
        // check the signature itself before it appends.
        script_add();
        EXPECT_EQ(answers.last_message, refused);
        EXPECT_EQ(read_text(path("BAD.SCR")), text);  // nothing appended

        choose(scripts.script, "BAD.SCR");
        answers.last_message.clear();
        script_preview();
        EXPECT_EQ(answers.last_message, refused);

        // The picture name is already chosen here, yet the refusal comes before any frame is
        // written.
        EXPECT_EQ(execute("BAD.SCR"), -3);
        EXPECT_EQ(answers.last_message, refused);
        EXPECT_FALSE(file_exists(path("PIC00000.PCX")));
    }
    // a missing file
    choose(scripts.script, "NONE.SCR");
    script_open();
    EXPECT_EQ(answers.last_message, "Error opening file!");
    // -2 tells a file that cannot be opened from the -3 of a file that is not a script.
    EXPECT_EQ(execute("NONE.SCR"), -2);
    EXPECT_EQ(answers.last_message, "Error opening file!");
}

TEST_F(Script, ADosScriptWithCarriageReturnsIsAScript) {
    // Every line ends in \r\n, so the signature has to match with the carriage return left out of
    // the comparison.
    write_text(path("DOS.SCR"), "Zelta Script File\r\n CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\r\n"
                                "  100,   200,   300,    0,   45,  -10,\r\n");
    choose(scripts.script, "DOS.SCR");
    script_open();
    EXPECT_EQ(answers.last_message, "");
    EXPECT_EQ(execute("DOS.SCR"), 1);
    EXPECT_TRUE(file_exists(path("PIC00000.PCX")));
}

// ---------------------------------------------------------------------------
// Preview

TEST_F(Script, PreviewDrawsThePathOnTheMapDotByDot) {
    // The map is painted in colour 9 so that the dots, drawn in colour 0, can be counted.
    fill_box(60, 160, 320, 416, 9);
    // The painted map has to be the saved one, because closing the requester puts the saved map
    // back over the screen.
    save_map();
    const int beside = read_pixel(394, 266);  // the requester puts the map back when it closes
    // Dots at column X / 30 + 64 and row 416 - Y / 30 (divisions truncating);
    // the last two lie off the map and are not drawn.
    write_script("PATH.SCR",
                 " 3000,  1500,   900,    0,   10,   -5,\n"
                 " 4500,  3000,   900,    0,   20,   -5,\n"
                 "  -50,  3000,   900,    0,   30,   -5,\n"
                 " 6000,  4500,   900,    0,   40,   -5,\n"
                 " 9900,  4500,   900,    0,   50,   -5,\n"
                 " 6000, -2000,   800,    7,   60,   -6,\n");
    choose(scripts.script, "PATH.SCR");
    script_preview();
    EXPECT_EQ(answers.last_message, "End of script.");
    const int dots[][2] = {{164, 366}, {214, 316}, {63, 316}, {264, 266}};
    for (const auto& d : dots) EXPECT_EQ(read_pixel(static_cast<int16_t>(d[0]), static_cast<int16_t>(d[1])), 0);
    int black = 0;
    for (int y = 160; y <= 416; ++y)
        for (int x = 60; x <= 320; ++x) black += read_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) == 0;
    // Counting the whole box proves that no dot was drawn besides the four checked.
    EXPECT_EQ(black, 4);
    EXPECT_EQ(read_pixel(394, 266), beside);
    // the camera stays at the last line; only the bank is reset
    EXPECT_EQ(settings.camera.x, 6000);
    EXPECT_EQ(settings.camera.y, -2000);
    EXPECT_EQ(settings.camera.z, 800);
    EXPECT_EQ(settings.heading, 60);
    EXPECT_EQ(settings.pitch, -6);
    // The last line has bank 7, so this 0 comes from the reset and not from the script.
    EXPECT_EQ(settings.bank, 0);
    // Each lock taken on the gadgets must be released again, or the panel would stay locked after
    // the operation.
    EXPECT_EQ(gadgets.lock_count, 0);
}

TEST_F(Script, ABrokenLineEndsThePreviewNotTheProgram) {
    write_script("BROKEN.SCR",
                 " 3000,  1500,   900,    5,   10,   -5,\n"
                 " 4500,  3000\n"
                 " 6000,  4500,   900,    0,   40,   -5,\n");
    choose(scripts.script, "BROKEN.SCR");
    answers.last_message.clear();
    // exit_code_of() gives -1 when the call returns without leaving the program.
    EXPECT_EQ(exit_code_of([] { dispatch_event(id_script_preview, 0, 0); }), -1);  // no exit
    EXPECT_EQ(answers.last_message, "Data format error, line 4!");
    EXPECT_EQ(settings.camera.x, 3000);  // the line before the broken one
    // The good line set bank 5, so the reset happens on the error path too.
    EXPECT_EQ(settings.bank, 0);
    EXPECT_EQ(gadgets.lock_count, 0);
    // and the program goes on
    dispatch_event(id_script_add, 0, 0);
    // Two header lines, three frame lines and the added one make 6. Add is not stopped by the
    // broken line in the middle.
    EXPECT_EQ(line_count(read_text(path("BROKEN.SCR"))), 6);
}

// ---------------------------------------------------------------------------
// Execute

TEST_F(Script, AFrameLineNeedsSixNumbersEachFollowedByAComma) {
    struct Case {
        const char* line;
        int result;
        Point3 camera;
        int16_t heading, pitch;
        float angles[3];  // bank, heading, pitch as the view is set up from them
    };
    // In the second case the settings take whole numbers cut toward zero, 100.9 to 100 and -300.9
    // to -300, while the view keeps the 45.5 and -10.5 degrees. Text after the sixth comma is
    // ignored. The third case lacks the commas, the fourth the sixth number.
    const Case cases[] = {
        {"100, 200, 300, 0, 45, -10,\n", 1, {100, 200, 300}, 45, -10, {0, 45, -10}},
        {"  100.9, 200.2, -300.9, 12, 45.5, -10.5, anything\n", 1, {100, 200, -300}, 45, -10, {12, 45.5f, -10.5f}},
        {"100 200 300 0 45 -10\n", -3, {}, 0, 0, {}},
        {"100, 200, 300, 0, 45\n", -3, {}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        write_script("ONE.SCR", c.line);
        // A bank left over from before must be cleared whether the run succeeds or is refused.
        settings.bank = 33;
        EXPECT_EQ(execute("ONE.SCR"), c.result) << c.line;
        EXPECT_EQ(settings.bank, 0);
        EXPECT_EQ(gadgets.lock_count, 0);
        if (c.result != 1) continue;
        EXPECT_EQ(settings.camera.x, c.camera.x);
        EXPECT_EQ(settings.camera.y, c.camera.y);
        EXPECT_EQ(settings.camera.z, c.camera.z);
        EXPECT_EQ(settings.heading, c.heading);
        EXPECT_EQ(settings.pitch, c.pitch);
        // The copy has to be taken first, because setup_view_float() overwrites view_matrix. The
        // exact comparison fails if the run used the shortened heading 45 instead of 45.5.
        const ViewMatrix rendered = view_matrix;
        setup_view_float(c.angles[0], c.angles[1], c.angles[2]);
        EXPECT_EQ(std::memcmp(rendered.m, view_matrix.m, sizeof rendered.m), 0) << c.line;
        EXPECT_TRUE(file_exists(path("PIC00000.PCX")));
        EXPECT_FALSE(file_exists(path("PIC00001.PCX")));
    }
}

TEST_F(Script, FormatErrorsNameTheirLineBeforeAnyFrameIsRendered) {
    const std::string good = " 3000,  1500,   900,    5,   10,   -5,\n";
    // The tail lies behind the sixth comma and so is allowed. If it were read as a line of its
    // own, its "x" would be a format error.
    const std::string long_good = " 3000,  1500,   900,    5,   10,   -5," + std::string(300, ' ') + "x\n";
    struct Case {
        const char* what;
        std::string frames;
        const char* message;  // through the command loop; "" for a run that ends well
        int frames_written;
    };
    const Case cases[] = {
        {"spaces only", "100 200 300 0 45 -10\n", "Format error in script, line 3!", 0},
        {"the last of three", good + good + " 4500,  3000\n", "Format error in script, line 5!", 0},
        {"after blank lines", good + "\n  \t\n" + "x\n" + good, "Format error in script, line 6!", 0},
        {"one blank line at the end", good + good + "\n", "", 2},
        {"blank lines between, with carriage returns", good + "\r\n\n   \r\n" + good, "", 2},
        {"no frames at all", "\n\n", "", 0},
        {"a long line stays one line", long_good + good, "", 2},
        {"a long line's cut-off rest is not a line", long_good + "oops\n", "Format error in script, line 4!", 0},
    };
    for (const Case& c : cases) {
        // Frames of the case before would spoil the existence checks, and they would bring up the
        // delete question, whose text would replace the expected empty message.
        delete_test_frames();
        write_script("ONE.SCR", c.frames);
        EXPECT_EQ(execute_command("ONE.SCR"), c.message) << c.what;
        for (int k = 0; k < 3; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "PIC%05d.PCX", k);
            EXPECT_EQ(file_exists(path(name)), k < c.frames_written) << c.what << ", frame " << k;
        }
    }
    // the preview passes blank lines over as well
    write_script("ONE.SCR", good + "\n\n" + " 6000,  4500,   900,    0,   40,   -5,\n\n");
    choose(scripts.script, "ONE.SCR");
    answers.last_message.clear();
    dispatch_event(id_script_preview, 0, 0);
    EXPECT_EQ(answers.last_message, "End of script.");
    EXPECT_EQ(settings.camera.x, 6000);
}

TEST_F(Script, OldFramesAreDeletedUpToTheFirstMissingNumber) {
    write_script("TWO.SCR", " 3000,  1500,  1500,    0,   10,   -5,\n");
    // Number 3 is missing, so deletion from 0 upward ends there and PIC00004.PCX is out of its
    // reach.
    const char* const old[] = {"PIC00000.PCX", "PIC00001.PCX", "PIC00002.PCX", "PIC00004.PCX"};
    for (const char* name : old) write_text(path(name), "old");

    // "Abort" keeps them and renders nothing
    answer_on_screen();
    choose(scripts.script, "TWO.SCR");
    choose(scripts.picture, "PIC");
    // The third queued click answers the delete question, after one click for each of the two
    // requesters.
    click_second_box_button();
    // Refusing the deletion counts as a normal end, not as an error.
    EXPECT_EQ(script_execute(), 1);
    for (const char* name : old) EXPECT_EQ(read_text(path(name)), "old");

    // nor does a file that is not a script
    answer_at_once();
    write_text(path("NOT.SCR"), "not a script\n");
    // The signature is checked before the old frames are deleted, so a wrong choice of script
    // costs nothing.
    EXPECT_EQ(execute("NOT.SCR"), -3);
    for (const char* name : old) EXPECT_EQ(read_text(path(name)), "old");
    EXPECT_EQ(execute("TWO.SCR"), 1);
    // A PCX file has a 128-byte header and, with 256 colours, a 769-byte palette block at its end;
    // anything beyond that is picture data.
    EXPECT_GT(file_size(path("PIC00000.PCX")), 128 + 769);
    // The run writes frame 0 only, yet old frames 1 and 2 go as well, so no stale pictures follow
    // the new ones.
    EXPECT_FALSE(file_exists(path("PIC00001.PCX")));
    EXPECT_FALSE(file_exists(path("PIC00002.PCX")));
    EXPECT_EQ(read_text(path("PIC00004.PCX")), "old");
}

TEST_F(Script, FrameNamesUseTheBaseNameCutToThreeCharacters) {
    write_script("TWO.SCR",
                 " 3000,  1500,  1500,    0,   10,   -5,\n"
                 " 3100,  1600,  1500,    0,   10,   -5,\n");
    struct Case {
        const char* chosen;
        const char* cut;
    };
    // Three characters and five digits make the eight of a DOS file name: LANDSCAPE gives
    // LAN00000.PCX. A name with a dot ends at the dot if that comes sooner, so A.PCX gives A.
    const Case cases[] = {{"LANDSCAPE", "LAN"}, {"A.PCX", "A"}};
    for (const Case& c : cases) {
        EXPECT_EQ(execute("TWO.SCR", c.chosen), 1) << c.chosen;
        EXPECT_STREQ(scripts.picture.name, c.cut);  // offered next time
        for (int k = 0; k < 2; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%05d.PCX", c.cut, k);
            EXPECT_TRUE(file_exists(path(name))) << name;
        }
    }
}

TEST_F(Script, ZanimFramesGoToOneFile) {
    ASSERT_EQ(mkdir(path("d.v").c_str(), 0777), 0);
    // Unlike in SetUp the directory has no trailing slash here, so the separator must be added
    // when the path is put together.
    std::snprintf(scripts.picture.dir, sizeof scripts.picture.dir, "%s", path("d.v").c_str());
    settings.output_kind = 3;
    select_driver(0);
    write_script("ONE.SCR", " 3000,  1500,  1500,    0,   10,   -5,\n");
    write_script("THREE.SCR",
                 " 3000,  1500,  1500,    0,   10,   -5,\n"
                 " 3100,  1600,  1500,    0,   15,   -5,\n"
                 " 3200,  1700,  1500,    0,   20,   -5,\n");
    const std::string zan = path("d.v/ANIM.ZAN");
    // The old file is longer than the new one, so writing over it without cutting it would leave
    // 70000 bytes.
    write_text(zan, std::string(70000, 'x'));  // an old animation of the same name

    // the file name is cut at its first dot; the directory's dot stays
    EXPECT_EQ(execute("ONE.SCR", "ANIM.X.PCX"), 1);
    EXPECT_EQ(answers.last_message, "Delete existing file?");
    // 1024 bytes ahead of the pictures plus one frame of 64000.
    EXPECT_EQ(file_size(zan), 65024);
    EXPECT_STREQ(scripts.picture.path, zan.c_str());

    EXPECT_EQ(execute("THREE.SCR", "ANIM"), 1);
    // An ASSERT, because the comparisons below read up to byte 193024 and would run past the end
    // of a shorter file.
    ASSERT_EQ(file_size(zan), 1024 + 3 * 64000);
    const std::string bytes = read_text(zan);
    // Eight bytes are compared: the seven letters and the zero after them.
    EXPECT_EQ(std::memcmp(bytes.data(), "ZANIMPC", 8), 0);
    // the last frame is the picture the run ended with
    EXPECT_EQ(std::memcmp(bytes.data() + 1024 + 2 * 64000, host_video().linear, 64000), 0);
    EXPECT_FALSE(file_exists(path("d.v/PIC00000.PCX")));
}

// The old animation stays until a whole run replaces it; a run cut short
// where none stood keeps its whole frames and says how many.
TEST_F(Script, AZanimRunReplacesTheOldFileOnlyWhenWhole) {
    settings.output_kind = 3;
    select_driver(0);
    const std::string three = " 3000,  1500,  1500,    0,   10,   -5,\n"
                              " 3100,  1600,  1500,    0,   15,   -5,\n"
                              " 3200,  1700,  1500,    0,   20,   -5,\n";
    write_script("THREE.SCR", three);
    write_script("BROKEN.SCR", three.substr(0, 78) + "3200 1700 1500 0 20 -5\n");
    write_text(path("PLAIN.SCR"), "not a script\n" + three);
    const std::string zan = path("ANIM.ZAN"), old(70000, 'x');
    struct Case {
        const char* script;
        bool old_file;
        uint64_t disk;  // what a file may grow to (0: no limit)
        const char* message;
        long size;      // of the file left at ANIM.ZAN
    };
    // The limit of 1024 + 5 * 32000 leaves room for two and a half frames, so the third write
    // fails. With an old file present the part run is thrown away; without one, two whole frames
    // are kept, 1024 + 128000 bytes. A null message is not compared, and size -1 means no file.
    const Case cases[] = {
        {"BROKEN.SCR", true, 0, "Format error in script, line 5!", 70000},
        {"PLAIN.SCR", true, 0, nullptr, 70000},
        {"THREE.SCR", true, 1024 + 5 * 32000, "Error running script!", 70000},
        {"THREE.SCR", false, 1024 + 5 * 32000, "Error running script! 2 frames kept.", 1024 + 2 * 64000},
        {"BROKEN.SCR", false, 0, "Format error in script, line 5!", -1},  // found before a frame
        {"THREE.SCR", true, 0, "Delete existing file?", 1024 + 3 * 64000},
    };
    for (const Case& c : cases) {
        std::remove(zan.c_str());
        if (c.old_file) write_text(zan, old);
        std::string message;
        {
            // The pointer makes the limit optional, and the block lifts it before the files are
            // examined.
            std::unique_ptr<FileSizeLimit> disk;
            if (c.disk) disk = std::make_unique<FileSizeLimit>(c.disk);
            message = execute_command(c.script, "ANIM");
        }
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.script;
        }
        EXPECT_EQ(file_size(zan), c.size) << c.script << " " << message;
        // Size alone could match by chance, so where the old file should survive its content is
        // compared too.
        if (c.size == 70000) {
            EXPECT_EQ(read_text(zan), old) << c.script;
        }
        for (const std::string& n : directory_names(dir)) EXPECT_EQ(n.find("ANIM.ZAN."), std::string::npos) << n;
    }
}

TEST_F(Script, EscDuringARunAbortsIt) {
    write_script("TWO.SCR",
                 " 3000,  1500,  1500,    4,   10,   -5,\n"
                 " 3100,  1600,  1500,    0,   10,   -5,\n");
    choose(scripts.script, "TWO.SCR");
    choose(scripts.picture, "PIC");
    // Esc waits behind the two clicks, so the run meets it before the first frame is written.
    input_key(key_esc);
    EXPECT_EQ(script_execute(), -1);
    EXPECT_FALSE(file_exists(path("PIC00000.PCX")));
    EXPECT_EQ(settings.bank, 0);
    EXPECT_EQ(gadgets.lock_count, 0);

    choose(scripts.script, "TWO.SCR");
    choose(scripts.picture, "PIC");
    input_key(key_esc);
    answers.last_message.clear();
    dispatch_event(id_script_execute, 0, 0);
    EXPECT_EQ(answers.last_message, "User aborted script!");
    EXPECT_EQ(host_video().mode, 0x12);  // the panel is back
}

// ---------------------------------------------------------------------------
// The batch command line

class ScriptBatch : public Headless {
protected:
    // The program run in the test's directory; its exit code.
    int run(const std::string& arguments) {
        // The command runs inside the test's directory, so relative names resolve there. An
        // inherited ZTEMPDIR is removed so that the caller's environment has no influence, and
        // messages go to batch.err, which each run starts afresh.
        const std::string command = "cd '" + dir + "' && env -u ZTEMPDIR '" ZELTAMAR_BINARY "' --batch " + arguments +
                                    " 2>batch.err";
        const int status = std::system(command.c_str());
        // std::system() returns a wait status that has to be unpacked; -1 stands for a command
        // that did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void SetUp() override {
        // No start() here: the program under test is the separate process, and this one only
        // prepares and reads files.
        Headless::SetUp();
        write_text(path("fly.SCR"), header +
                                        " 3000,  1500,  1500,    0,   10,   -5,\n"
                                        " 3600,  2100,  1400,    5,   25,   -8,\n"
                                        " 4200,  2700,  1300,    0,   40,  -10,\n");
    }
    // A frame that was not written comes back as an empty string, which the size check in the test
    // catches.
    std::vector<std::string> frames() {
        std::vector<std::string> f;
        for (int k = 0; k < 3; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "PIC%05d.PCX", k);
            f.push_back(read_text(path(name)));
        }
        return f;
    }
};

TEST_F(ScriptBatch, RendersEveryFrameTheSameWayEachRun) {
    // old frames go without a question, the one after the gap stays
    for (const char* name : {"PIC00000.PCX", "PIC00001.PCX", "PIC00002.PCX", "PIC00003.PCX", "PIC00004.PCX",
                             "PIC00006.PCX"})
        write_text(path(name), "old");
    // Frames 0 to 4 are deleted and three new ones written, so 3 and 4 are gone afterwards; 5
    // never existed, which protects 6.
    ASSERT_EQ(run("--generate 7 --script fly.SCR --frames PIC"), 0) << read_text(path("batch.err"));
    const std::vector<std::string> first = frames();
    for (const std::string& f : first) EXPECT_GT(f.size(), 128u + 769u);
    EXPECT_FALSE(file_exists(path("PIC00003.PCX")));
    EXPECT_FALSE(file_exists(path("PIC00004.PCX")));
    EXPECT_EQ(read_text(path("PIC00006.PCX")), "old");
    // Different frames show that the camera moves, so the equality checks that follow mean
    // something.
    EXPECT_NE(first[0], first[1]);

    ASSERT_EQ(run("--generate 7 --script fly.SCR --frames PIC"), 0) << read_text(path("batch.err"));
    EXPECT_EQ(frames(), first);

    // the base is not cut to three characters
    ASSERT_EQ(run("--generate 7 --script fly.SCR --frames out/LANDSCAPE"), 0);
    EXPECT_EQ(read_text(path("out/LANDSCAPE00002.PCX")), first[2]);
}

TEST_F(ScriptBatch, ZanimFileAndFailures) {
    write_text(path("anim.zan"), "old");
    // The ending .zan alone selects a single animation file, and the old one is replaced without a
    // question.
    ASSERT_EQ(run("--generate 7 --script fly.SCR --frames anim.zan"), 0) << read_text(path("batch.err"));
    EXPECT_EQ(file_size(path("anim.zan")), 1024 + 64000 * 3);

    write_text(path("bad.SCR"), "Zelta Script File\n" + heading + "1 2 3 4 5 6\n");
    EXPECT_EQ(run("--script bad.SCR --frames PIC"), 1);
    // The file holds exactly this one line, so nothing else may be written to the error output.
    EXPECT_EQ(read_text(path("batch.err")), "Format error in script, line 3!\n");
    EXPECT_EQ(run("--script none.SCR --frames PIC"), 1);
    EXPECT_EQ(read_text(path("batch.err")), "Error opening file!\n");
}
