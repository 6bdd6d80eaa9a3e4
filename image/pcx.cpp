// PCX files: the run-length coding of one row, the writer that reads the
// picture screen row by row, the bounded reader that shows a file in the
// picture mode that fits it, and the two file dialogs.
#include "image/pcx.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/program.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "host/host.h"
#include "image/picture.h"
#include "ui/dialog.h"
#include "ui/gadget.h"

PcxState pcx_files;

namespace {

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// A run of n copies of v: a count byte unless a single pixel can stand alone.
int emit_run(uint8_t* out, int n, uint8_t v) {
    if (n == 1 && v < 192) {
        out[0] = v;
        return 1;
    }
    out[0] = static_cast<uint8_t>(192 + n);
    out[1] = v;
    return 2;
}

bool next_byte(PcxSource& s, uint8_t& byte) {
    if (s.position >= s.length) {
        if (!s.file) return false;
        s.length = static_cast<int>(std::fread(s.buffer, 1, sizeof s.buffer, s.file));
        s.position = 0;
        if (s.length <= 0) {
            s.length = 0;
            return false;
        }
    }
    byte = s.buffer[s.position++];
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rows

int pcx_encode_row(const uint8_t* pixels, int count, uint8_t* out) {
    // Runs of one value, at most 63 long; a run is found eight bytes at a
    // time while it lasts.
    int n = 0;
    for (int i = 0; i < count;) {
        const uint8_t value = pixels[i];
        const uint64_t eight = value * 0x0101010101010101ull;
        int run = 1;
        while (run + 8 <= 63 && i + run + 8 <= count) {
            uint64_t word;
            std::memcpy(&word, pixels + i + run, 8);
            if (word != eight) break;
            run += 8;
        }
        while (run < 63 && i + run < count && pixels[i + run] == value) ++run;
        n += emit_run(out + n, run, value);
        i += run;
    }
    return n;
}

bool pcx_decode_row(PcxSource& source, int count, uint8_t* pixels, int capacity) {
    int x = 0;
    auto store = [&](uint8_t v, int n) {
        const int keep = std::clamp(capacity - x, 0, n);
        if (keep > 0) std::memset(pixels + x, v, static_cast<size_t>(keep));
        x += n;
    };
    bool complete = true;
    while (x < count) {
        if (source.run_left > 0) {
            const int n = std::min(source.run_left, count - x);
            store(source.run_value, n);
            source.run_left -= n;
            continue;
        }
        uint8_t c;
        if (!next_byte(source, c)) {
            complete = false;
            break;
        }
        if (c >= 192) {
            uint8_t v;
            if (!next_byte(source, v)) {
                complete = false;
                break;
            }
            source.run_left = c - 192;
            source.run_value = v;
        } else {
            store(c, 1);
        }
    }
    if (x < capacity) std::memset(pixels + std::max(x, 0), 0, static_cast<size_t>(capacity - x));
    return complete;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

void make_header(uint8_t header[pcx_header_bytes], int width, int height) {
    std::memset(header, 0, pcx_header_bytes);
    header[0] = 10;  // manufacturer
    header[1] = 5;   // version
    header[2] = 1;   // run-length encoding
    header[3] = 8;   // bits per pixel
    put16(header + 8, width - 1);
    put16(header + 10, height - 1);
    put16(header + 12, width);
    put16(header + 14, height);
    std::memset(header + 16 + 3, 255, 45);  // 16-colour palette: black, then 255s
    header[65] = 1;  // colour planes
    put16(header + 66, width);  // bytes per line
}

}  // namespace

int write_pcx(const char* path) {
    const int width = std::min<int>(picture.width, pcx_max_width);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) picture_read_row(0, width, y, &pixels[static_cast<size_t>(y) * width]);
    uint8_t palette[768];
    picture_get_palette(palette, 0, 256);
    return write_pcx_pixels(path, width, picture.height, pixels.data(), palette);
}

int write_pcx_pixels(const char* path, int width, int height, const uint8_t* pixels, const uint8_t palette[768]) {
    if (width < 1 || width > pcx_max_width || height < 1) return -2;
    make_path_dirs(path);
    // Written beside the old file, which it replaces only when whole.
    std::FILE* f = host_atomic_open(path);
    if (!f) return -2;
    auto fail = [&] {
        host_atomic_abort(f);
        return -2;
    };
    // Coded into a large buffer and written a buffer at a time (a picture
    // of up to 1024 x 768 mostly in one write).
    static uint8_t buffer[1 << 20];
    make_header(buffer, width, height);
    size_t n = pcx_header_bytes;
    for (int y = 0; y < height; ++y) {
        if (n + 2 * static_cast<size_t>(width) > sizeof buffer) {
            if (std::fwrite(buffer, 1, n, f) != n) return fail();
            n = 0;
        }
        n += static_cast<size_t>(pcx_encode_row(pixels + static_cast<size_t>(y) * width, width, buffer + n));
    }
    if (n + pcx_palette_block > sizeof buffer) {
        if (std::fwrite(buffer, 1, n, f) != n) return fail();
        n = 0;
    }
    buffer[n] = 12;
    palette_to_8bit(palette, buffer + n + 1);
    n += pcx_palette_block;
    if (std::fwrite(buffer, 1, n, f) != n) return fail();
    return host_atomic_commit(f) ? 1 : -2;
}

// ---------------------------------------------------------------------------
// Reading

int read_pcx(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return -2;
    uint8_t header[pcx_header_bytes];
    if (std::fread(header, 1, sizeof header, f) != sizeof header) {
        std::fclose(f);
        return -2;
    }
    // Everything is checked before the display is touched.
    if (header[1] != 5 || header[3] != 8 || header[65] != 1 || header[2] != 1) {
        std::fclose(f);
        return -3;
    }
    const int width = get16(header + 8) - get16(header + 4) + 1;
    const int height = get16(header + 10) - get16(header + 6) + 1;
    if (width < 1 || height < 1) {  // the corners the wrong way round
        std::fclose(f);
        return -3;
    }
    if (width > pcx_max_width) {
        std::fclose(f);
        return -5;
    }
    const int bytes_per_line = get16(header + 66);

    // A size no driver holds (taller than 768) is shown in the current one.
    const int fitting = driver_for_size(width, height);
    const int previous = picture.index;
    bool switched = false;
    if (fitting >= 0 && fitting != previous &&
        message_box("Change graphics mode to image size?", "Yes", "No") == 1) {
        switched = true;
        if (select_driver(fitting) != 1) {
            message_box("VESA mode not available!", "OK", "OK");
            select_driver(previous);
            switched = false;
        }
    }
    set_picture_mode();
    const int rows = std::min<int>(height, picture.height);
    const int columns = std::min({width, static_cast<int>(picture.width), bytes_per_line});

    // The palette block, if the file ends with one after its header.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    uint8_t block[pcx_palette_block];
    if (size >= pcx_header_bytes + pcx_palette_block && std::fseek(f, -pcx_palette_block, SEEK_END) == 0 &&
        std::fread(block, 1, sizeof block, f) == sizeof block && block[0] == 12) {
        uint8_t palette[768];
        for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(block[1 + i] >> 2);
        picture_set_palette(palette, 0, 256);
    }

    // The rows; a file cut short shows what it holds, the rest stays colour 0.
    bool complete = std::fseek(f, pcx_header_bytes, SEEK_SET) == 0;
    PcxSource source;
    source.file = f;
    uint8_t row[pcx_max_width];
    for (int y = 0; complete && y < rows; ++y) {
        complete = pcx_decode_row(source, bytes_per_line, row, pcx_max_width);
        if (columns > 0) picture_write_row(0, columns, y, row);
    }

    save_picture_file(temp_paths.picture);
    wait_any_input();
    std::fclose(f);
    if (switched) select_driver(previous);
    return complete ? 1 : -2;
}

// ---------------------------------------------------------------------------
// Dialogs

namespace {
void offer_pcx_pattern(FileChoice& c) {
    if (c.spec[0] == '\0') std::snprintf(c.spec, sizeof c.spec, "*.PCX");
}
}  // namespace

int load_pcx_dialog() {
    FileChoice& c = pcx_files.load;
    offer_pcx_pattern(c);
    if (file_requester("Load PCX file", c) != 1) return -1;
    return load_pcx_file(c.path);
}

int load_pcx_file(const char* path) {
    FileChoice& c = pcx_files.load;
    offer_pcx_pattern(c);
    if (path != c.path) choose_file(c, path);
    const int result = read_pcx(path);
    draw_panel();
    draw_map();
    return result;
}

const char* pcx_read_message(int result) {
    if (result == -3) return "Unknown PCX format!";
    if (result == -5) return "Picture too wide!";
    return "Error reading file!";
}

int save_pcx_dialog() {
    FileChoice& c = pcx_files.save;
    offer_pcx_pattern(c);
    if (save_file_requester("Save PCX file", c, ".PCX") != 1) return -1;
    show_status(5, 15, "Saving PCX File");
    show_picture_file(temp_paths.picture);
    const int result = write_pcx(c.path);
    draw_panel();
    draw_map();
    return result;
}
