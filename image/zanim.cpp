// The ZANIM animation file.
#include "image/zanim.h"

#include <cstring>

#include "core/paths.h"
#include "host/host.h"
#include "image/picture.h"
#include "terrain/dem_file.h"

namespace {

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void make_header(uint8_t header[zanim_header_bytes]) {
    std::memset(header, 0, zanim_header_bytes);
    std::memcpy(header, "ZANIMPC", 8);  // with its zero byte
    put32(header + 8, zanim_frame_bytes);
    put32(header + 12, zanim_first_frame);
    put32(header + 16, zanim_frame_bytes);
    put32(header + 20, 256);  // palette entries
    put32(header + 24, 320);
    put32(header + 28, 200);
    put32(header + 32, 1);
    put32(header + 36, 0x13);  // the display mode
    put32(header + 40, 0);
}

uint64_t whole_length(int32_t frames) {
    return zanim_first_frame + static_cast<uint64_t>(frames) * zanim_frame_bytes;
}

}  // namespace

int zanim_begin(ZanimWriter& w, const char* path) {
    w = ZanimWriter{};
    w.replaces = file_exists(path);
    w.file = host_atomic_open(path);
    return w.file ? 1 : -2;
}

int zanim_append_frame(ZanimWriter& w) {
    if (!w.file) return -2;
    std::FILE* f = w.file;
    if (w.frames == 0) {
        uint8_t header[zanim_header_bytes], palette[768];
        make_header(header);
        picture_get_palette(palette, 0, 256);
        if (std::fwrite(header, 1, sizeof header, f) != sizeof header ||
            std::fwrite(palette, 1, sizeof palette, f) != sizeof palette)
            return -2;
    }
    // the frame in one piece, so that the stream writes it in a few calls
    // rather than one per buffer's worth
    uint8_t frame[zanim_frame_bytes];
    std::memset(frame, 0, sizeof frame);
    for (int y = 0; y < 200; ++y) picture_read_row(0, 320, y, frame + 320 * y);
    const size_t written = std::fwrite(frame, 1, sizeof frame, f);
    // A frame counts once it is in the file, not in the stream's buffer.
    if (written != zanim_frame_bytes || std::fflush(f) != 0) return -2;
    ++w.frames;
    return 1;
}

int zanim_finish(ZanimWriter& w, bool whole) {
    std::FILE* f = w.file;
    w.file = nullptr;
    if (!f) return -1;
    int kept = -1;
    if (whole && w.frames > 0) {
        if (host_atomic_commit(f)) kept = w.frames;
    } else if (!w.replaces && w.frames > 0) {
        if (host_atomic_commit_prefix(f, whole_length(w.frames))) kept = w.frames;
    } else {
        host_atomic_abort(f);
    }
    return kept;
}
