// PCX files: the run-length coding of one row, the writer that reads the
// picture screen row by row, and the bounded reader that shows a file.
#include "image/pcx.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/paths.h"
#include "host/host.h"
#include "image/picture.h"

namespace {

constexpr char read_failure[] = "Error reading file!";
constexpr char write_failure[] = "Error writing file!";

// What the panel says of a read that failed (-2, -3 or -5).
const char* read_message(int code) {
    if (code == -3) return "Unknown PCX format!";
    if (code == -5) return "Picture too wide!";
    return read_failure;
}

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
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

namespace {

// Bit k set where pixel 64w + k ends its run of one value: the next pixel
// differs, or the row ends with it.
uint64_t run_ends(const uint8_t* pixels, int count, int w) {
    const int first = 64 * w;
    uint64_t ends = 0;
    if (first + 64 < count) {  // the next pixel of each in the row
#if defined(__SSE2__)
        for (int b = 0; b < 4; ++b) {
            const uint8_t* p = pixels + first + 16 * b;
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const uint32_t same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, next)));
            ends |= static_cast<uint64_t>(~same & 0xFFFFu) << (16 * b);
        }
        return ends;
#else
        for (int k = 0; k < 64; ++k) ends |= uint64_t{pixels[first + k] != pixels[first + k + 1]} << k;
        return ends;
#endif
    }
    for (int k = 0; k < 64 && first + k < count; ++k) {
        const int i = first + k;
        ends |= uint64_t{i + 1 == count || pixels[i] != pixels[i + 1]} << k;
    }
    return ends;
}

}  // namespace

int pcx_encode_row(const uint8_t* pixels, int count, uint8_t* out) {
    // Runs of one value, at most 63 long, from the run ends found 64 pixels
    // at a time. A count byte and the value are stored whether or not the
    // count is wanted (the output has room for two bytes a pixel): no
    // branch on what the pixels are.
    int n = 0;
    int start = 0;  // of the run
    for (int first = 0; first < count; first += 64) {
        for (uint64_t ends = run_ends(pixels, count, first / 64); ends != 0; ends &= ends - 1) {
            const int next = first + std::countr_zero(ends) + 1;  // the first pixel after the run
            const uint8_t value = pixels[start];
            int run = next - start;
            for (; run > 63; run -= 63) {
                out[n] = 192 + 63;
                out[n + 1] = value;
                n += 2;
            }
            // A pixel below 192 alone stands without a count: run - 2 and
            // value - 192 both negative. (Masks, not a choice the compiler
            // would make a branch of: which it is follows no pattern.)
            const uint32_t count_byte = 192 + static_cast<uint32_t>(run);
            const uint32_t alone = (static_cast<uint32_t>(run - 2) & static_cast<uint32_t>(value - 192)) >> 31;
            out[n] = static_cast<uint8_t>(count_byte ^ ((value ^ count_byte) & (0u - alone)));
            out[n + 1] = value;
            n += 2 - static_cast<int>(alone);
            start = next;
        }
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

Result write_pcx(const char* path) {
    const int width = std::min<int>(picture.width, pcx_max_width);
    uint8_t palette[768];
    picture_get_palette(palette, 0, 256);
    if (width == picture.width && picture.height > 0) {
        // The rows lie one after another in picture memory: coded from
        // there, with no copy of the picture.
        const Result r = write_pcx_pixels(path, width, picture.height, picture_row_direct(0), palette);
        // the read bank left where reading the rows through it leaves it
        uint8_t last[pcx_max_width];
        picture_read_row(0, width, picture.height - 1, last);
        return r;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) picture_read_row(0, width, y, &pixels[static_cast<size_t>(y) * width]);
    return write_pcx_pixels(path, width, picture.height, pixels.data(), palette);
}

Result write_pcx_pixels(const char* path, int width, int height, const uint8_t* pixels, const uint8_t palette[768]) {
    if (width < 1 || width > pcx_max_width || height < 1) return failed(-2, write_failure);
    make_path_dirs(path);
    // Written beside the old file, which it replaces only when whole.
    std::FILE* f = host_atomic_open(path);
    if (!f) return failed(-2, write_failure);
    auto fail = [&] {
        host_atomic_abort(f);
        return failed(-2, write_failure);
    };
    // Coded into a large buffer and written a buffer at a time (a picture
    // of up to 1024 x 768 mostly in one write).
    uint8_t (&buffer)[pcx_write_buffer_bytes] = image_state.pcx_buffer.bytes;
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
    return host_atomic_commit(f) ? done() : failed(-2, write_failure);
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// The header read and checked: 1, or the failure's code.
int read_header(std::FILE* f, uint8_t header[pcx_header_bytes], PcxInfo& info) {
    if (std::fread(header, 1, pcx_header_bytes, f) != pcx_header_bytes) return -2;
    if (header[1] != 5 || header[3] != 8 || header[65] != 1 || header[2] != 1) return -3;
    info.width = get16(header + 8) - get16(header + 4) + 1;
    info.height = get16(header + 10) - get16(header + 6) + 1;
    if (info.width < 1 || info.height < 1) return -3;  // the corners the wrong way round
    if (info.width > pcx_max_width) return -5;
    info.bytes_per_line = get16(header + 66);
    return 1;
}

}  // namespace

Result read_pcx_header(const char* path, PcxInfo& info) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return failed(-2, read_failure);
    uint8_t header[pcx_header_bytes];
    const int code = read_header(f, header, info);
    std::fclose(f);
    return code == 1 ? done() : failed(code, read_message(code));
}

Result read_pcx(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return failed(-2, read_failure);
    uint8_t header[pcx_header_bytes];
    PcxInfo info;
    if (const int code = read_header(f, header, info); code != 1) {
        std::fclose(f);
        return failed(code, read_message(code));
    }
    set_picture_mode();
    const int rows = std::min<int>(info.height, picture.height);
    const int columns = std::min({info.width, static_cast<int>(picture.width), info.bytes_per_line});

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
        complete = pcx_decode_row(source, info.bytes_per_line, row, pcx_max_width);
        if (columns > 0) picture_write_row(0, columns, y, row);
    }
    std::fclose(f);

    save_picture_file(temp_paths.picture);
    return complete ? done() : failed(-2, read_failure);
}
