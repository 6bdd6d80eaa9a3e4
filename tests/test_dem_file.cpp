// The landscape file: row coding byte for byte, save and load round trips,
// the size fields and sections, the raw grid, hostile files that must leave
// everything as it was, and the dialogs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/file_commands.h"
#include "app/landscape_formats.h"
#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "support/harness.h"
#include "terrain/dem_file.h"
#include "terrain/fractal.h"
#include "terrain/shading.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The encoder returns the full length, two count bytes included, so the vector holds exactly what
// one row takes up in a compressed file.
Bytes packed_row(const int16_t* cells) {
    uint8_t out[max_packed_row_bytes];
    const int n = encode_packed_row(cells, out);
    return Bytes(out, out + n);
}

// Builds a row of 258 equal cells and, when `at` is not negative, puts `special` in that one
// column. A negative `at` leaves the row uniform.
Bytes row_of(int16_t value, int at = -1, int16_t special = 0) {
    int16_t cells[258];
    for (int16_t& c : cells) c = value;
    if (at >= 0) cells[at] = special;
    return packed_row(cells);
}

// A landscape file put together field by field.
struct DemBuilder {
    // Rows and sections are appended behind this zeroed header, so header offsets stay valid for
    // patching after data has been added. That matters for section offsets, which are known once
    // the rows before them are in place.
    Bytes bytes = Bytes(dem_header_bytes, 0);
    DemBuilder() {
        // 15 bytes are the 14 letters plus the closing NUL; the NUL counts as part of the magic,
        // as the "wrong magic" case below shows.
        std::memcpy(bytes.data(), "Zelta DEM File", 15);
        number(dem_compression, 1);
    }
    // Stores the number with its high byte first: 0x01020304 becomes 01 02 03 04. Negative fields
    // are passed as their unsigned pattern, such as 0xFFFFFFFF for -1. Returning the builder lets
    // calls be chained.
    DemBuilder& number(int offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        return *this;
    }
    // Copies the closing NUL too, so the field ends properly whatever bytes stood there before.
    DemBuilder& text(int offset, const char* s) {
        std::memcpy(bytes.data() + offset, s, std::strlen(s) + 1);
        return *this;
    }
    DemBuilder& add(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    DemBuilder& add(std::initializer_list<uint8_t> more) { return add(Bytes(more)); }
    DemBuilder& rows(int count, const Bytes& row) {
        for (int i = 0; i < count; ++i) add(row);
        return *this;
    }
    // Taken just before a section is added, this is the file offset at which that section will
    // start.
    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
};

// Reads the height grid in memory as it stands, without bringing it back from its swap file; call
// make_mount_resident() first where the grid may have been moved out.
int16_t at(int row, int column) { return cell(grids.mount, row, column); }

// Everything a failed load must leave alone.
struct Snapshot {
    // A grid's current contents may be in memory or in its temporary file, so both are recorded,
    // together with the swap marks that tell which copy counts.
    std::vector<int16_t> mount, slot_b;
    SwapStore swap;
    Bytes header, table, mount_file, color_file, brite_file;
    int32_t steps[3];
    int32_t from_file[2];
    float contrast;
};

}  // namespace

class DemFile : public Headless {
protected:
    // The base class has to be set up before start() runs. Message boxes are then answered without
    // input, so a failing load cannot leave a test waiting; a test that wants to click the answers
    // switches to answer_on_screen().
    void SetUp() override {
        Headless::SetUp();
        start();
        answer_at_once();
    }
    std::string file(const char* name) const { return path(name); }

    // load_dem of the bytes: its code, its message kept in `message`.
    int load(const Bytes& bytes) {
        // Each call overwrites the same T.DEM, so the bytes of one case cannot reach the next.
        write_file(file("T.DEM"), bytes);
        const Result r = load_dem(file("T.DEM").c_str());
        message = r.message;
        return r.code;
    }
    std::string message;

    // Copies everything by value, including the temporary files as they are on disk. It parks and
    // reloads nothing, because that would itself change the state being compared.
    Snapshot snapshot() {
        Snapshot s;
        s.mount.assign(grids.mount, grids.mount + grid_cells);
        s.slot_b.assign(grids.color, grids.color + grid_cells);
        s.swap = grids.swap;
        s.header.assign(dem_header.bytes, dem_header.bytes + dem_header_bytes);
        // The table is compared as raw bytes, which also covers the reserved byte of each entry.
        const uint8_t* t = reinterpret_cast<const uint8_t*>(colour_table.entry);
        s.table.assign(t, t + sizeof colour_table.entry);
        s.mount_file = read_file(path("MOUNT.TMP"));
        s.color_file = read_file(path("COLOR.TMP"));
        s.brite_file = read_file(path("BRITE.TMP"));
        s.steps[0] = settings.shade_valid_step;
        s.steps[1] = settings.colour_valid_step;
        s.steps[2] = settings.cliff_valid_step;
        s.from_file[0] = settings.colours_from_file;
        s.from_file[1] = settings.shades_from_file;
        s.contrast = shading.shading_contrast;
        return s;
    }

    // Takes a second snapshot and compares it part by part. The large vectors go through
    // EXPECT_TRUE so that a failure names the part that differs instead of printing its contents.
    void expect_unchanged(const Snapshot& a) {
        const Snapshot b = snapshot();
        EXPECT_TRUE(a.mount == b.mount);
        EXPECT_TRUE(a.slot_b == b.slot_b);
        EXPECT_EQ(a.swap.slot_a, b.swap.slot_a);
        EXPECT_EQ(a.swap.slot_b, b.swap.slot_b);
        EXPECT_EQ(a.swap.mount_changed, b.swap.mount_changed);
        EXPECT_EQ(a.swap.color_changed, b.swap.color_changed);
        EXPECT_EQ(a.swap.brite_changed, b.swap.brite_changed);
        EXPECT_TRUE(a.header == b.header);
        EXPECT_TRUE(a.table == b.table);
        EXPECT_TRUE(a.mount_file == b.mount_file);
        EXPECT_TRUE(a.color_file == b.color_file);
        EXPECT_TRUE(a.brite_file == b.brite_file);
        EXPECT_EQ(a.steps[0], b.steps[0]);
        EXPECT_EQ(a.steps[1], b.steps[1]);
        EXPECT_EQ(a.steps[2], b.steps[2]);
        EXPECT_EQ(a.from_file[0], b.from_file[0]);
        EXPECT_EQ(a.from_file[1], b.from_file[1]);
        // Exact float equality is right here: an untouched value has to be the same value, not a
        // close one.
        EXPECT_EQ(a.contrast, b.contrast);
    }

