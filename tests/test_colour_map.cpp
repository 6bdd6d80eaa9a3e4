// The colour map file: the stub terrain byte for byte, the table round
// trip, loading only the colours of any landscape file, and its failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/file_commands.h"
#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "support/harness.h"
#include "terrain/colour_map.h"
#include "terrain/dem_file.h"
#include "terrain/fractal.h"
#include "terrain/shading.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the raw memory of the entries, four bytes each with the reserved byte first, so
// comparisons also cover the reserved byte, which the colour channels alone would miss.
Bytes table_bytes() {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(colour_table.entry);
    return Bytes(p, p + sizeof colour_table.entry);
}

const Bytes stub_row = {0x00, 0x09, 0x01, 0x00, 0x01, 0x82, 0x00, 0x82, 0x00, 0xFE, 0x00};
// Three bytes longer than the plain row. Only row 128 has this form; loaded as a landscape, it
// gives the single height of 100 among the ones.
const Bytes stub_row_128 = {0x00, 0x0C, 0x01, 0x00, 0x01, 0x82, 0x00, 0x01,
                            0x63, 0x9D, 0x82, 0x00, 0x00, 0x00};

}  // namespace

class ColourMap : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        start();
        answer_at_once();
    }
    std::string file(const char* name) const { return path(name); }
};

TEST_F(ColourMap, StubTerrainRowsByteForByte) {
    set_dem_scale(3.0f);
    settings.vertical_scale = 7.0f;  // not what a colour map carries
    std::strcpy(reinterpret_cast<char*>(dem_header.bytes + dem_name), "Kept name");
    // Set to 1 beforehand so that the zero expected after saving, in memory as well, shows that
    // the save clears the field.
    set_dem_field(dem_flags, 1);
    ASSERT_EQ(save_colour_map(file("C.DEM").c_str()).code, 1);
    const Bytes f = read_file(file("C.DEM"));
    // 2048 header bytes, 257 rows of 11 bytes and one of 14: 4889 in all.
    ASSERT_EQ(f.size(), 2048u + 257 * stub_row.size() + stub_row_128.size());
    // Fifteen bytes take in the terminating zero after the 14 characters.
    EXPECT_EQ(std::memcmp(f.data(), "Zelta DEM File", 15), 0);
    // Numbers are stored high byte first: the compression value 1 appears as 0, 0, 0, 1.
    EXPECT_EQ(Bytes(f.begin() + 128, f.begin() + 136), (Bytes{0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(f.begin() + 268, f.begin() + 272), (Bytes{0x40, 0x40, 0x00, 0x00}));  // 3.0
    EXPECT_STREQ(reinterpret_cast<const char*>(f.data() + 32), "Kept name");
    EXPECT_EQ(Bytes(f.begin() + 1024, f.begin() + 2048), table_bytes());
    // Rows differ in length, so the offset is carried along instead of being computed from the row
    // number.
    size_t at = 2048;
    for (int r = 0; r < 258; ++r) {
        const Bytes& want = r == 128 ? stub_row_128 : stub_row;
        ASSERT_EQ(Bytes(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + want.size())), want)
            << "row " << r;
        at += want.size();
    }
    // the header in memory keeps host order and its scale
    EXPECT_EQ(dem_field(dem_compression), 1);
    EXPECT_EQ(dem_field(dem_flags), 0);
    EXPECT_EQ(dem_scale(), 3.0f);
}

TEST_F(ColourMap, SaveThenLoadGivesBackTheWholeTable) {
    // Each of the four bytes follows a different rule, so swapped channels or shifted entries
    // would show. The last one wraps at 8 bits: i = 86 gives 258, stored as 2.
    for (int i = 0; i < 256; ++i)
        colour_table.entry[i] = {static_cast<uint8_t>(i ^ 0x5A), static_cast<uint8_t>(i),
                                 static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)};
    // The contrast follows this entry as (255 - red) / 128, so 255 gives exactly 0. It must be set
    // before the bytes are copied for the comparison.
    colour_table.entry[24].red = 255;  // contrast 0
    const Bytes saved = table_bytes();
    ASSERT_EQ(save_colour_map(file("T.DEM").c_str()).code, 1);
    colour_table = initial_colour_table;
    // A low mark, so the 256 expected below can only come from the load, which makes the shading
    // stale when the contrast changes.
    settings.shade_valid_step = 1;
    ASSERT_EQ(load_colour_map(file("T.DEM").c_str()).code, 1);
    EXPECT_EQ(table_bytes(), saved);
    EXPECT_EQ(settings.shade_valid_step, 256);
    EXPECT_EQ(shading.shading_contrast, 0.0f);
}

TEST_F(ColourMap, LoadingALandscapeFileTakesOnlyItsColours) {
    settings.landscape_number = 17;
    generate_landscape();
    // A marker colour that goes into the file of landscape 17. The table is reset before loading,
    // so finding green 2 again proves it was read back.
    colour_table.entry[50] = {0, 1, 2, 3};
    ASSERT_EQ(save_dem(file("L.DEM").c_str()).code, 1);

    settings.landscape_number = 18;
    generate_landscape();
    colour_table = initial_colour_table;
    // A copy of the values, not the pointer, since a load that wrote to the grid would change both
    // sides of the comparison.
    const std::vector<int16_t> heights(grids.mount, grids.mount + grid_cells);
    const DemHeader header = dem_header;
    ASSERT_EQ(load_colour_map(file("L.DEM").c_str()).code, 1);
    EXPECT_EQ(colour_table.entry[50].green, 2);
    EXPECT_TRUE(heights == std::vector<int16_t>(grids.mount, grids.mount + grid_cells));
    EXPECT_EQ(std::memcmp(header.bytes, dem_header.bytes, dem_header_bytes), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(dem_header.bytes + dem_name), "Fractal MOUNTAIN #18");
}

