// The landscape file: header, row coding, load, save and the raw grid of the
// command line.
//
// A load reads the whole file into scratch storage first and takes it over
// only when every part has been read: a file that fails leaves the grids,
// the header and the colour table as they were.
#include "terrain/dem_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/colour_table.h"
#include "core/exact.h"
#include "core/hooks.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/settings.h"
#include "host/host.h"
#include "terrain/shading.h"

namespace {

constexpr char magic_text[15] = "Zelta DEM File";  // 14 characters and the NUL
constexpr int row_image_bytes = 2 * grid_side;     // 516
constexpr int max_rows = grid_side;                // 258 rows of at most 258 cells

// The offsets of the seventeen numbers whose byte order the file converts.
constexpr int number_offsets[17] = {128, 132, 136, 140, 144, 148, 152, 156, 160,
                                    164, 168, 172, 176, 180, 184, 188, 268};

// The bytes are widened before the shift, because a first byte of 128 or more shifted by 24 as an
// int would run into the sign bit.
uint32_t get_be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
// memcpy reads the number at whatever alignment its offset gives, in the machine's own byte order.
uint32_t get_host32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void put_host32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The cast brings back the sign: bytes FF F6 make 0xFFF6, which is -10.
int16_t cell_be(const uint8_t* p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }
int16_t cell_le(const uint8_t* p) { return static_cast<int16_t>(p[1] << 8 | p[0]); }

// A file opened for reading; every read either fills its buffer or fails.
struct InFile {
    std::FILE* f = nullptr;
    explicit InFile(const char* path) : f(std::fopen(path, "rb")) {}
    // Closes the file on each early return of the readers. Copying is deleted because two copies
    // would close the same handle twice.
    ~InFile() {
        if (f) std::fclose(f);
    }
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;
    // f must be open, so callers test it first. A read of 0 bytes succeeds, which lets a packed
    // row of length 0 through as an empty row.
    bool read(uint8_t* p, size_t n) { return std::fread(p, 1, n, f) == n; }
    bool seek(int32_t offset) { return offset >= 0 && std::fseek(f, offset, SEEK_SET) == 0; }
};

// One shared store: read_dem fills its header and grids, load_raw_grid its raw_part, so two loads
// must not run at the same time.
constinit DemScratch& scratch = terrain_state.dem_scratch;

// The defaults hold for a file whose flags lack bit 0: 258 rows of 258 cells.
struct Layout {
    bool packed = true;
    int32_t row_length = 258;
    int32_t row_count = 258;
    bool readable = true;  // a negative size reads no rows
};

// The cells of a row from `from` on, or of a grid from row `from` on, are
// zeros: a short row or a short grid reads so. Only what the rows leave is
// cleared (they write the rest).
void clear_row_from(int16_t* row, int from) { std::fill(row + from, row + grid_side, int16_t{0}); }
void clear_rows_from(int16_t* grid, int from) {
    std::fill(grid + from * grid_side, grid + grid_cells, int16_t{0});
}

// One height row: packed delta stream or raw cells, low byte first.
bool read_height_row(InFile& in, const Layout& lay, int16_t* row) {
    if (lay.packed) {
        uint8_t hi = 0, lo = 0;
        if (!in.read(&hi, 1) || !in.read(&lo, 1)) return false;
        const int count = hi << 8 | lo;
        // The length comes from the file, so it is checked before it sizes a read into the fixed
        // buffer.
        if (count > max_packed_bytes) return false;
        uint8_t packed[max_packed_bytes];
        if (!in.read(packed, static_cast<size_t>(count))) return false;
        uint8_t stream[max_delta_bytes];
        const int n = unpack_bytes(packed, count, stream, max_delta_bytes);
        // Two layers are undone in turn: the byte runs, then the height differences. The stream
        // itself says how many cells the row has; row_length plays no part here. An empty stream
        // gives 0 cells and so a row of zeros.
        const int cells = n >= 0 ? delta_decode_row(stream, n, row, grid_side) : -1;
        if (cells < 0) return false;
        clear_row_from(row, cells);
        return true;
    }
    uint8_t raw[row_image_bytes];
    // read_dem lets rows through only with a row_length of 1 to 258, so this is at most 516 bytes,
    // the size of raw.
    const size_t n = static_cast<size_t>(lay.row_length) * 2;
    if (!in.read(raw, n)) return false;
    for (int32_t i = 0; i < lay.row_length; ++i) row[i] = cell_le(raw + 2 * i);
    clear_row_from(row, lay.row_length);
    return true;
}

// One row of a colour or shade section: the row image, cells high byte first.
bool read_section_row(InFile& in, const Layout& lay, int16_t* row) {
    // Zeroed first, because a packed row may unpack to fewer than 516 bytes and the rest must then
    // read as zero cells.
    uint8_t image[row_image_bytes] = {};
    if (lay.packed) {
        uint8_t hi = 0, lo = 0;
        if (!in.read(&hi, 1) || !in.read(&lo, 1)) return false;
        const int count = hi << 8 | lo;
        if (count > max_packed_bytes) return false;
        uint8_t packed[max_packed_bytes];
        if (!in.read(packed, static_cast<size_t>(count))) return false;
        // No difference coding here, unlike the height rows: the unpacked bytes are the cells
        // themselves. Bytes 01 02 give 258 inside the row length and 513 beyond it.
        if (unpack_bytes(packed, count, image, row_image_bytes) < 0) return false;
        // the image lands on the row as it stands; only the first row-length
        // cells have their bytes exchanged
        for (int i = 0; i < grid_side; ++i)
            row[i] = i < lay.row_length ? cell_be(image + 2 * i) : cell_le(image + 2 * i);
        return true;
    }
    const size_t n = static_cast<size_t>(lay.row_length) * 2;
    if (!in.read(image, n)) return false;
    // High byte first, where raw height rows have the low byte first.
    for (int32_t i = 0; i < lay.row_length; ++i) row[i] = cell_be(image + 2 * i);
    clear_row_from(row, lay.row_length);
    return true;
}

// The offset counts from the start of the file, so the sections may stand in any order after the
// heights. Sizes that read no rows give a grid of zeros without a seek.
bool read_section(InFile& in, const Layout& lay, int32_t offset, int16_t* grid) {
    if (!lay.readable) {
        clear_rows_from(grid, 0);
        return true;
    }
    if (!in.seek(offset)) return false;
    for (int32_t r = 0; r < lay.row_count; ++r)
        if (!read_section_row(in, lay, grid + r * grid_side)) return false;
    clear_rows_from(grid, lay.row_count);
    return true;
}

// The whole file into `scratch`; done, or -2 with its message.
Result read_dem(const char* path, bool& has_colour, bool& has_shade) {
    InFile in(path);
    if (!in.f) return failed(-2, "Error opening file!");
    DemHeader& h = scratch.header;
    if (!in.read(h.bytes, dem_header_bytes)) return failed(-2, "Error reading file!");
    if (!dem_magic_matches(h.bytes)) return failed(-2, "Not a Zelta DEM file.");
    // Must come before the first use of field, which reads the numbers in the machine's byte
    // order.
    dem_header_from_file(h);
    auto field = [](int offset) { return static_cast<int32_t>(get_host32(scratch.header.bytes + offset)); };

    Layout lay;
    lay.packed = field(dem_compression) == 1;
    const bool sized = (field(dem_flags) & 1) != 0;
    // Bit 0 of the flags says that the size fields and section offsets count. Without it both are
    // ignored, whatever they hold.
    if (sized) {
        // A size of 0 stands for the full 258.
        lay.row_length = field(dem_row_length) == 0 ? 258 : field(dem_row_length);
        lay.row_count = field(dem_row_count) == 0 ? 258 : field(dem_row_count);
    }
    // Larger sizes would run past the row buffers and the scratch grids. Negative ones pass this
    // test and are caught by readable below.
    if (lay.row_length > max_rows || lay.row_count > max_rows) return failed(-2, "DEM file too big!");
    lay.readable = lay.row_length > 0 && lay.row_count > 0;

    const int32_t rows = lay.readable ? lay.row_count : 0;
    // The height rows follow the header directly, so they are read from the current position
    // without a seek.
    for (int32_t r = 0; r < rows; ++r)
        if (!read_height_row(in, lay, scratch.mount + r * grid_side)) return failed(-2, "Error reading file!");
    clear_rows_from(scratch.mount, rows);

    has_colour = sized && field(dem_colour_offset) != 0;
    has_shade = sized && field(dem_shade_offset) != 0;
    if (has_colour) {
        show_progress(" Loading Colors ");
        if (!read_section(in, lay, field(dem_colour_offset), scratch.color)) return failed(-2, "Error reading file!");
    }
    if (has_shade) {
        show_progress(" Loading Shades ");
        if (!read_section(in, lay, field(dem_shade_offset), scratch.brite)) return failed(-2, "Error reading file!");
    }
    return done();
}

void copy_grid(LandscapeGrid to, const int16_t* from) { std::memcpy(to, from, grid_bytes); }

bool write_all(std::FILE* f, const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, f) == n; }

}  // namespace

