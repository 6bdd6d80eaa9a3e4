// PCX files: the row coding, the writer and the reader, hostile files, and
// the exchange with ImageMagick in both directions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/panel.h"
#include "app/program.h"
#include "core/paths.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "support/harness.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each pixel takes at most two bytes, a count and a value, so twice the row length holds the worst
// case. The two bytes more give an empty row a real buffer too. The encoder's return value is the
// coded length, and the result is cut to it.
Bytes encode(const Bytes& row) {
    Bytes out(2 * row.size() + 2);
    out.resize(static_cast<size_t>(pcx_encode_row(row.data(), static_cast<int>(row.size()), out.data())));
    return out;
}

// Copies the bytes into the source's own buffer, so they must fit there; the longest input in
// these tests is 4,096 bytes. Setting the length tells the decoder where the data ends.
PcxSource memory_source(const Bytes& bytes) {
    PcxSource s;
    std::memcpy(s.buffer, bytes.data(), bytes.size());
    s.length = static_cast<int>(bytes.size());
    return s;
}

// A PCX file made byte by byte, independent of the program's writer: every
// pixel literal (values of 192 and more with a count of 1).
struct PcxFile {
    // The corners are inclusive, so the width is x_max - x_min + 1. bytes_per_line stands apart
    // from them, which lets a test make the two disagree.
    int x_min = 0, y_min = 0, x_max = 0, y_max = 0, bytes_per_line = 0;
    uint8_t manufacturer = 10, version = 5, encoding = 1, bits = 8, planes = 1;
    // Called with x up to bytes_per_line - 1, so padding past the picture's width gets its values
    // here too; y counts from the first stored row.
    std::function<uint8_t(int, int)> pixel = [](int x, int y) { return static_cast<uint8_t>(x + y); };
    bool palette_block = true;
    // The argument runs over the 768 colour components, not the 256 colours. The mask clears the
    // two low bits, which a 6-bit palette cannot hold.
    std::function<uint8_t(int)> palette = [](int i) { return static_cast<uint8_t>((i * 3) & 0xFC); };

    Bytes header() const {
        Bytes h(128, 0);
        // Header words are stored low byte first: 320 goes in as 64, 1.
        auto put = [&](int at, int v) {
            h[static_cast<size_t>(at)] = static_cast<uint8_t>(v);
            h[static_cast<size_t>(at + 1)] = static_cast<uint8_t>(v >> 8);
        };
        h[0] = manufacturer, h[1] = version, h[2] = encoding, h[3] = bits, h[65] = planes;
        put(4, x_min), put(6, y_min), put(8, x_max), put(10, y_max), put(66, bytes_per_line);
        return h;
    }
    Bytes bytes() const {
        Bytes b = header();
        // Rows come from the corners but the bytes in a row from bytes_per_line. A bytes_per_line
        // of 0 gives a file with no pixel data at all.
        for (int y = 0; y <= y_max - y_min; ++y)
            for (int x = 0; x < bytes_per_line; ++x) {
                const uint8_t v = pixel(x, y);
                // A bare 200 would be taken for a count of 8 (200 - 192), so it goes out as 193,
                // 200.
                if (v >= 192) b.push_back(193);
                b.push_back(v);
            }
        // The block is a marker byte of 12 and 256 colours of three bytes, 769 bytes in all, and
        // it has to be the last thing in the file.
        if (palette_block) {
            b.push_back(12);
            for (int i = 0; i < 768; ++i) b.push_back(palette(i));
        }
        return b;
    }
};

// A picture with its top left corner at 0, 0 and lines without padding: sized(10, 4) has corners
// 0, 0 and 9, 3 and 10 bytes a line.
PcxFile sized(int w, int h) {
    PcxFile f;
    f.x_max = w - 1;
    f.y_max = h - 1;
    f.bytes_per_line = w;
    return f;
}

// The colour index on the display now. The stride is the width of the mode the host is in, so an x
// at or past that width would read from the next row.
uint8_t shown(int x, int y) { return host_video().linear[y * host_video().width + x]; }

// Depends on the position alone, so a test can work out any pixel again without a stored copy: (5,
// 1) gives 15 ^ 5 ^ 0 = 10.
uint8_t pattern(int x, int y) { return static_cast<uint8_t>((x * 3) ^ (y * 5) ^ (x / 17)); }

// Every third row has columns 10 to 159 overwritten with its own row number, a stretch of 150 that
// the row coding must split into runs of 63, 63 and 24. The picture must therefore be at least 160
// pixels wide.
void paint_pattern() {
    Bytes row(static_cast<size_t>(picture.width));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) row[static_cast<size_t>(x)] = pattern(x, y);
        // long runs too
        if (y % 3 == 0) std::memset(row.data() + 10, y & 0xFF, 150);
        picture_write_row(0, picture.width, y, row.data());
    }
}

// Components are masked to 0..63, the range of the display's palette. Set this after the mode,
// since setting a mode brings back that mode's palette.
void set_test_palette() {
    uint8_t p[768];
    for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>((i * 7 + i / 3) & 63);
    picture_set_palette(p, 0, 256);
}

