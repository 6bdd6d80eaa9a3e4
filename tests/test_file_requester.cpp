// The file requester driven through scripted mouse and keys over real
// directories, its listing and free-space line read back from the screen,
// and the path helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/map_view.h"
#include "core/landscape_grid.h"
#include "support/panel_screen.h"
#include "ui/file_requester.h"
#include "ui/gadget.h"
#include "ui/screen.h"

namespace {

// ASSERT_NE returns from this helper alone: a file that cannot be opened fails the test, but the
// calling test runs on. The byte count is what the size column later shows.
void make_file(const std::string& path, size_t bytes = 0) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    for (size_t i = 0; i < bytes; ++i) std::fputc('x', f);
    std::fclose(f);
}

// The parent must exist and the directory must not: mkdir makes one level and reports an existing
// name as an error, which fails the test.
void make_dir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0777), 0) << path; }

// The path comes back without a closing '/' (except for the root), so the tests add one before
// comparing; a failed getcwd gives "".
std::string cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Strips blanks at the end only, so the right-aligned size column keeps its leading ones. A row of
// blanks becomes "", which row() takes as a sign to try the other colour.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Places on the requester.
constexpr int title_x = 20, title_y = 55;
constexpr int abort_x = 340, abort_y = 55;
constexpr int listing_x = 150;
// The middle of a 16-pixel row: row 2 starts at 144 + 32 = 176 and is clicked at 184.
int row_y(int i) { return 144 + 16 * i + 8; }

// The click helpers queue input and return at once; the requester takes it up when it runs. A test
// therefore scripts its whole session, in order, before it calls open() or open_and_stop().
void click_title() { input_click(title_x, title_y); }
void click_abort() { input_click(abort_x, abort_y); }
void click_row(int i) { input_click(listing_x, row_y(i)); }
void click_line_down() { input_click(330, 426); }
void click_line_up() { input_click(330, 178); }
void click_page_down() { input_click(330, 454); }
void click_page_up() { input_click(330, 150); }
// A field pressed at its first cell, cleared with the Space bar, typed into
// and confirmed.
void retype_field(int x, int y, const std::string& text) {
    input_click(x + 2, y + 6);
    input_key(key_space);
    input_type(text.c_str());
    input_key(key_enter);
}
void retype_dir(const std::string& t) { retype_field(104, 76, t); }
void retype_name(const std::string& t) { retype_field(104, 102, t); }
void retype_spec(const std::string& t) { retype_field(264, 102, t); }

// Row i of the listing as shown: 22 cells of name, gap and size column in
// the colour of a directory (15) or a file (14); "" for an empty row.
std::string row(int i) {
    const int y = 144 + 16 * i;
    // Text is read back in one colour at a time, so a file's row comes back blank in 15 and the
    // loop goes on to 14.
    for (int ink : {15, 14}) {
        const std::string t = trimmed(text_at(112, y, 22, ink));
        if (!t.empty()) return t;
    }
    return "";
}

// How a row shows an entry: the first 12 characters of the name, a gap, the
// size column.
std::string listing_line(const std::string& name, const char* size) {
    // 12 cells of name, 1 of gap and 9 of size make the 22 cells that row() reads; a short name
    // such as "sub" is padded with nine blanks so that the size column stays in place.
    std::string shown = name.substr(0, 12);
    shown.resize(12, ' ');
    return shown + " " + size;
}

// Looks at the 16 pixel lines of the row across the inside of the listing box, x 104 to 295. A
// single pixel left over from an earlier listing is enough to fail.
bool row_is_black(int i) {
    for (int y = 144 + 16 * i; y < 160 + 16 * i; ++y)
        for (int x = 104; x <= 295; ++x)
            if (read_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) != 0) return false;
    return true;
}

// Reads the requester's global table, so it belongs after read_directory() or open_and_stop().
// After an aborted open() the table is freed and entries is null.
std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (int i = 0; i < requester.count; ++i) names.emplace_back(requester.entries[i].name);
    return names;
}

}  // namespace