    // A landscape with unsaved edits, a header and a changed colour table.
    void make_some_state() {
        settings.landscape_number = 321;
        generate_landscape();
        cell(grids.mount, 10, 10) = 1234;  // not parked yet
        // The edit above went straight into memory, so this mark is what records that the swap
        // file is out of date. A failed load that dropped the mark or the cell would lose the
        // edit.
        grids.swap.mount_changed = 1;
        colour_table.entry[40].green = 7;
        settings.shade_valid_step = 4;
        settings.colour_valid_step = 2;
    }
};

// ---------------------------------------------------------------------------
// Row coding

TEST(RowCoding, RowOfZeros) {
    // The delta stream is two bytes for the first cell and 257 zero steps, 259 zero bytes in all.
    // 0x82 is -126 and repeats its byte 127 times, 0xFC is -4 and repeats it 5 times: 127 + 127 +
    // 5 = 259. The leading 00 06 counts the packed bytes after it.
    EXPECT_EQ(row_of(0), (Bytes{0x00, 0x06, 0x82, 0x00, 0x82, 0x00, 0xFC, 0x00}));
}

TEST(RowCoding, RowOfOnesWithOneHundredAtCell128) {
    // The literal 00 01 is the first cell, then 127 zero steps lead to cell 127. 0x63 is +99 up to
    // 100 and 0x9D is -99 back to 1. The 128 zero steps left make a run of 127 and a literal of
    // one. Packed length: 3 + 2 + 3 + 2 + 2 = 12 = 0x0C.
    EXPECT_EQ(row_of(1, 128, 100), (Bytes{0x00, 0x0C, 0x01, 0x00, 0x01, 0x82, 0x00, 0x01, 0x63, 0x9D,
                                          0x82, 0x00, 0x00, 0x00}));
}

// A step from -127 to 127 fits in one byte. 0x80 is kept as the escape, so even -128 takes the
// long form, in which the whole cell value follows with its high byte first: 1128 is 04 68.
TEST(RowCoding, StepsAtTheEscapeBoundary) {
    struct Case { int16_t second; Bytes stream_tail; };
    // first cell 1000; the second cell's coding follows the two bytes 03 E8
    const Case cases[] = {
        {1127, {0x7F}},               // +127: one byte
        {873, {0x81}},                // -127: one byte
        {1128, {0x80, 0x04, 0x68}},   // +128: the escape, three bytes
        {872, {0x80, 0x03, 0x68}},    // -128: the escape, three bytes
        {-30000, {0x80, 0x8A, 0xD0}},
    };
    for (const Case& k : cases) {
        int16_t cells[258] = {};
        cells[0] = 1000;
        for (int i = 1; i < 258; ++i) cells[i] = k.second;
        uint8_t stream[max_delta_bytes];
        const int n = delta_encode_row(cells, stream);
        // Two bytes for the first cell, the coding of the second, then one zero byte for each of
        // the 256 cells that repeat it.
        ASSERT_EQ(n, 2 + static_cast<int>(k.stream_tail.size()) + 256) << k.second;
        EXPECT_EQ(Bytes(stream + 2, stream + 2 + k.stream_tail.size()), k.stream_tail) << k.second;
        int16_t back[258] = {};
        EXPECT_EQ(delta_decode_row(stream, n, back, 258), 258);
        EXPECT_EQ(std::memcmp(back, cells, sizeof cells), 0) << k.second;
    }
}

// Steps are taken modulo 65536: from 32767 to -32768 is +1, so it costs one byte instead of the
// escape. The decoder has to wrap in the same way. The length is 2 + 257 = 259.
TEST(RowCoding, WrapFromTopToBottomIsOneStep) {
    int16_t cells[258] = {};
    cells[0] = 32767;
    for (int i = 1; i < 258; ++i) cells[i] = -32768;
    uint8_t stream[max_delta_bytes];
    ASSERT_EQ(delta_encode_row(cells, stream), 259);
    EXPECT_EQ(stream[0], 0x7F);
    EXPECT_EQ(stream[1], 0xFF);
    EXPECT_EQ(stream[2], 0x01);
    int16_t back[258] = {};
    ASSERT_EQ(delta_decode_row(stream, 259, back, 258), 258);
    EXPECT_EQ(back[0], 32767);
    EXPECT_EQ(back[1], -32768);
    EXPECT_EQ(back[257], -32768);
}

// The cells swing between about 20000 and -20000, and even after wrapping no step fits in a byte.
// All 257 steps therefore take three bytes: 2 + 257 * 3 = 773. Without runs, packing adds one head
// byte per 127 bytes: 6 * 127 + 11 = 773 makes 7 heads, so 780, plus the two count bytes.
TEST(RowCoding, LongestRowIs773And780Packed) {
    int16_t cells[258];
    for (int i = 0; i < 258; ++i) cells[i] = static_cast<int16_t>(i % 2 ? 20000 + i : -20000 - i);
    uint8_t stream[max_delta_bytes];
    ASSERT_EQ(delta_encode_row(cells, stream), 773);
    uint8_t out[max_packed_row_bytes];
    EXPECT_EQ(encode_packed_row(cells, out), 2 + 780);
}