// The P6 pixels of a PPM file.
bool read_ppm(const std::string& path, int& w, int& h, Bytes& rgb) {
    const Bytes b = read_file(path);
    std::string head;
    size_t at = 0;
    int fields = 0;
    // Indexes 1 to 3 receive width, height and maximum. Field 0 is the P6 mark, which is compared
    // and not stored.
    int values[4] = {};
    while (at < b.size() && fields < 4) {
        while (at < b.size() && std::isspace(b[at])) ++at;
        // A comment runs to the end of its line and does not count as a field; the outer loop then
        // starts again at the white space.
        if (at < b.size() && b[at] == '#') {
            while (at < b.size() && b[at] != '\n') ++at;
            continue;
        }
        std::string token;
        while (at < b.size() && !std::isspace(b[at])) token += static_cast<char>(b[at++]);
        if (fields == 0 && token != "P6") return false;
        if (fields > 0) values[fields] = std::atoi(token.c_str());
        ++fields;
    }
    // Skipping more than one would be wrong, as the first pixel byte may itself have the value of
    // a space or a newline.
    ++at;  // the one white space after the maximum
    w = values[1];
    h = values[2];
    // The length is checked before the copy, so a short file gives false and not a read past its
    // end. An empty file also fails here, with the maximum still 0. Bytes after the pixels are
    // allowed.
    if (values[3] != 255 || b.size() < at + static_cast<size_t>(w) * h * 3) return false;
    rgb.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + w * h * 3);
    return true;
}

// Both tools the tests call must run. The second check looks at the version text, because a
// program called convert need not be ImageMagick's; the pipe's status is that of grep.
bool imagemagick_present() {
    return std::system("identify -version >/dev/null 2>&1") == 0 &&
           std::system("convert -version 2>/dev/null | grep -q ImageMagick") == 0;
}