// ---------------------------------------------------------------------------
// Header

int32_t dem_field(int offset) { return static_cast<int32_t>(get_host32(dem_header.bytes + offset)); }
void set_dem_field(int offset, int32_t value) {
    put_host32(dem_header.bytes + offset, static_cast<uint32_t>(value));
}
float dem_scale() {
    float v;
    std::memcpy(&v, dem_header.bytes + dem_vertical_scale, 4);
    return v;
}
void set_dem_scale(float scale) { std::memcpy(dem_header.bytes + dem_vertical_scale, &scale, 4); }

// Stops at a NUL or after size bytes. A field filled to its end has no NUL of its own, so out
// needs room for size + 1 characters.
void dem_text(int offset, int size, char* out) {
    int n = 0;
    while (n < size && dem_header.bytes[offset + n]) {
        out[n] = static_cast<char>(dem_header.bytes[offset + n]);
        ++n;
    }
    out[n] = '\0';
}

// Fifteen bytes are compared, the closing NUL included, so a longer text that merely starts the
// same does not match.
bool dem_magic_matches(const uint8_t* bytes) { return std::memcmp(bytes, magic_text, 15) == 0; }
void set_dem_magic(DemHeader& header) { std::memcpy(header.bytes + dem_magic, magic_text, 15); }