// A head byte n from 0 up is followed by n + 1 literal bytes; a negative head -n repeats the next
// byte n + 1 times. So 0x04 introduces five literals and 0xFD gives four copies.
TEST(RowCoding, PackChunks) {
    struct Case { Bytes in, packed; };
    const Case cases[] = {
        {{}, {}},
        {{5}, {0x00, 5}},
        {{7, 7, 7}, {0x02, 7, 7, 7}},                 // 3 bytes left: no run is looked for
        {{7, 7, 7, 7}, {0xFD, 7}},                    // a run of four
        {{1, 2, 7, 7, 7}, {0x04, 1, 2, 7, 7, 7}},     // a run in the last three is not found
        {{1, 7, 7, 7, 2}, {0x00, 1, 0xFE, 7, 0x00, 2}},
        {{9, 9, 9, 9, 9, 1}, {0xFC, 9, 0x00, 1}},
    };
    // Packing is checked against the expected bytes and then undone, so a mistake shared by both
    // directions would still show up in the first check.
    for (const Case& k : cases) {
        uint8_t out[64];
        const int n = pack_bytes(k.in.data(), static_cast<int>(k.in.size()), out);
        EXPECT_EQ(Bytes(out, out + n), k.packed);
        uint8_t back[64];
        EXPECT_EQ(unpack_bytes(out, n, back, 64), static_cast<int>(k.in.size()));
        EXPECT_EQ(Bytes(back, back + k.in.size()), k.in);
    }
    // a run of 128: one chunk of 127 and a literal of one
    Bytes run(128, 0xAA);
    uint8_t out[16];
    // The packing call is an argument of the constructor, so `out` is filled before its bytes are
    // copied into the vector.
    EXPECT_EQ(Bytes(out, out + pack_bytes(run.data(), 128, out)), (Bytes{0x82, 0xAA, 0x00, 0xAA}));
    // 300 distinct bytes: literals of 127, 127, 46
    Bytes lit(300);
    // Neighbouring bytes differ by 7 or 8, so no run interrupts the literals. Heads fall at 0, 128
    // and 256, each one less than its literal count, and the total is 300 + 3 = 303.
    for (int i = 0; i < 300; ++i) lit[i] = static_cast<uint8_t>(i * 7 + i / 50);
    uint8_t big[320];
    ASSERT_EQ(pack_bytes(lit.data(), 300, big), 303);
    EXPECT_EQ(big[0], 126);
    EXPECT_EQ(big[128], 126);
    EXPECT_EQ(big[256], 45);
}

TEST(RowCoding, RandomRowsRoundTrip) {
    // A fixed seed and a plain generator give the same rows on every run, so the trial number
    // printed on failure is enough to reproduce it.
    uint32_t x = 12345;
    auto next = [&x] { return x = x * 1103515245u + 12345u; };
    for (int trial = 0; trial < 300; ++trial) {
        int16_t cells[258];
        int16_t v = 0;
        // The spread goes from 1 to 16384 and starts over every 15 trials. At 1 the small step is
        // zero, which gives runs; large spreads give many escapes.
        const int spread = 1 << (trial % 15);
        for (int16_t& c : cells) {
            v = static_cast<int16_t>(v + static_cast<int>(next() >> 16) % spread - spread / 2);
            // About one cell in five jumps to an unrelated value, so long steps and wraps are
            // mixed into the quiet rows too.
            if (next() % 5 == 0) v = static_cast<int16_t>(next() >> 8);
            c = v;
        }
        uint8_t row[max_packed_row_bytes];
        const int n = encode_packed_row(cells, row);
        ASSERT_LE(n, max_packed_row_bytes);
        // The count in front is high byte first and does not include its own two bytes.
        ASSERT_EQ(row[0] << 8 | row[1], n - 2);
        uint8_t stream[max_delta_bytes];
        const int s = unpack_bytes(row + 2, n - 2, stream, max_delta_bytes);
        ASSERT_GT(s, 0);
        int16_t back[258];
        ASSERT_EQ(delta_decode_row(stream, s, back, 258), 258);
        ASSERT_EQ(std::memcmp(back, cells, sizeof cells), 0) << trial;
    }
}

TEST(RowCoding, HostileStreamsAreRefused) {
    // With room for just 8 bytes, the capacity checks can be met with short inputs. Each input
    // vector is a temporary that lives until its call has returned.
    uint8_t out[8] = {};
    // a literal chunk running past the packed data
    EXPECT_EQ(unpack_bytes(Bytes{0x05, 1, 2}.data(), 3, out, 8), -1);
    // a repeat chunk without its byte
    EXPECT_EQ(unpack_bytes(Bytes{0xF0}.data(), 1, out, 8), -1);
    // more than the capacity, by literal and by repeat
    EXPECT_EQ(unpack_bytes(Bytes{0x08, 1, 2, 3, 4, 5, 6, 7, 8, 9}.data(), 10, out, 8), -1);
    // 0x80 is an ordinary repeat head in the packed data, while in the delta stream it is the
    // escape.
    EXPECT_EQ(unpack_bytes(Bytes{0x80, 1}.data(), 2, out, 8), -1);  // -128: 129 bytes
    // 0xF9 is -7, so 8 copies: filling the output to the last byte is allowed, and one byte more
    // would be refused.
    EXPECT_EQ(unpack_bytes(Bytes{0xF9, 1}.data(), 2, out, 8), 8);   // exactly full
    int16_t cells[4] = {};
    // The first cell is 1 and three steps of 1 follow, giving 1, 2, 3, 4.
    EXPECT_EQ(delta_decode_row(Bytes{0x00, 0x01, 1, 1, 1}.data(), 5, cells, 4), 4);
    EXPECT_EQ(cells[3], 4);
    EXPECT_EQ(delta_decode_row(Bytes{0x00, 0x01, 1, 1, 1, 1}.data(), 6, cells, 4), -1);  // a fifth cell
    EXPECT_EQ(delta_decode_row(Bytes{0x00, 0x01, 0x80, 0x01}.data(), 4, cells, 4), -1);  // cut escape
    EXPECT_EQ(delta_decode_row(Bytes{0x00}.data(), 1, cells, 4), -1);                    // cut first cell
    // An empty stream is not an error: it gives zero cells. That differs from a stream of one
    // byte, which stops inside its first cell.
    EXPECT_EQ(delta_decode_row(nullptr, 0, cells, 4), 0);
}

// ---------------------------------------------------------------------------
// Save and load