// Gives what the command prints, joined from pieces of up to 255 characters. A command that cannot
// be started gives an empty string, and the exit status is dropped.
std::string run_output(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rows

TEST(PcxRow, RunCases) {
    struct Case { Bytes row, want; };
    // A count byte is 192 plus the run length, so 63 is the longest run and codes as 255. Of 64
    // equal pixels one is left over: a 7 stands alone, while a 200 needs a count of 1 before it.
    // 191 is the last value that may stand bare.
    const Case cases[] = {
        {Bytes(63, 7), {255, 7}},
        {Bytes(64, 7), {255, 7, 7}},
        {Bytes(64, 200), {255, 200, 193, 200}},
        {Bytes(126, 9), {255, 9, 255, 9}},
        {{200}, {193, 200}},
        {{191}, {191}},
        {{192}, {193, 192}},
        {{1, 1, 2, 200, 200, 200, 5}, {194, 1, 2, 195, 200, 5}},
        {{0, 1, 0, 1}, {0, 1, 0, 1}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.row), c.want) << c.row.size();
}

// Runs found a byte at a time: what the word-at-a-time search must give.
Bytes encode_plainly(const Bytes& row) {
    Bytes out;
    for (size_t i = 0; i < row.size();) {
        // Runs stop at 63, the most that six count bits hold: 130 equal pixels become runs of 63,
        // 63 and 4.
        size_t run = 1;
        while (run < 63 && i + run < row.size() && row[i + run] == row[i]) ++run;
        // A lone value below 192 is the one case without a count byte. A pair is coded as a run
        // too: 1, 1 becomes 194, 1.
        if (run > 1 || row[i] >= 192) out.push_back(static_cast<uint8_t>(192 + run));
        out.push_back(row[i]);
        i += run;
    }
    return out;
}

// The lead of 0 to 8 bytes moves the start of the run through every place in an 8-byte word and
// one past it. Lengths up to 130 cross the 63 limit twice.
TEST(PcxRow, RunsOfEveryLengthAtEveryOffset) {
    for (int lead = 0; lead < 9; ++lead)
        for (int run = 1; run <= 130; ++run)
            for (int tail : {0, 1, 7, 8, 9}) {
                Bytes row(static_cast<size_t>(lead), 3);
                for (int k = 0; k < lead; ++k) row[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
                row.insert(row.end(), static_cast<size_t>(run), 200);
                // The tail starts with 17, so it ends the run of 200s at once. Its own 200s then
                // stand alone and need a count of 1.
                for (int k = 0; k < tail; ++k) row.push_back(static_cast<uint8_t>(k % 2 ? 200 : 17));
                ASSERT_EQ(encode(row), encode_plainly(row)) << lead << " " << run << " " << tail;
            }
}

TEST(PcxRow, RandomRowsOfEveryWidthAsPlainly) {
    // runs across the 64-pixel words the run ends are found in, and rows
    // that end inside a word, at its edge and one past it
    uint32_t seed = 12345;
    // The seed is fixed, so a failing row comes out the same on the next run. The upper 16 bits of
    // the state are used.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    // Every width up to 200 is tried, then steps of 37 up to 1,014.
    for (int width = 1; width <= 1024; width += width < 200 ? 1 : 37) {
        for (const uint32_t kinds : {2u, 5u, 256u}) {
            Bytes row(static_cast<size_t>(width));
            // Two kinds give 0 and 200 and so many runs. Five kinds give 0, 61, 122, 183 and 244.
            // With 256 kinds any byte can occur and runs are rare.
            for (uint8_t& v : row) v = static_cast<uint8_t>(next() % kinds * (kinds == 2 ? 200 : 61));
            ASSERT_EQ(encode(row), encode_plainly(row)) << width << " " << kinds;
        }
    }
}

TEST(PcxRow, DecodingUndoesEncoding) {
    std::vector<Bytes> rows;
    rows.push_back(Bytes(1024, 255));
    Bytes mixed;
    // In every seven pixels, three are 200 in a row and four vary, so runs and single pixels
    // alternate and some of the single ones are 192 or more.
    for (int i = 0; i < 1000; ++i) mixed.push_back(static_cast<uint8_t>(i % 7 < 3 ? 200 : (i * 31) & 0xFF));
    rows.push_back(mixed);
    Bytes ramp;
    for (int i = 0; i < 320; ++i) ramp.push_back(static_cast<uint8_t>(i / 5));
    rows.push_back(ramp);
    for (const Bytes& row : rows) {
        PcxSource s = memory_source(encode(row));
        Bytes back(1024, 0xEE);
        ASSERT_TRUE(pcx_decode_row(s, static_cast<int>(row.size()), back.data(), 1024));
        EXPECT_TRUE(std::equal(row.begin(), row.end(), back.begin()));
        // The decoder must stop exactly after the last coded byte: neither reading on once the row
        // is full nor leaving a byte behind.
        EXPECT_EQ(s.position, s.length);
    }
}

TEST(PcxRow, RunPastTheRowEndGoesOnInTheNextRow) {
    // 0xC5 is a run of five and 0xC3 a run of three. The nine pixels 7 7 7 7 7 1 9 9 9 fill three
    // rows of three, and the source keeps the rest of a run between calls.
    PcxSource s = memory_source({0xC5, 7, 1, 0xC3, 9});
    uint8_t row[4] = {};
    ASSERT_TRUE(pcx_decode_row(s, 3, row, 4));
    EXPECT_EQ(Bytes(row, row + 3), (Bytes{7, 7, 7}));
    ASSERT_TRUE(pcx_decode_row(s, 3, row, 4));
    EXPECT_EQ(Bytes(row, row + 3), (Bytes{7, 7, 1}));
    ASSERT_TRUE(pcx_decode_row(s, 3, row, 4));
    EXPECT_EQ(Bytes(row, row + 3), (Bytes{9, 9, 9}));
    // Nothing is left, neither a started run nor a byte, so a fourth row fails.
    EXPECT_FALSE(pcx_decode_row(s, 3, row, 4));
}

TEST(PcxRow, BytesRunningOutLeaveZeros) {
    PcxSource s = memory_source({1, 2});
    uint8_t row[6];
    // The filler shows that the zeros expected below are written by the decoder and were not there
    // before.
    std::memset(row, 0xEE, sizeof row);
    EXPECT_FALSE(pcx_decode_row(s, 6, row, 6));
    EXPECT_EQ(Bytes(row, row + 6), (Bytes{1, 2, 0, 0, 0, 0}));
    PcxSource cut = memory_source({4, 0xC8});  // a count without its value
    EXPECT_FALSE(pcx_decode_row(cut, 6, row, 6));
    // The row still held 1, 2 from the first decode; the 0 in second place shows that old pixels
    // are cleared as well.
    EXPECT_EQ(Bytes(row, row + 6), (Bytes{4, 0, 0, 0, 0, 0}));
}

TEST(PcxRow, RowsLongerThanTheBufferKeepOnlyItsPixels) {
    Bytes encoded;
    for (int i = 0; i < 40; ++i) encoded.insert(encoded.end(), {0xFF, static_cast<uint8_t>(i)});  // 2,520 pixels
    PcxSource s = memory_source(encoded);
    Bytes row(1024 + 16, 0xEE);
    // The line is 2,520 pixels long but the buffer takes 1,024. The last one kept is in run 16, as
    // 1023 / 63 is 16.
    ASSERT_TRUE(pcx_decode_row(s, 2520, row.data(), 1024));
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[63], 1);
    EXPECT_EQ(row[1023], 16);
    // The 16 bytes after the buffer are a guard zone: the filler must survive there.
    for (int i = 1024; i < 1040; ++i) EXPECT_EQ(row[static_cast<size_t>(i)], 0xEE) << i;
}

// ---------------------------------------------------------------------------
// Files

class Pcx : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        host_clear_input();
    }
    // The panel's reading, which waits for a key after showing the picture.
    int read(const std::string& p) {
        // The key has to be queued before the call, because show_pcx waits for it inside and
        // nobody is there to press one. Clearing before and after keeps stray input out of this
        // call and the next.
        host_clear_input();
        input_key(key_esc);
        // The codes met in these tests are 1 for success, -2 for a missing, short or unwritable
        // file, -3 for an unsupported header and -5 for a picture that is too wide.
        const int r = show_pcx(p.c_str()).code;
        host_clear_input();
        return r;
    }
    // The mode must be set before the palette and the pixels, since setting it clears both. A
    // failed ASSERT in here leaves this helper but not the test that called it.
    void draw_in(int driver) {
        ASSERT_EQ(select_driver(driver), 1);
        ASSERT_EQ(set_picture_mode(), 1);
        set_test_palette();
        paint_pattern();
    }
};