// The header in memory keeps the machine's byte order; just the copy in out gets its seventeen
// numbers high byte first. Other bytes go over unchanged.
void dem_header_to_file(const DemHeader& header, uint8_t out[dem_header_bytes]) {
    std::memcpy(out, header.bytes, dem_header_bytes);
    for (int offset : number_offsets) put_be32(out + offset, get_host32(header.bytes + offset));
}

// Converts in place, so it must run once for a header read: on a little-endian machine a second
// call would turn the numbers back.
void dem_header_from_file(DemHeader& header) {
    for (int offset : number_offsets) put_host32(header.bytes + offset, get_be32(header.bytes + offset));
}

// ---------------------------------------------------------------------------
// Row coding

int delta_encode_row(const int16_t cells[258], uint8_t* out) {
    // The first cell is stored whole, later ones as one-byte steps where they fit. Heights 100,
    // 90, 300 become 00 64, F6, 80 01 2C. At worst a row takes 2 + 257 * 3 = 773 bytes.
    int n = 0;
    out[n++] = static_cast<uint8_t>(low16(cells[0]) >> 8);
    out[n++] = static_cast<uint8_t>(low16(cells[0]));
    for (int i = 1; i < grid_side; ++i) {
        const int16_t d = sub16(cells[i], cells[i - 1]);
        // -128 is left out because its byte, 0x80, is the escape mark.
        if (d >= -127 && d <= 127) {
            out[n++] = static_cast<uint8_t>(d);
        } else {  // 0x80 escapes the absolute height, also for steps of +-128
            out[n++] = 0x80;
            out[n++] = static_cast<uint8_t>(low16(cells[i]) >> 8);
            out[n++] = static_cast<uint8_t>(low16(cells[i]));
        }
    }
    return n;
}

// Undoes delta_encode_row and returns the number of cells, or -1 for a stream cut short or holding
// more than max_cells. Cells decoded before a failure have already been written.
int delta_decode_row(const uint8_t* in, int length, int16_t* cells, int max_cells) {
    if (length <= 0) return 0;
    if (length < 2 || max_cells < 1) return -1;
    int count = 0;
    int16_t previous = cell_be(in);
    cells[count++] = previous;
    for (int i = 2; i < length;) {
        // Tested only while bytes remain, so a stream that fills the row exactly is accepted.
        if (count >= max_cells) return -1;
        if (in[i] == 0x80) {
            if (length - i < 3) return -1;
            previous = cell_be(in + i + 1);
            i += 3;
        } else {
            previous = add16(previous, static_cast<int8_t>(in[i]));
            i += 1;
        }
        cells[count++] = previous;
    }
    return count;
}