// Gives each test a fresh directory and a choice that starts there with the spec "*.DEM". A test
// that looks at the screen or the table uses open_and_stop(), which leaves the requester open; one
// that looks at the result scripts a closing click and calls open().
class Requester : public PanelScreen {
protected:
    std::string list;  // a directory of the test's own, ending in '/'
    FileChoice choice;
    void SetUp() override {
        PanelScreen::SetUp();
        // Colour 11 rather than black, so a part of the background that is not put back shows up
        // as changed pixels.
        fill_box(0, 0, 639, 479, 11);
        save_map();  // the large panel puts the map back when it closes
        // The closing '/' lets the tests build paths as list + name.
        list = dir + "/list/";
        make_dir(list);
        std::snprintf(choice.dir, sizeof choice.dir, "%s", list.c_str());
        std::snprintf(choice.spec, sizeof choice.spec, "%s", "*.DEM");
    }
    // The results the tests expect: 1 for a confirmed choice, -2 for Abort, 0 when there is no
    // memory for the listing.
    int open(const char* title = "Load Zelta DEM") { return file_requester(title, choice); }
    // Runs the requester until the script is used up and leaves it open.
    void open_and_stop() { ASSERT_TRUE(run_until_input_ends([this] { open(); })); }
};

// ---------------------------------------------------------------------------
// Path helpers

TEST(PathHelpers, AppendSeparator) {
    struct Case {
        const char* in;
        int added;
        const char* out;
    };
    // "" must stay empty, since a separator there would turn a relative path into the root. "a:"
    // is treated like any other name and gets its '/'.
    const Case cases[] = {{"", 0, ""},           {"/", 0, "/"},           {"/tmp", 1, "/tmp/"},
                          {"maps/", 0, "maps/"}, {"a:", 1, "a:/"},        {"..", 1, "../"}};
    for (const Case& c : cases) {
        char buf[dir_buffer_size];
        std::snprintf(buf, sizeof buf, "%s", c.in);
        EXPECT_EQ(append_backslash(buf), c.added) << c.in;
        EXPECT_STREQ(buf, c.out);
    }
    // Four characters and the terminator fill the five bytes, so a separator would need a sixth;
    // the text must stay whole.
    char full[5] = "abcd";
    EXPECT_EQ(append_backslash(full, sizeof full), 0);  // no room
    EXPECT_STREQ(full, "abcd");
}