TEST_F(Pcx, WrittenFileHasTheHeaderRowsAndPaletteBlock) {
    draw_in(0);
    const std::string p = path("PIC.PCX");
    ASSERT_EQ(write_pcx(p.c_str()).code, 1);
    const Bytes b = read_file(p);
    ASSERT_GT(b.size(), 128u + 769u);
    const Bytes head(b.begin(), b.begin() + 16);
    // The words are low byte first: 63, 1 is x_max 319 and 199, 0 is y_max 199. The last two words
    // are the size again, 320 and 200.
    EXPECT_EQ(head, (Bytes{10, 5, 1, 8, 0, 0, 0, 0, 63, 1, 199, 0, 64, 1, 200, 0}));
    EXPECT_EQ(b[16], 0);
    EXPECT_EQ(b[18], 0);
    // Bytes 16 to 63 are the header's own 16-colour palette, which is no use for 256 colours: the
    // first entry is black and the others are full white.
    for (int i = 19; i < 64; ++i) EXPECT_EQ(b[static_cast<size_t>(i)], 255) << i;
    EXPECT_EQ(b[64], 0);
    EXPECT_EQ(b[65], 1);
    EXPECT_EQ(b[66] | (b[67] << 8), 320);
    for (int i = 68; i < 128; ++i) EXPECT_EQ(b[static_cast<size_t>(i)], 0) << i;
    const size_t block = b.size() - 769;
    EXPECT_EQ(b[block], 12);
    uint8_t palette[768];
    picture_get_palette(palette, 0, 256);
    // The display's components have 6 bits and the file's have 8, so 63 is stored as 252.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(b[block + 1 + static_cast<size_t>(i)], palette[i] * 4) << i;
    // each row coded on its own: the first row ends where its run ends
    uint8_t row[1024];
    // 4,096 bytes are more than the first row can need, which is 640 at worst. The decoder then
    // stops because the row is full, not because the data ends.
    PcxSource s = memory_source(Bytes(b.begin() + 128, b.begin() + 128 + 4096));
    ASSERT_TRUE(pcx_decode_row(s, 320, row, 1024));
    // A remainder here would mean that the writer had let a run go on into the second row.
    EXPECT_EQ(s.run_left, 0);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(row[x], shown(x, 0)) << x;
}

TEST_F(Pcx, WrittenPictureReadsBackWithItsPixelsAndPalette) {
    // 320 x 200, 640 x 480 and 1,024 x 768; the last is as wide as a row buffer.
    for (int driver : {0, 2, 4}) {
        draw_in(driver);
        const std::string p = path("ROUND.PCX");
        ASSERT_EQ(write_pcx(p.c_str()).code, 1);
        uint8_t palette[768];
        picture_get_palette(palette, 0, 256);
        const int w = picture.width, h = picture.height;
        // Copied before the mode is set again, because that empties the screen. The comparison
        // below can then succeed only with pixels that came from the file.
        Bytes before(host_video().linear, host_video().linear + w * h);
        set_picture_mode();  // clears picture and palette
        ASSERT_EQ(read(p), 1) << driver;
        EXPECT_EQ(host_video().mode, picture.mode);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), host_video().linear)) << driver;
        EXPECT_EQ(std::memcmp(host_video().dac, palette, 768), 0) << driver;
        // and it is kept for "View"
        EXPECT_EQ(file_size(temp_paths.picture), 768 + w * h);
    }
}

TEST_F(Pcx, WritingMakesTheDirectoriesAndFailureLeavesNoFile) {
    draw_in(0);
    const std::string deep = path("a/b/c/PIC.PCX");
    EXPECT_EQ(write_pcx(deep.c_str()).code, 1);
    EXPECT_TRUE(file_exists(deep));
    write_file(path("plain"), {1});
    const std::string blocked = path("plain/PIC.PCX");  // a file where a directory should be
    EXPECT_EQ(write_pcx(blocked.c_str()).code, -2);
    EXPECT_FALSE(file_exists(blocked));
}

