// The ZANIM animation file.
#include "image/zanim.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/picture.h"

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

}  // namespace

int append_zanim_frame(const char* path) {
    errno = 0;
    std::FILE* f = std::fopen(path, "r+b");
    if (f && std::fseek(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return -2;
    }
    if (!f) {
        // Only a file that is not there is made afresh: one that cannot be
        // opened for another reason is not truncated.
        if (errno != ENOENT) return -2;
        f = std::fopen(path, "wb");
        if (!f) return -2;
        uint8_t header[zanim_header_bytes], palette[768];
        make_header(header);
        picture_get_palette(palette, 0, 256);
        if (std::fwrite(header, 1, sizeof header, f) != sizeof header ||
            std::fwrite(palette, 1, sizeof palette, f) != sizeof palette) {
            std::fclose(f);
            std::remove(path);
            return -2;
        }
    }
    size_t written = 0;
    uint8_t row[320];
    for (int y = 0; y < 200; ++y) {
        std::memset(row, 0, sizeof row);
        picture_read_row(0, 320, y, row);
        written += std::fwrite(row, 1, sizeof row, f);
    }
    const bool closed = std::fclose(f) == 0;
    return written == zanim_frame_bytes && closed ? 1 : -2;
}