TEST_F(DemFile, SaveLoadSaveGivesIdenticalFiles) {
    settings.landscape_number = 99;
    generate_landscape();
    // The two extremes side by side exercise the wrapping step through a whole file, and the very
    // last cell shows that no row or column is cut off.
    cell(grids.mount, 3, 4) = 32767;
    cell(grids.mount, 3, 5) = -32768;
    cell(grids.mount, 257, 257) = -5;
    settings.vertical_scale = 2.5f;
    colour_table.entry[33] = {9, 1, 2, 3};
    // Heights are copied before saving, so the comparison after loading does not depend on what
    // saving does to the grid.
    const std::vector<int16_t> heights(grids.mount, grids.mount + grid_cells);
    ASSERT_EQ(save_dem(file("A.DEM").c_str()).code, 1);
    // A second save with nothing changed in between shows that saving does not alter the state it
    // writes from.
    ASSERT_EQ(save_dem(file("B.DEM").c_str()).code, 1);
    const Bytes a = read_file(file("A.DEM"));
    EXPECT_EQ(a, read_file(file("B.DEM")));

    // the header as written: magic, big-endian numbers, scale, colour map
    EXPECT_EQ(std::memcmp(a.data(), "Zelta DEM File", 15), 0);
    EXPECT_EQ(Bytes(a.begin() + 128, a.begin() + 136), (Bytes{0, 0, 0, 1, 0, 0, 0, 0}));
    // 2.5 as an IEEE single is 0x40200000, stored high byte first.
    EXPECT_EQ(Bytes(a.begin() + 268, a.begin() + 272), (Bytes{0x40, 0x20, 0x00, 0x00}));
    // The colour map starts at 1024 with four bytes per entry, so entry 33 is at 1024 + 132 =
    // 1156. The reserved byte comes first and blue last.
    EXPECT_EQ(Bytes(a.begin() + 1024 + 33 * 4, a.begin() + 1024 + 34 * 4), (Bytes{9, 1, 2, 3}));

    // load into a different state, then save again
    new_mount();
    // Grid, colour table, header and scale are all reset, so the values checked after loading must
    // have come from the file.
    colour_table = initial_colour_table;
    std::memset(dem_header.bytes, 0, sizeof dem_header.bytes);
    settings.vertical_scale = 1.0f;
    ASSERT_EQ(load_dem(file("A.DEM").c_str()).code, 1);
    make_mount_resident();
    EXPECT_TRUE(heights == std::vector<int16_t>(grids.mount, grids.mount + grid_cells));
    EXPECT_STREQ(reinterpret_cast<const char*>(dem_header.bytes + dem_name), "Fractal MOUNTAIN #99");
    EXPECT_STREQ(reinterpret_cast<const char*>(dem_header.bytes + dem_comment),
                 "Fractal Dimesion 100, Fractal Divisor 1.");
    EXPECT_EQ(dem_scale(), 2.5f);
    EXPECT_EQ(dem_field(dem_compression), 1);
    EXPECT_EQ(colour_table.entry[33].reserved, 9);
    EXPECT_EQ(colour_table.entry[33].blue, 3);
    // The setting was put back to 1.0 above. Copying the file's scale into it lets the third save
    // write 2.5 again; otherwise the files would differ.
    settings.vertical_scale = dem_scale();
    ASSERT_EQ(save_dem(file("C.DEM").c_str()).code, 1);
    EXPECT_EQ(a, read_file(file("C.DEM")));
}

// Header bytes the program does not use are kept in dem_header by a load and written back by the
// next save, so another program's data in them is not lost.
TEST_F(DemFile, ReservedHeaderBytesTravelThrough) {
    DemBuilder b;
    b.number(144, 0x01020304).number(176, 0xA0B0C0D0);
    b.bytes[20] = 0x77;   // magic area after the NUL
    b.bytes[200] = 0x66;  // unused
    b.bytes[1000] = 0x55;
    b.rows(258, row_of(0));
    ASSERT_EQ(load(b.bytes), 1);
    EXPECT_EQ(dem_field(144), 0x01020304);
    // dem_field() gives a signed number, and this one has its top bit set, so it is compared as
    // unsigned.
    EXPECT_EQ(static_cast<uint32_t>(dem_field(176)), 0xA0B0C0D0u);
    ASSERT_EQ(save_dem(file("R.DEM").c_str()).code, 1);
    const Bytes r = read_file(file("R.DEM"));
    EXPECT_EQ(r[20], 0x77);
    EXPECT_EQ(r[200], 0x66);
    EXPECT_EQ(r[1000], 0x55);
    EXPECT_EQ(Bytes(r.begin() + 144, r.begin() + 148), (Bytes{1, 2, 3, 4}));
}

TEST_F(DemFile, LoadSetsGridsMarksAndColours) {
    DemBuilder b;
    b.text(dem_name, "Hill").text(dem_comment, "A comment");
    b.bytes[1024 + 24 * 4 + 1] = 127;  // contrast red 127: (255 - 127) / 128 = 1.0
    // 128 + 1 + 129 = 258 rows, with the special cell in row 128, column 7. Any slip in the row
    // count or order would move it.
    b.rows(128, row_of(5)).add(row_of(5, 7, 900)).rows(129, row_of(5));
    // The marks start at values a successful load must replace: this file has no colour or shade
    // section, so the flags go to 0 and the steps to 256.
    settings.colours_from_file = settings.shades_from_file = 1;
    settings.shade_valid_step = settings.colour_valid_step = settings.cliff_valid_step = 1;
    ASSERT_EQ(load(b.bytes), 1);
    EXPECT_EQ(at(128, 7), 900);
    EXPECT_EQ(at(0, 0), 5);
    EXPECT_EQ(at(257, 257), 5);
    // The new heights are in memory and not yet in the swap file, so the mark has to be set or
    // they would be lost when the grid is moved out.
    EXPECT_EQ(grids.swap.mount_changed, 1);
    EXPECT_EQ(settings.colours_from_file, 0);
    EXPECT_EQ(settings.shades_from_file, 0);
    EXPECT_EQ(settings.shade_valid_step, 256);
    EXPECT_EQ(settings.colour_valid_step, 256);
    EXPECT_EQ(settings.cliff_valid_step, 256);
    EXPECT_EQ(colour_table.entry[24].red, 127);
    EXPECT_EQ(colour_table.entry[34].red, 0);  // the whole table is the file's
    EXPECT_EQ(shading.shading_contrast, 1.0f);
    // Without sections in the file the other two grids must read as zeros, not as colours computed
    // for the previous landscape.
    make_color_resident();
    for (int i = 0; i < grid_cells; ++i) ASSERT_EQ(grids.color[i], 0);
    make_brite_resident();
    for (int i = 0; i < grid_cells; ++i) ASSERT_EQ(grids.brite[i], 0);
}