TEST_F(Pcx, FileWithoutPaletteBlockKeepsThePaletteOfTheMode) {
    draw_in(0);
    const std::string p = path("NOPAL.PCX");
    ASSERT_EQ(write_pcx(p.c_str()).code, 1);
    Bytes b = read_file(p);
    // The marker is 769 bytes from the end. With 11 in place of 12 the reader must not take the
    // 768 bytes after it for a palette.
    b[b.size() - 769] = 11;
    write_file(p, b);
    set_picture_mode();
    uint8_t mode_palette[768];
    picture_get_palette(mode_palette, 0, 256);
    // Another palette is put in force before reading, so a reader that merely left the current
    // palette alone would fail the comparison below.
    set_test_palette();
    ASSERT_EQ(read(p), 1);
    EXPECT_EQ(std::memcmp(host_video().dac, mode_palette, 768), 0);
    EXPECT_EQ(shown(5, 1), pattern(5, 1));
    // likewise a file too short to hold one after its header
    PcxFile tiny = sized(3, 2);
    tiny.palette_block = false;
    write_file(p, tiny.bytes());
    ASSERT_EQ(read(p), 1);
    EXPECT_EQ(std::memcmp(host_video().dac, mode_palette, 768), 0);
    EXPECT_EQ(shown(2, 1), 3);
}

TEST_F(Pcx, UnsupportedHeadersAreRefusedBeforeTheDisplayChanges) {
    struct Case { const char* what; std::function<void(PcxFile&)> change; int want; };
    const Case cases[] = {
        {"version 3", [](PcxFile& f) { f.version = 3; }, -3},
        {"4 bits", [](PcxFile& f) { f.bits = 4; }, -3},
        {"3 planes", [](PcxFile& f) { f.planes = 3; }, -3},
        {"raw", [](PcxFile& f) { f.encoding = 0; }, -3},
        {"corners crossed", [](PcxFile& f) { f.x_min = 20; }, -3},
        {"wider than 1,024", [](PcxFile& f) { f.x_max = 1024; f.bytes_per_line = 1026; }, -5},
        {"much wider", [](PcxFile& f) { f.x_max = 65535; f.bytes_per_line = 4; }, -5},
    };
    for (const Case& c : cases) {
        PcxFile f = sized(10, 4);
        c.change(f);
        write_file(path("BAD.PCX"), f.bytes());
        // The text mode serves as a mark: a refused file must leave it, which shows that the
        // header is judged before any mode is set. The width of 65,536 must give -5; corners read
        // as signed words would make x_max -1 and look crossed.
        host_video().mode = text_mode;
        EXPECT_EQ(read(path("BAD.PCX")), c.want) << c.what;
        EXPECT_EQ(host_video().mode, text_mode) << c.what;
    }
    EXPECT_EQ(read(path("MISSING.PCX")), -2);
    // 100 bytes are less than the 128 of the header, which gives the same code as a missing file.
    write_file(path("SHORT.PCX"), Bytes(100, 5));
    EXPECT_EQ(read(path("SHORT.PCX")), -2);
    EXPECT_EQ(host_video().mode, text_mode);
    // the manufacturer byte is not looked at
    PcxFile any = sized(10, 4);
    any.manufacturer = 0;
    write_file(path("ANY.PCX"), any.bytes());
    EXPECT_EQ(read(path("ANY.PCX")), 1);
}

TEST_F(Pcx, TruncatedFileShowsWhatItHolds) {
    PcxFile f = sized(20, 10);
    f.palette_block = false;
    Bytes b = f.bytes();
    // Seven bytes are seven pixels here because the values stay below 192 (at most 19 + 9 = 28)
    // and need no count bytes.
    b.resize(128 + 20 * 4 + 7);  // four rows and seven pixels
    write_file(path("CUT.PCX"), b);
    ASSERT_EQ(select_driver(0), 1);
    // The code reports the read error although the mode was set and the rows that could be read
    // are on the screen.
    EXPECT_EQ(read(path("CUT.PCX")), -2);
    EXPECT_EQ(host_video().mode, 0x13);
    EXPECT_EQ(shown(19, 3), f.pixel(19, 3));
    EXPECT_EQ(shown(6, 4), f.pixel(6, 4));
    EXPECT_EQ(shown(7, 4), 0);
    EXPECT_EQ(shown(5, 9), 0);
    EXPECT_TRUE(file_exists(temp_paths.picture)) << "kept for View like any shown picture";
    // header only
    b.resize(128);
    write_file(path("CUT.PCX"), b);
    EXPECT_EQ(read(path("CUT.PCX")), -2);
}