// Alternates literal stretches with runs. For example 5 5 5 5 7 packs to FD 05 00 07: a run of
// four, then one literal byte.
int pack_bytes(const uint8_t* in, int length, uint8_t* out) {
    int n = 0;
    int pos = 0;
    while (pos < length) {
        // the first run of three equal bytes, not starting in the last three
        int run_at = length;
        // Shorter repeats stay in the literals, since a pair saves nothing as a run and would
        // split the literal chunk around it.
        for (int q = pos; q <= length - 4; ++q)
            if (in[q] == in[q + 1] && in[q] == in[q + 2]) {
                run_at = q;
                break;
            }
        while (pos < run_at) {  // literal chunks: count - 1, then the bytes
            const int k = run_at - pos < 127 ? run_at - pos : 127;
            out[n++] = static_cast<uint8_t>(k - 1);
            std::memcpy(out + n, in + pos, static_cast<size_t>(k));
            n += k;
            pos += k;
        }
        if (pos < length) {  // repeat chunks: 1 - count, then the byte
            int run = 1;
            while (pos + run < length && in[pos + run] == in[pos]) ++run;
            while (run > 0) {
                // A run of 128 leaves a remainder of 1, whose header is 0. unpack_bytes reads that
                // as a literal of one byte, which gives the same result.
                const int k = run < 127 ? run : 127;
                out[n++] = static_cast<uint8_t>(1 - k);
                out[n++] = in[pos];
                pos += k;
                run -= k;
            }
        }
    }
    return n;
}

// Returns the number of bytes written, or -1 when a chunk reaches past the input or past capacity.
// Both limits are tested before the copy.
int unpack_bytes(const uint8_t* in, int length, uint8_t* out, int capacity) {
    int n = 0;
    for (int i = 0; i < length;) {
        // The sign chooses the kind: 0..127 is a literal of 1..128 bytes, -1..-128 a repeat of
        // 2..129. That is slightly more than pack_bytes writes, which stops at 127.
        const int c = static_cast<int8_t>(in[i++]);
        if (c >= 0) {
            const int k = c + 1;
            if (k > length - i || k > capacity - n) return -1;
            std::memcpy(out + n, in + i, static_cast<size_t>(k));
            i += k;
            n += k;
        } else {
            const int k = 1 - c;
            if (i >= length || k > capacity - n) return -1;
            std::memset(out + n, in[i++], static_cast<size_t>(k));
            n += k;
        }
    }
    return n;
}

// Two bytes ahead of the packed data hold its length, high byte first, as read_height_row expects.
// A row of 258 heights of 100 has a stream of 00 64 and 257 zeros; it packs to 01 00 64 82 00 82
// 00 FE 00, so the length is 9 and the result 11.
int encode_packed_row(const int16_t cells[258], uint8_t out[max_packed_row_bytes]) {
    uint8_t stream[max_delta_bytes];
    const int length = delta_encode_row(cells, stream);
    const int packed = pack_bytes(stream, length, out + 2);
    out[0] = static_cast<uint8_t>(packed >> 8);
    out[1] = static_cast<uint8_t>(packed);
    return packed + 2;
}

// ---------------------------------------------------------------------------
// Files

Result load_dem(const char* path) {
    show_progress("LoadingLandscape");
    bool has_colour = false, has_shade = false;
    Result result = read_dem(path, has_colour, has_shade);
    // Returning here keeps the landscape in use, since nothing outside scratch has been taken over
    // yet.
    if (result.code != 1) return result;
    take_landscape(scratch.header, scratch.mount, has_colour ? scratch.color : nullptr,
                   has_shade ? scratch.brite : nullptr);
    return done();
}

// Makes a landscape already in memory the current one; color and brite may be null when there are
// none. The header must be in the machine's byte order, as dem_field reads it from here on.
void take_landscape(const DemHeader& header, const int16_t* mount, const int16_t* color, const int16_t* brite) {
    dem_header = header;
    std::memcpy(colour_table.entry, dem_header.bytes + dem_colour_map, sizeof colour_table.entry);
    update_shading_contrast(true);
    new_mount_from(mount);

    // Cleared before the sections are looked at: a flag left from an earlier landscape would make
    // colour_pass and cliff_pass skip, and this one would get no classes.
    settings.colours_from_file = settings.shades_from_file = 0;
    invalidate(pass_shade | pass_colour | pass_cliff);
    new_color();
    new_brite();
    const int32_t step = dem_field(dem_step);
    if (color) {
        make_color_resident();
        copy_grid(grids.color, color);
        grids.swap.color_changed = 1;
        // With this flag set colour_pass and cliff_pass return at once, so the file's classes are
        // not overwritten. Both marks take the file's step because cliffs lie in the same grid as
        // the colours.
        settings.colours_from_file = 1;
        settings.colour_valid_step = settings.cliff_valid_step = step;
    }
    if (brite) {
        make_brite_resident();
        copy_grid(grids.brite, brite);
        grids.swap.brite_changed = 1;
        settings.shades_from_file = 1;
        settings.shade_valid_step = step;
        update_shading_contrast(false);
    }

}