TEST_F(DemFile, FlagsZeroReads258RowsWhateverTheSizeFieldsSay) {
    DemBuilder b;
    // With the flags at 0 the size fields and section offsets are ignored. If the count of 3 or
    // the length of 100 were used, the 77 in the last cell would be missing; if the offset of
    // 12345 were used, the colours would be marked as coming from the file.
    b.number(dem_compression, 1).number(dem_flags, 0).number(dem_row_length, 100).number(dem_row_count, 3);
    b.number(dem_colour_offset, 12345);
    b.rows(257, row_of(2)).add(row_of(2, 257, 77));
    ASSERT_EQ(load(b.bytes), 1);
    EXPECT_EQ(at(257, 257), 77);
    EXPECT_EQ(at(200, 150), 2);
    EXPECT_EQ(settings.colours_from_file, 0);
}

TEST_F(DemFile, RowLength100FillsTheStartOfEachRow) {
    // raw rows of 100 cells, low byte first, and packed rows of 100 cells
    for (int packed = 0; packed < 2; ++packed) {
        DemBuilder b;
        b.number(dem_compression, packed ? 1 : 0).number(dem_flags, 1);
        // A row count of 0 does not mean an empty grid: rows are still read, as the check down to
        // row 222 shows. Compare the negative count in the next test.
        b.number(dem_row_length, 100).number(dem_row_count, 0);
        for (int r = 0; r < 258; ++r) {
            if (packed) {
                // The two bytes are 256 high byte first, and 99 steps of 1 take the row up to 355
                // in column 99.
                Bytes stream = {0x01, 0x00};  // first cell 256
                for (int i = 1; i < 100; ++i) stream.push_back(1);
                uint8_t p[200];
                const int n = pack_bytes(stream.data(), static_cast<int>(stream.size()), p);
                b.add({static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}).add(Bytes(p, p + n));
            } else {
                // The row number is the low byte and the column the high byte, so row 37, column 5
                // must read 5 * 256 + 37 = 1317. A swapped byte order would exchange the two.
                for (int i = 0; i < 100; ++i) b.add({static_cast<uint8_t>(r), static_cast<uint8_t>(i)});
            }
        }
        ASSERT_EQ(load(b.bytes), 1) << packed << message;
        for (int r = 0; r < 258; r += 37)
            for (int c = 0; c < 258; ++c) {
                // Columns from 100 on are not in the file and must be zero in both forms.
                const int want = c >= 100 ? 0 : packed ? 256 + c : (c << 8 | r);
                ASSERT_EQ(at(r, c), static_cast<int16_t>(want)) << packed << " " << r << "," << c;
            }
    }
}

TEST_F(DemFile, NegativeRowCountReadsNoRows) {
    make_some_state();
    DemBuilder b;
    // 0xFFFFFFFF is -1 as a signed count. The file is just a header, so the load succeeds because
    // no row is asked for, and the heights made before must still be cleared.
    b.number(dem_flags, 1).number(dem_row_count, 0xFFFFFFFF);
    ASSERT_EQ(load(b.bytes), 1);
    make_mount_resident();
    for (int i = 0; i < grid_cells; ++i) ASSERT_EQ(grids.mount[i], 0);
}