TEST_F(ColourMap, ColourMapLoadedAsLandscapeIsTheStub) {
    colour_table.entry[45] = {0, 200, 201, 202};
    ASSERT_EQ(save_colour_map(file("S.DEM").c_str()).code, 1);
    colour_table = initial_colour_table;
    ASSERT_EQ(load_dem(file("S.DEM").c_str()).code, 1);
    // The height grid has to be resident before its cells are read through grids.mount.
    make_mount_resident();
    for (int r = 0; r < grid_side; ++r)
        for (int c = 0; c < grid_side; ++c)
            ASSERT_EQ(cell(grids.mount, r, c), r == 128 && c == 128 ? 100 : 1) << r << "," << c;
    EXPECT_EQ(colour_table.entry[45].blue, 202);
}

TEST_F(ColourMap, FailuresLeaveTheTable) {
    Bytes header(2048, 0);
    std::memcpy(header.data(), "Zelta DEM File", 15);
    // The table starts at byte 1024 with four bytes per entry, so this is byte 1185, the red of
    // entry 40.
    header[1024 + 4 * 40 + 1] = 99;
    struct Case { const char* what; Bytes bytes; const char* message; };
    // The first case is a single byte short of the 2048 that a load needs. The wrong magic comes
    // at full length, so it gets past the read and fails on the check itself.
    const Case cases[] = {
        {"short with the right magic", Bytes(header.begin(), header.begin() + 2047), "Error reading file!"},
        {"empty", {}, "Error reading file!"},
        {"wrong magic", Bytes(2048, 'Z'), "Not a Zelta DEM file."},
    };
    colour_table.entry[7].red = 1;
    const Bytes before = table_bytes();
    // Neither 256 nor a fresh value, so a failed load that touched the shading mark would be
    // noticed.
    settings.shade_valid_step = 2;
    for (const Case& k : cases) {
        write_file(file("B.DEM"), k.bytes);
        const Result r = load_colour_map(file("B.DEM").c_str());
        EXPECT_EQ(r.code, -2) << k.what;
        EXPECT_EQ(r.message, k.message) << k.what;
        EXPECT_EQ(table_bytes(), before) << k.what;
        EXPECT_EQ(settings.shade_valid_step, 2) << k.what;
    }
    const Result missing = load_colour_map(file("NONE.DEM").c_str());
    EXPECT_EQ(missing.code, -2);
    EXPECT_EQ(missing.message, "Error opening file!");
    // A directory cannot be opened as a file for writing, which makes the save fail without
    // depending on permissions.
    const Result unwritable = save_colour_map(dir.c_str());
    EXPECT_EQ(unwritable.code, -2);
    EXPECT_EQ(unwritable.message, "Error opening file!");
    // exactly the header is enough
    write_file(file("H.DEM"), header);
    // Loading colours needs no terrain rows after the header.
    EXPECT_EQ(load_colour_map(file("H.DEM").c_str()).code, 1);
    EXPECT_EQ(colour_table.entry[40].red, 99);
}

TEST_F(ColourMap, DialogsKeepTheirOwnChoice) {
    // A sentinel in the landscape dialog's choice; the colour map dialog must leave it as it is.
    std::snprintf(dem_choice.path, sizeof dem_choice.path, "%s", "landscape-choice");
    std::snprintf(colour_map_choice.dir, sizeof colour_map_choice.dir, "%s", dir.c_str());
    // save: the name field is cleared, typed, and gets its extension
    input_click(106, 108);
    input_type("COLOURS");
    input_key(key_enter);
    input_click(20, 55);
    ASSERT_EQ(save_colour_map_dialog(), 1);
    EXPECT_TRUE(::file_exists(file("COLOURS.DEM").c_str()));
    EXPECT_STREQ(colour_map_choice.path, file("COLOURS.DEM").c_str());
    EXPECT_STREQ(dem_choice.path, "landscape-choice");
    EXPECT_STREQ(dem_choice.dir, "");

    // saving over it asks first
    answers.last_message.clear();
    input_click(106, 108);
    input_type("COLOURS");
    input_key(key_enter);
    input_click(20, 55);
    ASSERT_EQ(save_colour_map_dialog(), 1);
    EXPECT_EQ(answers.last_message, "Delete existing file?");

    // load: the name is kept from the last time
    colour_table.entry[3].red = 1;
    input_click(20, 55);
    EXPECT_EQ(load_colour_map_dialog(), 1);
    // The saved table still held 160 here, so the 1 written just before is overwritten by the
    // load.
    EXPECT_EQ(colour_table.entry[3].red, 160);
    EXPECT_STREQ(colour_map_choice.spec, "*.DEM");
    // This click leaves the dialog without loading and gives -1, distinct from the -2 of a failed
    // load.
    input_click(340, 55);
    EXPECT_EQ(load_colour_map_dialog(), -1);
}

// Has no SetUp of its own, because the allocation failure must be configured before start(), which
// the ColourMap fixture has already called when a test body begins.
class ColourMapMemory : public Headless {};

TEST_F(ColourMapMemory, NoBufferMeansNotEnoughMemory) {
    config.fail_alloc_tag = "colour_map";
    start();
    const ColourTable before = colour_table;
    // The file is not created by this test, yet the memory message is expected: the buffer is
    // obtained before the file is opened.
    const Result r = load_colour_map(path("ANY.DEM").c_str());
    EXPECT_EQ(r.code, -2);
    EXPECT_EQ(r.message, "Not enough memory!");
    EXPECT_EQ(std::memcmp(&before, &colour_table, sizeof before), 0);
}