TEST_F(Pcx, RunsAcrossRowsAreCarriedOver) {
    // a 4 x 3 picture of 9s coded as one run of 12
    Bytes b = sized(4, 3).header();
    // 0xCC is 192 + 12, one run for all three rows. The x of 4 checked below is the first column
    // outside the picture.
    b.insert(b.end(), {0xCC, 9});
    write_file(path("RUN.PCX"), b);
    ASSERT_EQ(select_driver(0), 1);
    EXPECT_EQ(read(path("RUN.PCX")), 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(shown(x, y), x < 4 ? 9 : 0) << x << "," << y;
    // a run far past the picture's end does no harm either
    b = sized(2, 2).header();
    // 300 runs of 63 make 18,900 pixels for a picture of four.
    for (int i = 0; i < 300; ++i) b.insert(b.end(), {0xFF, 4});
    write_file(path("RUN.PCX"), b);
    EXPECT_EQ(read(path("RUN.PCX")), 1);
    EXPECT_EQ(shown(1, 1), 4);
    EXPECT_EQ(shown(2, 1), 0);
}

TEST_F(Pcx, LineLengthOtherThanTheWidth) {
    ASSERT_EQ(select_driver(0), 1);
    // padded lines: only the width is shown
    PcxFile padded = sized(5, 3);
    padded.bytes_per_line = 6;
    // The sixth byte of a line is padding with the value 99, which must not turn up on the screen.
    // Pixel (4, 2) is 20 + 4 + 1 = 25.
    padded.pixel = [](int x, int y) { return static_cast<uint8_t>(x == 5 ? 99 : 10 * y + x + 1); };
    write_file(path("LINE.PCX"), padded.bytes());
    EXPECT_EQ(read(path("LINE.PCX")), 1);
    EXPECT_EQ(shown(4, 2), 25);
    EXPECT_EQ(shown(5, 2), 0);
    EXPECT_EQ(shown(0, 1), 11);
    // lines shorter than the width: the rest of the row stays empty
    PcxFile narrow = sized(8, 2);
    // Three bytes a line for a width of eight: columns 3 to 7 have no data and must be 0, and the
    // second row must start at the fourth byte.
    narrow.bytes_per_line = 3;
    write_file(path("LINE.PCX"), narrow.bytes());
    EXPECT_EQ(read(path("LINE.PCX")), 1);
    EXPECT_EQ(shown(2, 1), 3);
    EXPECT_EQ(shown(3, 1), 0);
    // lines longer than the row buffer
    PcxFile wide = sized(10, 2);
    wide.bytes_per_line = 3000;
    write_file(path("LINE.PCX"), wide.bytes());
    EXPECT_EQ(read(path("LINE.PCX")), 1);
    // Row 1 comes out right only if the whole 3,000 bytes of row 0 were used up, including those
    // that do not fit the buffer.
    EXPECT_EQ(shown(9, 1), 10);
    EXPECT_EQ(shown(10, 1), 0);
    // no pixels at all
    PcxFile none = sized(10, 2);
    none.bytes_per_line = 0;
    write_file(path("LINE.PCX"), none.bytes());
    EXPECT_EQ(read(path("LINE.PCX")), 1);
    EXPECT_EQ(shown(0, 0), 0);
}

TEST_F(Pcx, TallerThanAnyModeShowsTheTopInTheCurrentOne) {
    ASSERT_EQ(select_driver(2), 1);
    PcxFile tall = sized(100, 1000);
    // x stays below 100 and the mask keeps y below 128, so no value reaches 192 and no count bytes
    // are needed.
    tall.pixel = [](int x, int y) { return static_cast<uint8_t>((y & 0x7F) ^ x); };
    write_file(path("TALL.PCX"), tall.bytes());
    // Would answer a question if one came; the empty last_message below shows that none did.
    answer_at_once();
    EXPECT_EQ(read(path("TALL.PCX")), 1);
    EXPECT_TRUE(answers.last_message.empty()) << "no question asked";
    EXPECT_EQ(picture.index, 2);
    EXPECT_EQ(host_video().mode, 0x101);
    EXPECT_EQ(shown(99, 479), tall.pixel(99, 479));
    EXPECT_EQ(shown(100, 479), 0);
}

TEST_F(Pcx, ModeChangesToTheImageSizeWhenTheUserAgrees) {
    ASSERT_EQ(select_driver(2), 1);
    PcxFile small = sized(320, 200);
    write_file(path("VGA.PCX"), small.bytes());
    answer_at_once();  // "Yes"
    EXPECT_EQ(read(path("VGA.PCX")), 1);
    EXPECT_EQ(answers.last_message, "Change graphics mode to image size?");
    EXPECT_EQ(host_video().mode, 0x13) << "shown in VGA 320 x 200";
    EXPECT_EQ(shown(319, 199), small.pixel(319, 199));
    // The change of mode holds for the showing alone. The display still has mode 0x13 while the
    // chosen driver is 2 again.
    EXPECT_EQ(picture.index, 2) << "the previous driver again afterwards";
    EXPECT_FALSE(file_exists(temp_paths.picture)) << "a 320 x 200 picture is no use to the 640 x 480 driver";
    // the current driver already fits: nothing asked
    ASSERT_EQ(select_driver(0), 1);
    // Emptied so that the question from the first reading is not taken for a new one.
    answers.last_message.clear();
    EXPECT_EQ(read(path("VGA.PCX")), 1);
    EXPECT_TRUE(answers.last_message.empty());
    EXPECT_TRUE(file_exists(temp_paths.picture));
}

TEST_F(Pcx, AnsweringNoShowsThePictureInTheTopLeftCorner) {
    start();
    ASSERT_EQ(select_driver(2), 1);
    PcxFile small = sized(320, 200);
    write_file(path("VGA.PCX"), small.bytes());
    host_clear_input();
    // The clicks are used in the order they are queued, first by the question and then by the wait
    // after the picture. show_pcx is called directly because read() would clear them.
    input_click(356, 88);      // "No" of the question
    input_click(100, 100);     // any button after the picture
    EXPECT_EQ(show_pcx(path("VGA.PCX").c_str()).code, 1);
    EXPECT_EQ(host_video().mode, 0x101);
    EXPECT_EQ(picture.index, 2);
    EXPECT_EQ(shown(319, 199), small.pixel(319, 199));
    EXPECT_EQ(shown(320, 199), 0);
    EXPECT_EQ(shown(0, 200), 0);
}

TEST_F(Pcx, UnavailableModeFallsBackToThePreviousDriver) {
    // Bit 4 stands for driver 4. The change takes effect through host_init, so the driver is
    // selected after it.
    config.vesa_modes_missing = 1u << 4;  // no 1024 x 768
    host_init(config);
    ASSERT_EQ(select_driver(0), 1);
    PcxFile big = sized(1000, 700);
    write_file(path("BIG.PCX"), big.bytes());
    answer_at_once();
    EXPECT_EQ(read(path("BIG.PCX")), 1);
    EXPECT_EQ(answers.last_message, "VESA mode not available!");
    EXPECT_EQ(picture.index, 0);
    EXPECT_EQ(host_video().mode, 0x13);
    // The picture is cut to 320 x 200 from its top left corner. The last visible pixel is 319 +
    // 199 = 518, which is 6 as a byte.
    EXPECT_EQ(shown(319, 199), big.pixel(319, 199));
}

// ---------------------------------------------------------------------------
// ImageMagick

TEST_F(Pcx, ImageMagickReadsOurFiles) {
    if (!imagemagick_present()) GTEST_SKIP() << "ImageMagick is not installed";
    draw_in(1);
    const std::string p = path("OURS.PCX"), ppm = path("ours.ppm");
    ASSERT_EQ(write_pcx(p.c_str()).code, 1);
    EXPECT_EQ(run_output("identify -format '%m %w %h %z' '" + p + "' 2>&1"), "PCX 640 400 8");
    ASSERT_EQ(std::system(("convert '" + p + "' '" + ppm + "' 2>/dev/null").c_str()), 0);
    int w = 0, h = 0;
    Bytes rgb;
    ASSERT_TRUE(read_ppm(ppm, w, h, rgb));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 400);
    const HostVideo& v = host_video();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* dac = v.dac[shown(x, y)];
            const uint8_t* px = &rgb[static_cast<size_t>((y * w + x) * 3)];
            // The writer stored each component times 4, so ImageMagick must give back just that.
            // Differences are counted and reported once, not for each of 256,000 pixels.
            for (int c = 0; c < 3; ++c) wrong += px[c] != dac[c] * 4;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Pcx, ImageMagickFilesLoad) {
    if (!imagemagick_present()) GTEST_SKIP() << "ImageMagick is not installed";
    const std::string p = path("THEIRS.PCX"), ppm = path("theirs.ppm");
    // a palette picture of 37 colours, 37 bytes a line (odd: no padding)
    ASSERT_EQ(std::system(("convert -size 37x5 -define gradient:direction=east gradient:red-blue "
                           "-type Palette -depth 8 '" + p + "' 2>/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("convert '" + p + "' '" + ppm + "' 2>/dev/null").c_str()), 0);
    int w = 0, h = 0;
    Bytes rgb;
    ASSERT_TRUE(read_ppm(ppm, w, h, rgb));
    ASSERT_EQ(w, 37);
    ASSERT_EQ(h, 5);
    ASSERT_EQ(select_driver(0), 1);
    ASSERT_EQ(read(p), 1);
    const HostVideo& v = host_video();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* dac = v.dac[shown(x, y)];
            const uint8_t* px = &rgb[static_cast<size_t>((y * w + x) * 3)];
            // ImageMagick's own PPM of the same file is the reference. Its 8-bit components lose
            // their two low bits on the way to the 6-bit palette.
            for (int c = 0; c < 3; ++c) wrong += (px[c] >> 2) != dac[c];
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(shown(37, 0), 0);
    EXPECT_NE(v.dac[shown(0, 0)][0], v.dac[shown(36, 0)][0]) << "red to blue";
    // its grey pictures come as three 8-bit planes, which are not ours to show
    ASSERT_EQ(std::system(("convert -size 37x5 gradient: -type Palette -depth 8 '" + p + "' 2>/dev/null").c_str()), 0);
    EXPECT_EQ(read(p), -3);
}

// ---------------------------------------------------------------------------
// The dialogs, through the file requester

namespace {
// The requester's name field retyped, then its title button.
void choose_name(const char* name) {
    // This only queues input, which the requester takes up once it opens, so call it before the
    // dialog function. The clicks are at fixed screen positions and depend on the requester's
    // layout.
    input_click(106, 108);
    input_key(key_space);
    input_type(name);
    input_key(key_enter);
    input_click(20, 55);
}
}  // namespace

class PcxDialog : public Pcx {
protected:
    void SetUp() override {
        Pcx::SetUp();
        start();
        draw_in(0);
        // The picture is saved to the temporary file before the panel is drawn over it; the save
        // dialog writes from that kept copy, not from the screen.
        ASSERT_EQ(save_picture_file(temp_paths.picture), 1);
        draw_panel();
        host_clear_input();
        // Both requesters start in the test's own directory, so the bare names typed by
        // choose_name lead to the files that path() names.
        std::snprintf(pcx_files.save.dir, sizeof pcx_files.save.dir, "%s/", dir.c_str());
        std::snprintf(pcx_files.load.dir, sizeof pcx_files.load.dir, "%s/", dir.c_str());
    }
};

TEST_F(PcxDialog, SaveWritesTheKeptPictureWithItsExtension) {
    // An earlier name is in the field, so the test also shows that the typed one replaces it and
    // does not join it.
    std::snprintf(pcx_files.save.name, sizeof pcx_files.save.name, "OLD");
    choose_name("OUT");
    EXPECT_EQ(save_pcx_dialog(), 1);
    EXPECT_STREQ(pcx_files.save.name, "OUT.PCX");
    EXPECT_EQ(host_video().mode, panel_mode) << "the panel again";
    // the file holds the kept picture
    ASSERT_TRUE(file_exists(path("OUT.PCX")));
    select_driver(0);
    ASSERT_EQ(read(path("OUT.PCX")), 1);
    for (int y : {0, 99, 199})
        for (int x : {0, 160, 319}) {
            // Works out paint_pattern again: column 160 is the first after the repeated stretch
            // (10 + 150), and rows 0 and 99 are among those that have one.
            const uint8_t want = y % 3 == 0 && x >= 10 && x < 160 ? static_cast<uint8_t>(y) : pattern(x, y);
            EXPECT_EQ(shown(x, y), want) << x << "," << y;
        }
}

TEST_F(PcxDialog, ExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    write_file(path("OUT.PCX"), {1, 2, 3});
    choose_name("OUT.PCX");
    input_click(340, 88);  // "Abort"
    EXPECT_EQ(save_pcx_dialog(), -1);
    EXPECT_EQ(file_size(path("OUT.PCX")), 3);
    choose_name("OUT.PCX");
    input_click(30, 88);  // "Delete"
    EXPECT_EQ(save_pcx_dialog(), 1);
    EXPECT_GT(file_size(path("OUT.PCX")), 128 + 769);
}

TEST_F(PcxDialog, SavingWithoutAPictureWritesTheEmptyScreen) {
    select_driver(0);  // forgets the kept picture
    choose_name("EMPTY");
    EXPECT_EQ(save_pcx_dialog(), 1);
    EXPECT_TRUE(file_exists(path("EMPTY.PCX")));
}

TEST_F(PcxDialog, LoadShowsTheFileAndRedrawsThePanel) {
    // Drawn again because SetUp ended with the panel on the screen, and write_pcx is to store a
    // picture.
    draw_in(0);
    ASSERT_EQ(write_pcx(path("IN.PCX").c_str()).code, 1);
    draw_panel();
    host_clear_input();
    choose_name("IN.PCX");
    input_click(100, 100);  // after the picture
    EXPECT_EQ(load_pcx_dialog(), 1);
    EXPECT_EQ(host_video().mode, panel_mode);
    // 768 palette bytes and 320 x 200 pixels of one byte.
    EXPECT_EQ(file_size(temp_paths.picture), 768 + 64000) << "kept for View";
}

TEST_F(PcxDialog, FailedLoadSaysWhatIsWrong) {
    PcxFile wide = sized(10, 4);
    wide.x_max = 1024;
    PcxFile unknown = sized(10, 4);
    unknown.version = 3;
    PcxFile cut = sized(10, 4);
    Bytes cut_bytes = cut.bytes();
    // Eight of the 40 pixel bytes remain. The header is valid, so unlike the other cases this one
    // shows a picture before the error is reported.
    cut_bytes.resize(128 + 8);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"wider than 1,024", wide.bytes(), "Picture too wide!"},
        {"version 3", unknown.bytes(), "Unknown PCX format!"},
        {"short header", Bytes(100, 5), "Error reading file!"},
        {"rows cut short", cut_bytes, "Error reading file!"},
    };
    answer_at_once();
    for (const Case& c : cases) {
        write_file(path("IN.PCX"), c.bytes);
        host_clear_input();
        choose_name("IN.PCX");
        // The refused files never use this click; host_clear_input removes it at the start of the
        // next round.
        input_click(100, 100);  // after a picture that is shown
        answers.last_message.clear();
        // Goes through the event and not load_pcx_dialog, since it is the message to the user that
        // is tested here.
        dispatch_event(id_load_pcx, 0, 0);
        EXPECT_EQ(answers.last_message, c.message) << c.what;
        EXPECT_EQ(host_video().mode, panel_mode) << c.what;
    }
}

TEST_F(PcxDialog, CancelledRequesterGivesMinusOne) {
    input_click(340, 55);  // "Abort"
    EXPECT_EQ(load_pcx_dialog(), -1);
    input_click(340, 55);
    EXPECT_EQ(save_pcx_dialog(), -1);
}