TEST(PathHelpers, ParentDirectory) {
    struct Case {
        const char* in;
        int done;
        const char* out;
    };
    // The last component is cut together with the separators after it, and the one before it
    // stays: "//a//" gives "//". A lone name such as "LAND" is cut to "" and counts as done, while
    // "" itself has nothing to cut. A last component of "." or ".." is refused and the buffer left
    // alone.
    const Case cases[] = {
        {"/LAND/SUB/", 1, "/LAND/"}, {"/LAND/", 1, "/"},     {"/LAND", 1, "/"},
        {"LAND/SUB", 1, "LAND/"},    {"LAND/", 1, ""},       {"LAND", 1, ""},
        {"../sub/", 1, "../"},       {"//a//", 1, "//"},     {"", 0, ""},
        {"/", 0, "/"},               {"./", 0, "./"},        {"../", 0, "../"},
        {"../../", 0, "../../"},     {"/a/b/../", 0, "/a/b/../"},  // cutting ".." would go down
        {"a/./", 0, "a/./"},
    };
    for (const Case& c : cases) {
        char buf[dir_buffer_size];
        std::snprintf(buf, sizeof buf, "%s", c.in);
        EXPECT_EQ(parent_directory(buf), c.done) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(PathHelpers, AddExtension) {
    struct Case {
        const char* name;
        const char* ext;
        const char* out;
    };
    // Only a dot in the last component counts as an extension: "maps.d/ALPS" still gets ".DEM". A
    // closing dot counts too, so "ALPS." stays as it is.
    const Case cases[] = {
        {"ALPS", ".DEM", "ALPS.DEM"},          {"ALPS.", ".DEM", "ALPS."},
        {"ALPS.PCX", ".DEM", "ALPS.PCX"},      {"maps.d/ALPS", ".DEM", "maps.d/ALPS.DEM"},
        {"/x/y.z/README", ".", "/x/y.z/README."}, {"PIC", ".PCX", "PIC.PCX"},
        {"a:b", ".SCR", "a:b.SCR"},
    };
    for (const Case& c : cases) {
        char buf[result_path_size];
        std::snprintf(buf, sizeof buf, "%s", c.name);
        add_extension(buf, c.ext);
        EXPECT_STREQ(buf, c.out) << c.name;
    }
    char name[name_buffer_size];
    std::memset(name, 'n', sizeof name - 1);
    name[sizeof name - 1] = '\0';
    add_extension(name, ".", sizeof name);  // 255 characters take no dot
    EXPECT_EQ(std::strlen(name), 255u);
}

TEST(PathHelpers, JoinPath) {
    char out[result_path_size];
    // With no directory the name must stay relative, so no separator goes in front of it.
    join_path("", "ALPS.DEM", out);
    EXPECT_STREQ(out, "ALPS.DEM");
    join_path("/MAPS", "ALPS.DEM", out);
    EXPECT_STREQ(out, "/MAPS/ALPS.DEM");
    join_path("/MAPS/", "ALPS.DEM", out);
    EXPECT_STREQ(out, "/MAPS/ALPS.DEM");
    // "/MAPS/ALPS.DEM" has 14 characters and needs 15 bytes with its terminator. A cut path could
    // name a different file, hence the empty result.
    char small[12];
    join_path("/MAPS/", "ALPS.DEM", small, sizeof small);  // would be cut: left empty
    EXPECT_STREQ(small, "");
    char same[result_path_size] = "/MAPS";
    join_path(same, "X.DEM", same);  // the directory's buffer may receive the result
    EXPECT_STREQ(same, "/MAPS/X.DEM");
}

TEST_F(Requester, MakePathDirsCreatesEveryDirectoryAlongThePath) {
    const std::string file = list + "a/b/c/FRAME001.PCX";
    make_dir(list + "a");  // an existing one is no error
    make_path_dirs(file.c_str());
    struct stat st {};
    EXPECT_EQ(stat((list + "a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_NE(stat(file.c_str(), &st), 0);  // the file itself is not made
    // Neither path has a directory part, so there is nothing to make; the calls just have to
    // return.
    make_path_dirs("");
    make_path_dirs("NOSEPARATOR");
}

// ---------------------------------------------------------------------------
// Listing

TEST_F(Requester, ListingPutsDirectoriesFirstThenMatchingFilesInByteOrder) {
    make_dir(list + "alpha");
    make_dir(list + "Beta");
    make_dir(list + "gamma.DEM");
    make_file(list + "b.dem", 1234);
    make_file(list + "A.DEM", 7);
    make_file(list + "c.pcx");
    // Seven are ".", "..", three directories and two files. "Beta" and "alpha" are listed although
    // they do not match the spec, which applies to files alone; "b.dem" shows that it ignores
    // case, and "c.pcx" is left out.
    EXPECT_EQ(read_directory(list.c_str(), "*.DEM"), 7);
    // Byte order puts capitals first, so "Beta" comes before "alpha"; "gamma.DEM" stays among the
    // directories in spite of its extension.
    EXPECT_EQ(listed_names(), (std::vector<std::string>{".", "..", "Beta", "alpha", "gamma.DEM", "A.DEM", "b.dem"}));
    EXPECT_STREQ(requester.entries[2].size, "    (DIR)");
    EXPECT_EQ(requester.entries[2].flag, 0x10);
    EXPECT_STREQ(requester.entries[6].size, "     1234");
    EXPECT_EQ(requester.entries[6].flag, 0);
}

TEST_F(Requester, RootListsNoDotEntries) {
    // This is the machine's real root, whose contents vary, so the test checks just what must be
    // absent.
    read_directory("/", "*.*");
    for (const std::string& n : listed_names()) {
        EXPECT_NE(n, ".");
        EXPECT_NE(n, "..");
    }
}

TEST_F(Requester, RowsShowTwelveCharactersAndTheSizeColumn) {
    const std::string longname = "abcdefghijklmnopqrstuvwxyz0123456789.DEM";  // 40 characters
    make_dir(list + "sub");
    make_file(list + longname, 99);
    open_and_stop();
    EXPECT_EQ(row(0), listing_line(".", "    (DIR)"));
    // Rows 0 and 1 hold "." and "..", so a test's own entries start at row 2. The click_row(2)
    // calls in other tests rely on this.
    EXPECT_EQ(row(2), listing_line("sub", "    (DIR)"));
    EXPECT_EQ(row(3), listing_line(longname, "       99"));
    EXPECT_EQ(text_at(112, 144, 1, 15), ".");  // directories in colour 15
    EXPECT_EQ(text_at(112, 144 + 48, 1, 14), "a");  // files in 14
    EXPECT_TRUE(row_is_black(4));
}

TEST_F(Requester, AFileWithAFortyCharacterNameCanBeChosen) {
    const std::string longname = "abcdefghijklmnopqrstuvwxyz0123456789.DEM";
    make_file(list + longname, 99);
    click_row(2);
    click_title();
    EXPECT_EQ(open(), 1);
    // The row shows 12 characters, yet the whole name must arrive: the choice comes from the
    // entry, not from the text on the screen.
    EXPECT_EQ(std::string(choice.name), longname);
    EXPECT_EQ(std::string(choice.path), list + longname);
}

TEST_F(Requester, AFileWithoutExtensionGetsABareDot) {
    make_file(list + "README");
    // "*.*" has to match a name without a dot too, or row 2 would be empty and the click would
    // choose nothing.
    std::snprintf(choice.spec, sizeof choice.spec, "%s", "*.*");
    click_row(2);
    click_title();
    EXPECT_EQ(open(), 1);
    EXPECT_STREQ(choice.name, "README.");
    EXPECT_EQ(std::string(choice.path), list + "README.");
    char with_default[result_path_size];
    std::snprintf(with_default, sizeof with_default, "%s", choice.path);
    // The bare dot already counts as an extension, so add_extension() leaves the path alone and
    // ".DEM" is not added.
    add_extension(with_default, ".DEM");  // what a saving command adds next
    EXPECT_EQ(std::string(with_default), list + "README.");
}

TEST_F(Requester, TwentyFiveEntriesScrollLineByLine) {
    for (int i = 0; i < 23; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.DEM", i);
        make_file(list + name);
    }
    for (int i = 0; i < 6; ++i) click_line_down();
    open_and_stop();
    // 23 files and the two dot entries. With 20 rows showing, line scrolling ends at top 25 - 20 =
    // 5; row 0 then shows entry 5, which is F03, and row 19 shows entry 24, F22.
    EXPECT_EQ(requester.count, 25);
    EXPECT_EQ(requester.top, 5);  // five accepted ...
    EXPECT_EQ(flashes_since_last(), 1);  // ... the sixth refused
    EXPECT_EQ(row(0).substr(0, 7), "F03.DEM");
    EXPECT_EQ(row(19).substr(0, 7), "F22.DEM");
}

TEST_F(Requester, PageDownMovesNineteenAndLeavesTheLowerRowsEmpty) {
    for (int i = 0; i < 23; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.DEM", i);
        make_file(list + name);
    }
    click_page_down();
    open_and_stop();
    // A page is 19 lines, so the former bottom row becomes the top one. Unlike line scrolling,
    // paging may go past the last full page: entries 19 to 24 fill six rows, beginning with F17,
    // and the other 14 must be cleared.
    EXPECT_EQ(requester.top, 19);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(row(i).empty()) << i;
    EXPECT_EQ(row(0).substr(0, 7), "F17.DEM");
    for (int i = 6; i < 20; ++i) EXPECT_TRUE(row_is_black(i)) << i;
    EXPECT_EQ(flashes_since_last(), 0);
}

TEST_F(Requester, ScrollingIsRefusedAtItsLimits) {
    make_file(list + "ONE.DEM");
    // Three entries fit in the 20 rows and top is 0, so each of the four scroll clicks is refused
    // with one flash.
    click_line_up();
    click_page_up();
    click_line_down();
    click_page_down();
    click_abort();
    EXPECT_EQ(open(), -2);
    EXPECT_EQ(flashes_since_last(), 4);
    EXPECT_EQ(requester.top, 0);
}

TEST_F(Requester, PageUpReturnsToTheTop) {
    for (int i = 0; i < 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.DEM", i);
        make_file(list + name);
    }
    click_page_down();
    click_page_down();  // top 38
    click_page_up();    // 19
    click_line_up();    // 18
    click_page_up();    // not below 0
    click_abort();
    EXPECT_EQ(open(), -2);
    EXPECT_EQ(requester.top, 0);
    // The last page up had 18 lines to go instead of 19. It stops at 0 but still moves, so it does
    // not count as refused; a page up that starts at 0 does flash.
    EXPECT_EQ(flashes_since_last(), 0);
}

TEST_F(Requester, APcxSpecKeepsTheSubDirectoriesListed) {
    make_dir(list + "sub");
    make_file(list + "A.DEM");
    make_file(list + "B.PCX");
    make_file(list + "c.pcx");
    // Confirming the field reads the directory again: the requester opened with "*.DEM", and A.DEM
    // must be gone from the new listing.
    retype_spec("*.PCX");
    open_and_stop();
    EXPECT_STREQ(choice.spec, "*.PCX");
    EXPECT_EQ(listed_names(), (std::vector<std::string>{".", "..", "sub", "B.PCX", "c.pcx"}));
    EXPECT_EQ(row(4).substr(0, 5), "c.pcx");
}

TEST_F(Requester, AnEmptySpecBecomesStarDotStar) {
    make_file(list + "A.DEM");
    make_file(list + "NOTES");
    // The spot retype_field() presses for the spec, but with nothing typed between the Space bar
    // and Enter.
    input_click(266, 108);
    input_key(key_space);
    input_key(key_enter);
    open_and_stop();
    EXPECT_STREQ(choice.spec, "*.*");
    // The fourth cell must be blank: it held the "E" of "*.DEM" before.
    EXPECT_EQ(text_at(264, 102, 4, 14), "*.* ");
    EXPECT_EQ(requester.count, 4);
}

TEST_F(Requester, DotDotGoesUpAndDotStays) {
    make_dir(list + "sub");
    std::snprintf(choice.dir, sizeof choice.dir, "%ssub/", list.c_str());
    // If "." changed the directory, the next click would start from the wrong place and the path
    // would not end up at the list directory.
    click_row(0);  // "."
    click_row(1);  // ".."
    click_abort();
    EXPECT_EQ(open(), -2);
    EXPECT_EQ(std::string(choice.dir), list);
}

TEST_F(Requester, ChoosingASubDirectoryAppendsItsName) {
    make_dir(list + "sub");
    make_file(list + "sub/INNER.DEM");
    click_row(2);
    open_and_stop();
    // The separator is added with the name, so that the next name can be joined straight on.
    EXPECT_EQ(std::string(choice.dir), list + "sub/");
    EXPECT_EQ(trimmed(text_at(104, 76, 32, 14)), (list + "sub/").substr(0, 32));
    EXPECT_EQ(listed_names(), (std::vector<std::string>{".", "..", "INNER.DEM"}));
}

TEST_F(Requester, DotDotOfARelativePathGoesOnUp) {
    const std::string here = cwd();
    // In that case "../" is the root, which lists no dot entries, and row 1 would not be "..".
    if (here.find_last_of('/') == 0) GTEST_SKIP() << "the parent of " << here << " is the root";
    std::snprintf(choice.dir, sizeof choice.dir, "%s", "../");
    click_row(1);
    click_abort();
    EXPECT_EQ(open(), -2);
    // parent_directory() cannot cut "../", so going up means adding another "../" to the path.
    EXPECT_STREQ(choice.dir, "../../");
}

TEST_F(Requester, AbortReturnsMinusTwoAndKeepsWhatWasTyped) {
    make_dir(list + "sub");
    retype_name("MYLAND.DEM");
    retype_spec("*.ZAN");
    click_row(2);  // into "sub"
    click_abort();
    // Abort does not roll back: confirmed fields and the change of directory are already in the
    // choice, and just the result path stays unset.
    EXPECT_EQ(open(), -2);
    EXPECT_STREQ(choice.name, "MYLAND.DEM");
    EXPECT_STREQ(choice.spec, "*.ZAN");
    EXPECT_EQ(std::string(choice.dir), list + "sub/");
    EXPECT_STREQ(choice.path, "");  // not set
    EXPECT_EQ(requester.entries, nullptr);  // the table is freed
}

TEST_F(Requester, TheTitleButtonJoinsDirectoryAndTypedName) {
    retype_name("ALPS");
    click_title();
    EXPECT_EQ(open("Save Zelta DEM"), 1);
    // No such file exists, and the requester confirms the name without looking for it. A typed
    // name gets no closing dot here, unlike the listed README.
    EXPECT_EQ(std::string(choice.path), list + "ALPS");  // the saving command adds ".DEM"
}

TEST_F(Requester, TheListsOfTheScreenBehindComeBack) {
    // Blank gadgets will do, since just their addresses are compared to see that both list heads
    // are put back.
    Gadget permanent{};
    Gadget page{};
    gadgets.primary = &permanent;
    gadgets.secondary = &page;
    const Planes before = planes_now();
    click_abort();
    EXPECT_EQ(open(), -2);
    EXPECT_EQ(gadgets.primary, &permanent);
    EXPECT_EQ(gadgets.secondary, &page);
    EXPECT_EQ(changed_pixels(before, planes_now()), 0);  // background and map as they were
}

TEST_F(Requester, AMissingDirectoryListsNothing) {
    const std::string missing = list + "nothere/";
    std::snprintf(choice.dir, sizeof choice.dir, "%s", missing.c_str());
    open_and_stop();
    EXPECT_EQ(requester.count, 0);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(row_is_black(i)) << i;
    // 13 cells of label, the number right-aligned in ten and a closing blank make 24. A directory
    // that is not there counts as having no space.
    EXPECT_EQ(text_at(104, 124, 24, 0), " Bytes free:          0 ");
}

TEST_F(Requester, AMissingDirectoryCanStillBeConfirmed) {
    std::snprintf(choice.dir, sizeof choice.dir, "%snothere/", list.c_str());
    click_row(0);  // an empty row: nothing
    retype_name("NEW.DEM");
    click_title();
    // The click on the empty row must neither choose nor end anything. The result 1 means
    // confirmed, not that the directory exists.
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(choice.path), list + "nothere/NEW.DEM");
}

TEST_F(Requester, FreeSpaceLineShowsTheBytesOfTheDirectoryShownCapped) {
    open_and_stop();
    char expected[40];
    std::snprintf(expected, sizeof expected, " Bytes free: %10lld ", static_cast<long long>(requester.bytes_free));
    EXPECT_EQ(text_at(104, 124, 24, 0), expected);
    EXPECT_GT(requester.bytes_free, 0);
    EXPECT_LE(requester.bytes_free, free_space_cap);
    // This is a second reading, and free space can change between the two. The figures are
    // therefore compared only when the cap applies.
    const uint64_t actual = host_free_space(list.c_str());
    if (actual >= static_cast<uint64_t>(free_space_cap)) {
        EXPECT_EQ(requester.bytes_free, free_space_cap);
    }
}

TEST_F(Requester, AnEmptyDirectoryBufferBecomesTheCurrentDirectory) {
    choice.dir[0] = '\0';
    open_and_stop();
    EXPECT_EQ(std::string(choice.dir), cwd() + "/");
}

TEST_F(Requester, HomeAndRootButtons) {
    input_click(50, 178);  // ROOT
    open_and_stop();
    EXPECT_STREQ(choice.dir, "/");
    // The blank second cell shows that the longer path shown before was wiped from the field.
    EXPECT_EQ(text_at(104, 76, 2, 14), "/ ");
}

TEST_F(Requester, HomeIsTheCurrentDirectory) {
    // The button named HOME goes to the current directory; the home directory from the environment
    // is behind the "~" drive button.
    input_click(50, 150);  // HOME
    click_abort();
    EXPECT_EQ(open(), -2);
    EXPECT_EQ(std::string(choice.dir), cwd() + "/");
}

TEST_F(Requester, TheDirectoryFieldGetsItsSeparatorAndScrolls) {
    make_dir(list + "a_long_directory_name");
    make_dir(list + "a_long_directory_name/sub");
    make_file(list + "a_long_directory_name/sub/X.DEM");
    const std::string typed = list + "a_long_directory_name/sub";  // longer than the field's 32 cells
    // A path that fits the field would not show whether the text is cut at 32 cells.
    ASSERT_GT(typed.size(), 32u);
    retype_dir(typed);
    open_and_stop();
    EXPECT_EQ(std::string(choice.dir), typed + "/");
    EXPECT_EQ(text_at(104, 76, 32, 14), typed.substr(0, 32));  // the field shows the start
    EXPECT_EQ(listed_names(), (std::vector<std::string>{".", "..", "X.DEM"}));
}

TEST_F(Requester, AnEmptiedDirectoryFieldBecomesTheCurrentDirectory) {
    // Emptying the field must give the same result as opening with an empty directory buffer.
    input_click(106, 82);
    input_key(key_space);
    input_key(key_enter);
    click_abort();
    EXPECT_EQ(open(), -2);
    EXPECT_EQ(std::string(choice.dir), cwd() + "/");
}

TEST_F(Requester, DriveButtonsStandForPlacesThatExist) {
    make_dir(dir + "/home");
    host_set_environment({"ZTEMPDIR=" + dir, "HOME=" + dir + "/home"});
    make_file(dir + "/home/MINE.DEM");
    input_click(60, 206);  // the first drive button: "~", the home directory
    open_and_stop();
    // An assertion that stops the test, because the entries of drives are read by index below.
    ASSERT_GE(requester.drive_count, 2);  // "~" and /tmp at least
    EXPECT_STREQ(requester.drives[0].label, "~     ");
    EXPECT_EQ(requester.drives[0].path, dir + "/home/");
    EXPECT_EQ(std::string(choice.dir), dir + "/home/");
    EXPECT_EQ(listed_names(), (std::vector<std::string>{".", "..", "MINE.DEM"}));
    // The other places depend on the machine, so the loop checks what must hold for each of them:
    // it exists, its path ends in '/', and its label is on the button, 28 pixels below the one
    // before.
    for (int k = 0; k < requester.drive_count; ++k) {
        const DrivePlace& d = requester.drives[k];
        EXPECT_TRUE(host_directory_exists(d.path.c_str())) << d.path;
        EXPECT_EQ(d.path.back(), '/');
        EXPECT_EQ(text_at(48, 200 + 28 * k, 6, 0), d.label) << k;
    }
    // No button after the last place.
    const int after = 200 + 28 * requester.drive_count;
    // With fewer places than buttons, the next position must show colour 12, not the start of
    // another button. When all positions are taken there is no free one to look at.
    if (requester.drive_count < drive_buttons) {
        EXPECT_EQ(read_pixel(44, static_cast<int16_t>(after)), 12);
    }
    bool tmp = false;
    for (int k = 0; k < requester.drive_count; ++k) tmp |= requester.drives[k].path == "/tmp/";
    EXPECT_TRUE(tmp);
}

TEST_F(Requester, AMissingHomeGetsNoButton) {
    host_set_environment({"ZTEMPDIR=" + dir, "HOME=" + dir + "/none"});
    click_abort();
    EXPECT_EQ(open(), -2);
    // The label is looked for in every position, since a missing home must not leave "~" anywhere
    // in the list.
    for (int k = 0; k < requester.drive_count; ++k) EXPECT_STRNE(requester.drives[k].label, "~     ");
}

TEST_F(Requester, WithoutMemoryForTheListingNothingIsDrawn) {
    // Makes the allocation with this tag fail. No input is scripted, because open() has to return
    // without waiting for any.
    config.fail_alloc_tag = "dir_entries";
    host_reconfigure(config);
    const Planes before = planes_now();
    EXPECT_EQ(open(), 0);
    // An unchanged screen means the table is obtained before anything is drawn.
    EXPECT_EQ(changed_pixels(before, planes_now()), 0);
    EXPECT_EQ(std::string(choice.dir), list);
}

TEST_F(Requester, TheTableGrowsForLongListings) {
    for (int i = 0; i < 70; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.DEM", i);
        make_file(list + name);
    }
    // 70 files and the two dot entries. The next test shows that 42 entries already need a larger
    // table, so this listing cannot do without growing; the last entry checks that order and
    // contents survive it.
    EXPECT_EQ(read_directory(list.c_str(), "*.DEM"), 72);
    EXPECT_GE(requester.capacity, 72);
    EXPECT_STREQ(requester.entries[71].name, "F69.DEM");
}

TEST_F(Requester, ATableThatCannotGrowGivesAnEmptyListingAndStaysUsable) {
    make_dir(list + "sub");
    make_file(list + "sub/ONE.DEM");
    for (int i = 0; i < 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.DEM", i);
        make_file(list + name);
    }
    config.fail_alloc_tag = "dir_entries_grow";
    host_reconfigure(config);
    // 42 entries outgrow the first table. When growing fails the result is an empty listing, not
    // the part that was read.
    EXPECT_EQ(read_directory(list.c_str(), "*.DEM"), 0);
    // Growing would still fail, but three entries fit without it, so the table must have been left
    // usable.
    EXPECT_EQ(read_directory((list + "sub/").c_str(), "*.DEM"), 3);
    EXPECT_STREQ(requester.entries[2].name, "ONE.DEM");
}

TEST_F(Requester, RedrawKeyShowsTheWholeRequesterAgain) {
    make_file(list + "A.DEM", 5);
    input_key(key_f10);
    open_and_stop();
    // The checks take in the listing, title, free-space line and box edges, so a redraw that
    // leaves out one of these parts fails.
    EXPECT_EQ(row(2), listing_line("A.DEM", "        5"));
    EXPECT_EQ(text_at(16, 48, 14, 0), "Load Zelta DEM");
    EXPECT_EQ(text_at(104, 124, 13, 0), " Bytes free: ");
    EXPECT_EQ(read_pixel(102, 142), 11);  // the listing box's sunken ring
    EXPECT_EQ(read_pixel(297, 465), 13);
}

TEST_F(Requester, LayoutOfTheRequester) {
    make_file(list + "A.DEM", 5);
    std::snprintf(choice.name, sizeof choice.name, "%s", "ALPS.DEM");
    open_and_stop();
    EXPECT_EQ(text_at(16, 76, 10, 0), "Directory:");
    EXPECT_EQ(text_at(16, 102, 10, 0), " Filename:");
    EXPECT_EQ(text_at(216, 102, 5, 0), "Spec:");
    EXPECT_EQ(text_at(328, 48, 5, 0), "Abort");
    // The blanks up to 12 cells check that the rest of the field is empty as well.
    EXPECT_EQ(text_at(104, 102, 12, 14), "ALPS.DEM    ");
    EXPECT_EQ(text_at(264, 102, 12, 14), "*.DEM       ");
    // Three signs mark the page buttons and one the line buttons, at the heights where
    // click_page_up() and click_line_up() press.
    EXPECT_EQ(text_at(320, 144, 3, 0), "\x18\x18\x18");
    EXPECT_EQ(text_at(320, 172, 3, 0), " \x18 ");
    EXPECT_EQ(text_at(320, 420, 3, 0), " \x19 ");
    EXPECT_EQ(text_at(320, 448, 3, 0), "\x19\x19\x19");
    EXPECT_EQ(text_at(40, 144, 4, 0), "HOME");
    EXPECT_EQ(text_at(40, 172, 4, 0), "ROOT");
    struct Pixel {
        int x, y, colour;
    };
    // Two rings surround the rows. The inner one, at x 103 and 296 and y 143 and 464, is black;
    // the 20 rows end at 144 + 320 - 1 = 463, just inside it. The outer one has colour 11 at the
    // top and left and 13 at the bottom and right, and the corners (297,142) and (102,465) belong
    // to the 11 side.
    const Pixel rings[] = {{103, 143, 0}, {296, 464, 0}, {297, 142, 11}, {297, 465, 13}, {297, 300, 13},
                           {102, 465, 11}, {102, 142, 11}, {200, 142, 11}, {200, 465, 13}};
    for (const Pixel& p : rings)
        EXPECT_EQ(read_pixel(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)), p.colour) << p.x << "," << p.y;
}

// Kept for a person to look at: build/screens/file_requester.png.
TEST_F(Requester, PictureOfTheRequester) {
    make_dir(list + "alps");
    make_dir(list + "Rockies and Andes");
    make_file(list + "ALPS.DEM", 412345);
    make_file(list + "HIMALAYA.DEM", 391003);
    make_file(list + "a landscape with a forty character name.dem", 133128);
    make_file(list + "README.TXT", 77);
    // HOME points at the test's directory, which exists, so the "~" button is in the picture
    // whatever the real environment holds.
    host_set_environment({"ZTEMPDIR=" + dir, "HOME=" + dir});
    std::snprintf(choice.name, sizeof choice.name, "%s", "ALPS.DEM");
    open_and_stop();
    save_screen("file_requester");
}