TEST_F(DemFile, ColourAndShadeSections) {
    // Rows of 4 cells, 2 rows; compression 1 packs every section, any other
    // value makes every section raw. Section cells are high byte first.
    for (int packed = 0; packed < 2; ++packed) {
        SCOPED_TRACE(packed);
        DemBuilder b;
        // 7 stands for any compression value other than 1 and must give raw rows, not an error.
        b.number(dem_compression, packed ? 1 : 7).number(dem_flags, 1);
        b.number(dem_row_length, 4).number(dem_row_count, 2).number(dem_step, 2);
        // Writes the two count bytes and the packed data. The count's high byte can be fixed at 0
        // because the rows here pack to far fewer than 256 bytes.
        auto add_packed = [&b](const Bytes& data) {
            uint8_t p[64];
            const int n = pack_bytes(data.data(), static_cast<int>(data.size()), p);
            b.add({0, static_cast<uint8_t>(n)}).add(Bytes(p, p + n));
        };
        for (int r = 0; r < 2; ++r) {
            if (packed)
                add_packed({0x00, 0x0A, 1, 1, 1});  // cells 10, 11, 12, 13
            else
                b.add({10, 0, 11, 0, 12, 0, 13, 0});
        }
        const uint32_t colour_at = b.size();
        // cells 0x3233 .. 0x3839; packed, two more bytes lie past the row
        // length and land as they are, without the exchange
        const Bytes image = {0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39};
        // Section rows are packed directly as cell bytes, without the delta step that height rows
        // go through.
        for (int r = 0; r < 2; ++r) {
            if (packed) {
                Bytes more = image;
                more.insert(more.end(), {0x01, 0x02});
                add_packed(more);
            } else {
                b.add(image);
            }
        }
        // A reader that went straight on after the colour rows would take these bytes as shades;
        // the section has to be found through its offset.
        b.add({0xEE, 0xEE, 0xEE});  // junk between the sections
        const uint32_t shade_at = b.size();
        const Bytes shades[2] = {{0xD5, 0x00, 0xD5, 0x01, 0x10, 0x20, 0x30, 0x40},
                                 {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};
        for (const Bytes& row : shades) {
            if (packed)
                add_packed(row);
            else
                b.add(row);
        }
        // The offsets are written last, since they depend on how long the rows before each section
        // turned out to be.
        b.number(dem_colour_offset, colour_at).number(dem_shade_offset, shade_at);

        settings.shade_valid_step = 8;
        ASSERT_EQ(load(b.bytes), 1) << message;
        make_mount_resident();
        EXPECT_EQ(at(1, 0), 10);
        EXPECT_EQ(at(1, 3), 13);
        EXPECT_EQ(at(1, 4), 0);
        EXPECT_EQ(at(2, 0), 0);
        make_color_resident();
        EXPECT_EQ(cell(grids.color, 0, 0), 0x3233);
        EXPECT_EQ(cell(grids.color, 1, 3), 0x3839);
        // The two extra bytes 01 02 are stored unexchanged and so read as 0x0201; had they been
        // exchanged like the cells before them, this would be 0x0102.
        EXPECT_EQ(cell(grids.color, 1, 4), packed ? 0x0201 : 0);
        EXPECT_EQ(cell(grids.color, 2, 0), 0);
        make_brite_resident();
        EXPECT_EQ(cell(grids.brite, 0, 0), static_cast<int16_t>(0xD500));
        EXPECT_EQ(cell(grids.brite, 0, 3), 0x3040);
        EXPECT_EQ(cell(grids.brite, 1, 0), 0x0100);
        EXPECT_EQ(cell(grids.brite, 1, 3), 0x0002);
        EXPECT_EQ(settings.colours_from_file, 1);
        EXPECT_EQ(settings.shades_from_file, 1);
        EXPECT_EQ(settings.colour_valid_step, 2);
        EXPECT_EQ(settings.cliff_valid_step, 2);
        // The step of 2 comes from the file and replaces the 8 set before the load.
        EXPECT_EQ(settings.shade_valid_step, 2);
        // both grids reached their swap files
        park_all_grids();
        reload_color();
        EXPECT_EQ(cell(grids.color, 0, 1), 0x3435);
        reload_brite();
        EXPECT_EQ(cell(grids.brite, 0, 1), static_cast<int16_t>(0xD501));
    }
}

// A load reads into storage the previous load filled: whatever a short file
// does not give must still read as zeros in every grid.
TEST_F(DemFile, AShortFileAfterAFullOneLeavesZerosBeyondItsCells) {
    auto add_packed = [](DemBuilder& b, const Bytes& data) {
        uint8_t p[max_packed_row_bytes];
        const int n = pack_bytes(data.data(), static_cast<int>(data.size()), p);
        b.add({static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}).add(Bytes(p, p + n));
    };
    // Fills all cells of the three grids with non-zero values (9, 0x0505 and 0x0606), so any cell
    // the following short load fails to clear stands out.
    DemBuilder full;
    full.number(dem_flags, 1).number(dem_row_length, 258).number(dem_row_count, 258);
    full.rows(258, row_of(9));
    const uint32_t full_colour = full.size();
    for (int r = 0; r < 258; ++r) add_packed(full, Bytes(2 * 258, 0x05));
    const uint32_t full_shade = full.size();
    for (int r = 0; r < 258; ++r) add_packed(full, Bytes(2 * 258, 0x06));
    full.number(dem_colour_offset, full_colour).number(dem_shade_offset, full_shade);

    struct Case {
        const char* name;
        bool packed;
        uint32_t rows;      // the row count field
        int height_cells;   // cells each height row gives
    };
    const Case cases[] = {
        {"raw rows of 4", false, 2, 4},
        {"packed rows of 4, height rows of 2", true, 2, 2},
        {"no rows", true, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load(full.bytes), 1) << message;
        DemBuilder b;
        b.number(dem_compression, c.packed ? 1 : 7).number(dem_flags, 1);
        b.number(dem_row_length, 4).number(dem_row_count, c.rows);
        // The field 0xFFFFFFFF is a negative count and gives no rows, so both section offsets then
        // point at the end of the file and nothing is read there.
        const int rows = c.rows == 2 ? 2 : 0;
        for (int r = 0; r < rows; ++r) {
            // The row length says 4, but this stream holds two cells. Columns 2 and 3 are within
            // the stated length and still have to come out as zeros.
            if (c.packed)
                add_packed(b, {0x00, 0x0A, 1});  // cells 10, 11
            else
                b.add({10, 0, 11, 0, 12, 0, 13, 0});
        }
        const uint32_t colour_at = b.size();
        // One arm returns nothing and the other a builder; the cast to void lets them stand in the
        // same conditional.
        for (int r = 0; r < rows; ++r) c.packed ? add_packed(b, Bytes(8, 0x33)) : (void)b.add(Bytes(8, 0x33));
        const uint32_t shade_at = b.size();
        for (int r = 0; r < rows; ++r) c.packed ? add_packed(b, Bytes(8, 0x44)) : (void)b.add(Bytes(8, 0x44));
        b.number(dem_colour_offset, colour_at).number(dem_shade_offset, shade_at);
        ASSERT_EQ(load(b.bytes), 1) << message;

        const LandscapeGrid* grid_of[3] = {&grids.mount, &grids.color, &grids.brite};
        // Each grid must be brought into memory before it is read, so the functions are paired
        // with the grids in the same order.
        void (*resident[3])() = {make_mount_resident, make_color_resident, make_brite_resident};
        for (int g = 0; g < 3; ++g) {
            resident[g]();
            const int given = g == 0 ? c.height_cells : 4;
            int wrong = 0;
            for (int r = 0; r < grid_side; ++r)
                for (int col = 0; col < grid_side; ++col) {
                    const int16_t v = cell(*grid_of[g], r, col);
                    const bool inside = r < rows && col < given;
                    // Given cells are all non-zero by construction and the rest must be zero.
                    // Counting the misses gives one result per grid instead of up to 66564
                    // failures.
                    wrong += inside ? v == 0 : v != 0;
                }
            EXPECT_EQ(wrong, 0) << "grid " << g;
        }
    }
}

TEST_F(DemFile, RawGridOfTheCommandLine) {
    Bytes full(grid_bytes);
    // Neighbouring bytes always differ, so exchanging the two bytes of a cell would show.
    for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>(i * 31 + i / 516);
    write_file(file("RAW.BIN"), full);
    ASSERT_EQ(load_raw_grid(file("RAW.BIN").c_str()).code, 1);
    EXPECT_EQ(grids.swap.mount_changed, 1);
    for (int i = 0; i < grid_cells; ++i)
        ASSERT_EQ(grids.mount[i], static_cast<int16_t>(full[2 * i] | full[2 * i + 1] << 8)) << i;

    // a short file fills only the start; an odd last byte sets a low byte
    new_mount();
    // A raw load does not clear the grid first, unlike load_dem. The fifth byte replaces the low
    // half of 0x1111, giving 0x1105, and cell 3 keeps its old value.
    for (int i = 0; i < grid_cells; ++i) grids.mount[i] = 0x1111;
    write_file(file("SHORT.BIN"), Bytes{0x01, 0x02, 0x03, 0x04, 0x05});
    ASSERT_EQ(load_raw_grid(file("SHORT.BIN").c_str()).code, 1);
    EXPECT_EQ(grids.mount[0], 0x0201);
    EXPECT_EQ(grids.mount[1], 0x0403);
    EXPECT_EQ(grids.mount[2], 0x1105);
    EXPECT_EQ(grids.mount[3], 0x1111);

    const Result missing = load_raw_grid(file("MISSING.BIN").c_str());
    EXPECT_EQ(missing.code, -2);
    // The missing file is reported by its code alone, with an empty message.
    EXPECT_EQ(missing.message, "");
    EXPECT_TRUE(::file_exists(file("SHORT.BIN").c_str()));
    EXPECT_FALSE(::file_exists(file("MISSING.BIN").c_str()));
}

// ---------------------------------------------------------------------------
// Hostile and broken files: the message, and nothing changed

TEST_F(DemFile, FailedLoadsLeaveEverythingAsItWas) {
    const Bytes good_row = row_of(3);
    const Bytes header = DemBuilder().bytes;
    struct Case { const char* what; Bytes bytes; const char* message; };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "Error reading file!"});
    cases.push_back({"short header", Bytes(header.begin(), header.begin() + 2047),
                     "Error reading file!"});
    {
        DemBuilder b;
        // All 14 letters are right here; the NUL behind them is checked as well.
        b.bytes[14] = 'X';  // the NUL after the magic
        b.rows(258, good_row);
        cases.push_back({"wrong magic", b.bytes, "Not a Zelta DEM file."});
    }
    {
        DemBuilder b;
        b.number(dem_flags, 1).number(dem_row_length, 259);
        cases.push_back({"too long rows", b.rows(258, good_row).bytes, "DEM file too big!"});
    }
    {
        DemBuilder b;
        // The count is refused before any rows are read: the file has none, yet the message is
        // about the size and not about reading.
        b.number(dem_flags, 1).number(dem_row_count, 100000);
        cases.push_back({"too many rows", b.bytes, "DEM file too big!"});
    }
    {
        DemBuilder b;
        b.number(dem_compression, 1).rows(200, good_row);
        cases.push_back({"truncated between rows", b.bytes, "Error reading file!"});
    }
    {
        DemBuilder b;
        // One byte after the last full row is half of a count, so the next row cannot even give
        // its length.
        b.number(dem_compression, 1).rows(200, good_row).add({0x00});
        cases.push_back({"truncated count", b.bytes, "Error reading file!"});
    }
    {
        DemBuilder b;
        b.number(dem_compression, 1).rows(5, good_row).add({0x00, 0x09, 0x01, 0x00});
        cases.push_back({"truncated row data", b.bytes, "Error reading file!"});
    }
    {
        DemBuilder b;
        // All 781 bytes are present, so the file is not short; the count itself is over the 780
        // that the longest row can need.
        b.number(dem_compression, 1).add({0x03, 0x0D});  // 781 > 780
        b.add(Bytes(781, 0x00)).rows(257, good_row);
        cases.push_back({"count above 780", b.bytes, "Error reading file!"});
    }
    {
        DemBuilder b;
        b.number(dem_compression, 1).add({0xFF, 0xFF}).add(Bytes(65535, 0x81)).rows(257, good_row);
        cases.push_back({"huge count", b.bytes, "Error reading file!"});
    }
    {
        // repeats that unpack past the longest delta stream
        DemBuilder b;
        Bytes runs;
        // 7 * 129 = 903 bytes come out of 14 packed ones, more than the 773 of the longest delta
        // stream.
        for (int i = 0; i < 7; ++i) {  // 7 x 129 zeros
            runs.push_back(0x80);
            runs.push_back(0x00);
        }
        b.number(dem_compression, 1).add({0x00, 14}).add(runs).rows(257, good_row);
        cases.push_back({"runs past the row", b.bytes, "Error reading file!"});
    }
    {
        // a stream of 300 small steps: more than 258 cells
        DemBuilder b;
        // The first two bytes make one cell and the other 299 make a cell each, so the stream
        // unpacks without trouble but holds 300 cells for a row of 258.
        Bytes stream(301, 0x01);
        uint8_t p[400];
        const int n = pack_bytes(stream.data(), 301, p);
        b.number(dem_compression, 1).add({static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        b.add(Bytes(p, p + n)).rows(257, good_row);
        cases.push_back({"too many cells", b.bytes, "Error reading file!"});
    }
    {
        DemBuilder b;
        // The packed data 00 05 is one literal byte, half of the first cell.
        b.number(dem_compression, 1).add({0x00, 0x02, 0x00, 0x05}).rows(257, good_row);
        cases.push_back({"row ends inside its first cell", b.bytes, "Error reading file!"});
    }
    {
        DemBuilder b;
        // A raw file needs 516 * 258 bytes of rows; this one is a single byte short.
        b.number(dem_compression, 0).add(Bytes(516 * 257 + 515, 0x01));
        cases.push_back({"short raw rows", b.bytes, "Error reading file!"});
    }
    {
        DemBuilder b;
        b.number(dem_flags, 1).number(dem_compression, 1).number(dem_colour_offset, 0x7FFFFFF0);
        cases.push_back({"colour section past the end", b.rows(258, good_row).bytes, "Error reading file!"});
    }
    {
        DemBuilder b;
        // Read as a signed number the offset is -16, which must be refused and not used as a
        // position.
        b.number(dem_flags, 1).number(dem_compression, 1).number(dem_shade_offset, 0xFFFFFFF0);
        cases.push_back({"negative shade offset", b.rows(258, good_row).bytes, "Error reading file!"});
    }
    {
        DemBuilder b;
        b.number(dem_flags, 1).number(dem_compression, 1);
        b.rows(258, good_row);
        // The rows are complete and valid. The failure comes after they have been read, so heights
        // already taken in must not have reached the grid.
        b.number(dem_colour_offset, b.size());
        b.add({0x02, 0x0A, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00});  // 522 bytes said, 8 there
        cases.push_back({"colour rows short", b.bytes, "Error reading file!"});
    }
    {
        DemBuilder b;
        b.number(dem_flags, 1).number(dem_compression, 1).number(dem_row_count, 1);
        b.add(good_row);
        const uint32_t at_section = b.size();
        b.number(dem_colour_offset, at_section);
        // The five repeats unpack to 645 bytes, while the image of a full row holds 258 * 2 = 516.
        b.add({0x00, 0x0A, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00});  // 5 x 129 bytes
        cases.push_back({"colour row past its image", b.bytes, "Error reading file!"});
    }

    // Made once for all cases: since a failed load changes nothing, the unsaved edit has to
    // survive the whole list.
    make_some_state();
    for (const Case& k : cases) {
        // A fresh snapshot per case ties a difference to the case that caused it.
        const Snapshot before = snapshot();
        EXPECT_EQ(load(k.bytes), -2) << k.what;
        EXPECT_EQ(message, k.message) << k.what;
        SCOPED_TRACE(k.what);
        expect_unchanged(before);
    }

    const Snapshot before = snapshot();
    const Result missing = load_dem(file("NO/SUCH.DEM").c_str());
    EXPECT_EQ(missing.code, -2);
    EXPECT_EQ(missing.message, "Error opening file!");
    expect_unchanged(before);
}

TEST_F(DemFile, SaveFailures) {
    // a directory cannot be created as a file
    const Result r = save_dem(dir.c_str());
    EXPECT_EQ(r.code, -2);
    EXPECT_EQ(r.message, "Error opening file!");
}

// ---------------------------------------------------------------------------
// Dialogs, through the file requester

namespace {
// The requester's name field retyped, then its title button.
void choose_name(const char* name) {
    input_click(106, 108);
    input_key(key_space);
    input_type(name);
    input_key(key_enter);
    input_click(20, 55);
}
void press_requester_abort() { input_click(340, 55); }
void press_second_box_button() { input_click(340, 88); }
}  // namespace

TEST_F(DemFile, SaveDialogAddsTheExtensionAndAsksBeforeOverwriting) {
    // From here the overwrite question needs a click; with answers given at once its "Abort"
    // button could not be chosen.
    answer_on_screen();
    std::snprintf(dem_choice.dir, sizeof dem_choice.dir, "%s", dir.c_str());
    std::snprintf(dem_choice.name, sizeof dem_choice.name, "%s", "OLD.DEM");
    choose_name("LAND");
    ASSERT_EQ(save_landscape_dialog(), 1);
    EXPECT_TRUE(::file_exists(file("LAND.DEM").c_str()));
    EXPECT_STREQ(dem_choice.name, "LAND.DEM");
    EXPECT_STREQ(dem_choice.path, file("LAND.DEM").c_str());
    EXPECT_STREQ(dem_choice.spec, "*.DEM");

    // the file exists now: "Abort" keeps it
    write_file(file("LAND.DEM"), Bytes{1, 2, 3});
    choose_name("LAND");
    // Queued behind the requester's input, so this click is left for the question that follows it.
    press_second_box_button();
    EXPECT_EQ(save_landscape_dialog(), -1);
    EXPECT_EQ(read_file(file("LAND.DEM")), (Bytes{1, 2, 3}));

    // "Delete" (the first answer) overwrites
    answer_at_once();
    // Cleared so that the message checked below must come from this dialog.
    answers.last_message.clear();
    // The name already has its extension, which must not be added a second time: the three-byte
    // LAND.DEM has to grow past the 2048 header bytes.
    choose_name("LAND.DEM");
    ASSERT_EQ(save_landscape_dialog(), 1);
    EXPECT_EQ(answers.last_message, "Delete existing file?");
    EXPECT_GT(read_file(file("LAND.DEM")).size(), 2048u);

    // abandoned requester
    press_requester_abort();
    EXPECT_EQ(save_landscape_dialog(), -1);
}

TEST_F(DemFile, LoadDialog) {
    settings.landscape_number = 5;
    generate_landscape();
    ASSERT_EQ(save_dem(file("L.DEM").c_str()).code, 1);
    new_mount();
    std::snprintf(dem_choice.dir, sizeof dem_choice.dir, "%s", dir.c_str());
    std::snprintf(dem_choice.name, sizeof dem_choice.name, "%s", "L.DEM");
    // Accepts the directory and name already in dem_choice, without retyping.
    input_click(20, 55);
    EXPECT_EQ(load_landscape_dialog(), 1);
    EXPECT_STREQ(dem_choice.spec, "*.DEM");
    EXPECT_STREQ(dem_choice.path, file("L.DEM").c_str());
    EXPECT_STREQ(reinterpret_cast<const char*>(dem_header.bytes + dem_name), "Fractal MOUNTAIN #5");

    // a failed load through the dialog reports like load_dem
    std::snprintf(dem_choice.name, sizeof dem_choice.name, "%s", "NONE.DEM");
    input_click(20, 55);
    EXPECT_EQ(load_landscape_dialog(), -2);
    EXPECT_EQ(answers.last_message, "Error opening file!");
    input_click(340, 55);
    EXPECT_EQ(load_landscape_dialog(), -1);
}