// The header must already be in file byte order, as dem_header_to_file leaves it. rows is called
// once for each row, 0 to 257 in order, and must fill all 258 cells, because the buffer still
// holds the row before.
Result write_landscape_file(const char* path, const uint8_t header[dem_header_bytes], LandscapeRows rows) {
    make_path_dirs(path);
    // A new file beside the old one, which it replaces only when whole; a
    // failed one is deleted and the old file stays.
    std::FILE* f = host_atomic_open(path);
    if (!f) return failed(-2, "Error opening file!");
    // close is true while the new file is still open and has to be given up; after a failed commit
    // it is false and f is not used again.
    auto fail = [&](bool close) {
        if (close) host_atomic_abort(f);
        return failed(-2, "Error writing file!");
    };
    if (!write_all(f, header, dem_header_bytes)) return fail(true);
    int16_t cells[grid_side];
    for (int r = 0; r < grid_side; ++r) {
        rows(r, cells);
        uint8_t row[max_packed_row_bytes];
        const int n = encode_packed_row(cells, row);
        if (!write_all(f, row, static_cast<size_t>(n))) return fail(true);
    }
    if (!host_atomic_commit(f)) return fail(false);  // the last bytes did not reach the disk
    return done();
}

Result save_dem(const char* path) {
    show_progress("Saving Landscape");
    set_dem_magic(dem_header);
    set_dem_field(dem_compression, 1);
    // Flags of 0 make read_dem take the full 258 by 258 size and pass over any section offsets
    // still in the header. Only heights are written, no colour or shade grid.
    set_dem_field(dem_flags, 0);
    std::memcpy(dem_header.bytes + dem_colour_map, colour_table.entry, sizeof colour_table.entry);
    set_dem_scale(settings.vertical_scale);
    uint8_t image[dem_header_bytes];
    dem_header_to_file(dem_header, image);
    // The row writer below reads grids.mount directly, so the grid must be in memory before the
    // first row is asked for.
    make_mount_resident();
    return write_landscape_file(path, image, [](int row, int16_t cells[grid_side]) {
        std::memcpy(cells, grids.mount + row * grid_side, grid_side * sizeof(int16_t));
    });
}

// Writes straight into the height grid, not through scratch, so cells past the end of a short file
// keep their old heights. The result is still done.
Result load_raw_grid(const char* path) {
    InFile in(path);
    if (!in.f) return failed(-2);
    make_mount_resident();
    // three reads of 44,376 bytes, cells low byte first; a short file fills
    // only the start of the grid (an odd last byte sets only a low byte)
    constexpr size_t part = sizeof scratch.raw_part;
    uint8_t* const buffer = scratch.raw_part;
    for (size_t p = 0; p < 3; ++p) {
        const size_t got = std::fread(buffer, 1, part, in.f);
        for (size_t i = 0; i < got; ++i) {
            const size_t byte = p * part + i;
            // Bytes pair up into cells by their place in the whole file: byte 5 is the high byte
            // of cell 2. The other half of the cell is kept.
            int16_t& c = grids.mount[byte / 2];
            const uint16_t v = low16(c);
            c = static_cast<int16_t>(byte % 2 == 0 ? (v & 0xFF00) | buffer[i] : (v & 0x00FF) | buffer[i] << 8);
        }
    }
    grids.swap.mount_changed = 1;
    return done();
}

// Raw grids carry no mark, so they are known by their size, exactly 133,128 bytes (258 * 258 * 2).
// The magic is tested first, so that a landscape file of that very size is not taken for one.
bool is_raw_grid_file(const char* path) {
    InFile in(path);
    if (!in.f) return false;
    uint8_t magic[sizeof magic_text];
    if (!in.read(magic, sizeof magic) || dem_magic_matches(magic)) return false;
    return std::fseek(in.f, 0, SEEK_END) == 0 && std::ftell(in.f) == static_cast<long>(grid_bytes);
}
