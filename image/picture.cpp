// The picture drivers: the VGA 320 x 200 mode and the VESA modes with their
// 64 KB banks, the driver table, and the kept picture in ZELTA.TMP.
#include "image/picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/hooks.h"
#include "core/paths.h"
#include "host/host.h"

namespace {

constexpr uint32_t bank_bytes = 65536;
constexpr uint32_t half_bank = 32768;

// --- the driver table
struct DriverMode {
    int16_t mode;
    int16_t width, height;
    int16_t extent_a, extent_b;  // B is 7/8 of the width in the 200- and 400-line modes
};
constexpr DriverMode driver_modes[picture_driver_count] = {
    // mode | width x height | extent A | extent B
    {0x13, 320, 200, 320, 280},
    {0x100, 640, 400, 640, 560},
    {0x101, 640, 480, 640, 640},
    {0x103, 800, 600, 800, 800},
    {0x105, 1024, 768, 1024, 1024},
};

// Keeps a row operation inside the picture: the part of (x, count) on row y
// that lies within it; `skip` is how many leading pixels were cut off.
bool clip_row(int& x, int& count, int y, int& skip) {
    skip = 0;
    if (y < 0 || y >= picture.height || count <= 0) return false;
    if (x < 0) {
        skip = -x;
        count += x;
        x = 0;
    }
    if (count > picture.width - x) count = picture.width - x;
    return count > 0;
}

uint32_t picture_offset(int x, int y) {
    return static_cast<uint32_t>(y) * static_cast<uint32_t>(picture.width) + static_cast<uint32_t>(x);
}

// --- VGA mode 13h: the whole picture lies in the 64 KB at A000h
uint8_t* vga_memory() { return host_video().linear; }

int vga_set_mode(int, uint8_t*) { return host_set_mode(vga_picture_mode) ? 1 : 0; }

void dac_write(const uint8_t* entries, int first, int count) {
    HostVideo& v = host_video();
    for (int i = 0; i < count; ++i) {
        const int e = first + i;
        if (e < 0 || e > 255) continue;
        for (int c = 0; c < 3; ++c) v.dac[e][c] = static_cast<uint8_t>(entries[i * 3 + c] & 0x3F);
    }
    host_mark_dirty();
}

void dac_read(uint8_t* entries, int first, int count) {
    const HostVideo& v = host_video();
    for (int i = 0; i < count; ++i) {
        const int e = first + i;
        for (int c = 0; c < 3; ++c) entries[i * 3 + c] = (e < 0 || e > 255) ? 0 : v.dac[e][c];
    }
}

void vga_write_row(int x, int count, int y, const uint8_t* source) {
    int skip;
    if (!clip_row(x, count, y, skip)) return;
    std::memcpy(vga_memory() + picture_offset(x, y), source + skip, static_cast<size_t>(count));
    host_mark_dirty();
}

void vga_read_row(int x, int count, int y, uint8_t* destination) {
    int skip;
    if (!clip_row(x, count, y, skip)) return;
    std::memcpy(destination + skip, vga_memory() + picture_offset(x, y), static_cast<size_t>(count));
}

void vga_fill_row(int x, int count, int y, uint8_t colour) {
    int skip;
    if (!clip_row(x, count, y, skip)) return;
    std::memset(vga_memory() + picture_offset(x, y), colour, static_cast<size_t>(count));
    host_mark_dirty();
}

void vga_put_pixel(int x, int y, uint8_t colour) { vga_fill_row(x, 1, y, colour); }

void vga_select_bank(int) {}

// --- VESA: the picture is seen through a 64 KB window put on one bank at a time
uint16_t info_word(const uint8_t* info, int offset) {
    return static_cast<uint16_t>(info[offset] | (info[offset + 1] << 8));
}

int vesa_set_mode(int mode, uint8_t* info) {
    if (!host_set_mode(mode)) return 0;                    // 4F02h
    if (host_vesa_mode_info(mode, info) != 0x004F) return 0;  // 4F01h
    VesaWindows& w = picture.vesa;
    const int granularity = info[4];  // KB
    w.granularity_factor = static_cast<int16_t>(granularity > 0 && granularity <= 64 ? 64 / granularity : 1);
    const uint8_t a = info[2], b = info[3];
    if (a & 2) {
        w.read_window = 0;
        w.read_segment = info_word(info, 8);
    }
    if (a & 4) {
        w.write_window = 0;
        w.write_segment = info_word(info, 8);
    }
    if (b & 1) {
        if (b & 2) {
            w.read_window = 1;
            w.read_segment = info_word(info, 10);
        }
        if (b & 4) {
            w.write_window = 1;
            w.write_segment = info_word(info, 10);
        }
    }
    // The mode set put both windows back on bank 0, whatever was selected
    // before; forgetting the old banks makes the next access select its own.
    w.read_bank = no_bank;
    w.write_bank = no_bank;
    return 1;
}

// Bank n in a window; the other window's bank is forgotten, since on many
// cards both are one and the same window.
void vesa_select_read_bank(int bank) {
    VesaWindows& w = picture.vesa;
    if (w.read_bank == bank) return;
    host_vesa_set_window(w.read_window, bank * w.granularity_factor);  // 4F05h
    w.read_bank = static_cast<int16_t>(bank);
    w.write_bank = no_bank;
}

void vesa_select_write_bank(int bank) {
    VesaWindows& w = picture.vesa;
    if (w.write_bank == bank) return;
    host_vesa_set_window(w.write_window, bank * w.granularity_factor);
    w.write_bank = static_cast<int16_t>(bank);
    w.read_bank = no_bank;
}

// Walks count bytes from picture offset `offset` through the window, one
// bank at a time; `step` gets the window bytes and the bytes done so far.
// Whenever the position passes 65,535 the next bank is selected.
template <typename Step>
void through_window(uint32_t offset, int count, bool writing, Step step) {
    int bank = static_cast<int>(offset / bank_bytes);
    uint32_t position = offset % bank_bytes;
    writing ? vesa_select_write_bank(bank) : vesa_select_read_bank(bank);
    int done = 0;
    while (done < count) {
        const int n = static_cast<int>(
            std::min<uint32_t>(static_cast<uint32_t>(count - done), bank_bytes - position));
        uint8_t* window = host_vesa_window(writing ? picture.vesa.write_window : picture.vesa.read_window);
        step(window + position, done, n);
        done += n;
        position += static_cast<uint32_t>(n);
        if (position >= bank_bytes) {
            position = 0;
            ++bank;
            writing ? vesa_select_write_bank(bank) : vesa_select_read_bank(bank);
        }
    }
}

void vesa_write_row(int x, int count, int y, const uint8_t* source) {
    int skip;
    if (!clip_row(x, count, y, skip)) return;
    through_window(picture_offset(x, y), count, true, [&](uint8_t* window, int done, int n) {
        std::memcpy(window, source + skip + done, static_cast<size_t>(n));
    });
    host_mark_dirty();
}

void vesa_read_row(int x, int count, int y, uint8_t* destination) {
    int skip;
    if (!clip_row(x, count, y, skip)) return;
    through_window(picture_offset(x, y), count, false, [&](uint8_t* window, int done, int n) {
        std::memcpy(destination + skip + done, window, static_cast<size_t>(n));
    });
}

void vesa_fill_row(int x, int count, int y, uint8_t colour) {
    int skip;
    if (!clip_row(x, count, y, skip)) return;
    through_window(picture_offset(x, y), count, true,
                   [&](uint8_t* window, int, int n) { std::memset(window, colour, static_cast<size_t>(n)); });
    host_mark_dirty();
}

void vesa_put_pixel(int x, int y, uint8_t colour) { vesa_fill_row(x, 1, y, colour); }

// The 64 KB through which whole-picture copies see the current bank.
uint8_t* read_bank_window() {
    return picture.index == 0 ? vga_memory() : host_vesa_window(picture.vesa.read_window);
}
uint8_t* write_bank_window() {
    return picture.index == 0 ? vga_memory() : host_vesa_window(picture.vesa.write_window);
}

}  // namespace

const PictureOps vga_picture_ops = {vga_set_mode,  dac_write,       dac_read,
                                    vga_write_row, vga_read_row,    vga_fill_row,
                                    vga_put_pixel, vga_select_bank, vga_select_bank};
const PictureOps vesa_picture_ops = {vesa_set_mode,  dac_write,
                                     dac_read,       vesa_write_row,
                                     vesa_read_row,  vesa_fill_row,
                                     vesa_put_pixel, vesa_select_read_bank,
                                     vesa_select_write_bank};

// ---------------------------------------------------------------------------
// Drivers

int vesa_mode_available(int mode) {
    uint8_t info[256];
    if (host_vesa_controller_info(info) != 0x004F) return -2;  // 4F00h
    // The mode list: 16-bit numbers up to FFFFh, at the offset kept at 14
    // (within this block on the host); a list that leaves the block ends it.
    const uint32_t list = static_cast<uint32_t>(info[14]) | (static_cast<uint32_t>(info[15]) << 8) |
                          (static_cast<uint32_t>(info[16]) << 16) | (static_cast<uint32_t>(info[17]) << 24);
    bool found = false;
    for (uint32_t p = list; p + 1 < 256; p += 2) {
        const uint16_t m = info_word(info, static_cast<int>(p));
        if (m == 0xFFFF) break;
        if (m == mode) {
            found = true;
            break;
        }
    }
    if (!found) return -2;
    if (host_vesa_mode_info(mode, info) != 0x004F) return -2;  // 4F01h
    return (info[0] & 1) ? 1 : -2;  // supported by the hardware
}

int select_driver(int index) {
    if (index < 0 || index >= picture_driver_count) return -2;
    const DriverMode& m = driver_modes[index];
    if (index > 0 && vesa_mode_available(m.mode) != 1) return -2;
    picture.index = static_cast<int16_t>(index);
    picture.mode = m.mode;
    picture.width = m.width;
    picture.height = m.height;
    picture.extent_a = m.extent_a;
    picture.extent_b = m.extent_b;
    picture.ops = index == 0 ? vga_picture_ops : vesa_picture_ops;
    // A kept picture is valid only for the driver that wrote it.
    std::remove(temp_paths.picture);
    return 1;
}

int driver_for_size(int width, int height) {
    for (int i = 0; i < picture_driver_count; ++i)
        if (width <= driver_modes[i].width && height <= driver_modes[i].height) return i;
    return -1;
}

std::string driver_size_name(int index) {
    const DriverMode& m = driver_modes[index];
    return std::to_string(m.width) + 'x' + std::to_string(m.height);
}

int driver_named(const char* size) {
    for (int i = 0; i < picture_driver_count; ++i)
        if (driver_size_name(i) == size) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// The current driver's operations

int set_picture_mode() { return picture.ops.set_picture_mode(picture.mode, picture.mode_info); }
void picture_set_palette(const uint8_t* entries, int first, int count) {
    picture.ops.set_palette(entries, first, count);
}
void picture_get_palette(uint8_t* entries, int first, int count) {
    picture.ops.get_palette(entries, first, count);
}
void picture_write_row(int x, int count, int y, const uint8_t* source) {
    picture.ops.write_row(x, count, y, source);
}
void picture_read_row(int x, int count, int y, uint8_t* destination) {
    picture.ops.read_row(x, count, y, destination);
}
void picture_fill_row(int x, int count, int y, uint8_t colour) {
    picture.ops.fill_row(x, count, y, colour);
}
void picture_put_pixel(int x, int y, uint8_t colour) { picture.ops.put_pixel(x, y, colour); }
void select_read_bank(int bank) { picture.ops.select_read_bank(bank); }
void select_write_bank(int bank) { picture.ops.select_write_bank(bank); }

uint8_t* picture_row_for_writing(int y, int& split) {
    split = 0;
    if (y < 0 || y >= picture.height) return nullptr;
    const uint32_t offset = picture_offset(0, y);
    if (picture.index == 0) {
        split = picture.width;
        return vga_memory() + offset;
    }
    const uint32_t position = offset % bank_bytes;
    select_write_bank(static_cast<int>(offset / bank_bytes));
    split = static_cast<int>(std::min<uint32_t>(picture.width, bank_bytes - position));
    return write_bank_window() + position;
}

void picture_changed() { host_mark_dirty(); }

uint8_t* picture_row_direct(int y) {
    if (y < 0 || y >= picture.height) return nullptr;
    return host_video().linear + picture_offset(0, y);
}

// ---------------------------------------------------------------------------
// The kept picture

int save_picture_file(const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return -2;
    uint8_t palette[768];
    picture_get_palette(palette, 0, 256);
    bool ok = std::fwrite(palette, 1, sizeof palette, f) == sizeof palette;
    uint32_t remaining = static_cast<uint32_t>(picture.width) * static_cast<uint32_t>(picture.height);
    // Each bank in two halves of 32 KB.
    for (int bank = 0; ok && remaining > 0; ++bank) {
        select_read_bank(bank);
        const uint8_t* window = read_bank_window();
        for (uint32_t half = 0; half < 2 && ok && remaining > 0; ++half) {
            const uint32_t n = std::min(remaining, half_bank);
            ok = std::fwrite(window + half * half_bank, 1, n, f) == n;
            remaining -= n;
        }
    }
    if (std::fclose(f) != 0) ok = false;
    // A partial picture would be shown by "View" as if it were whole.
    if (!ok) std::remove(path);
    return ok ? 1 : -2;
}

int show_picture_file(const char* path) {
    set_picture_mode();
    std::FILE* f = std::fopen(path, "rb");
    uint8_t palette[768];
    if (!f || std::fread(palette, 1, sizeof palette, f) != sizeof palette) {
        if (f) std::fclose(f);
        show_picture_text(1, 1, "No image rendered!");
        return -2;
    }
    picture_set_palette(palette, 0, 256);
    uint32_t remaining = static_cast<uint32_t>(picture.width) * static_cast<uint32_t>(picture.height);
    // A short file leaves the rest of the picture as the mode set cleared it.
    bool more = true;
    for (int bank = 0; more && remaining > 0; ++bank) {
        select_write_bank(bank);
        uint8_t* window = write_bank_window();
        for (uint32_t half = 0; half < 2 && more && remaining > 0; ++half) {
            const uint32_t n = std::min(remaining, half_bank);
            more = std::fread(window + half * half_bank, 1, n, f) == n;
            remaining -= n;
        }
    }
    std::fclose(f);
    host_mark_dirty();
    return 1;
}

void flash_background() {
    uint8_t rgb[3], inverted[3];
    picture_get_palette(rgb, 0, 1);
    for (int c = 0; c < 3; ++c) inverted[c] = static_cast<uint8_t>(rgb[c] ^ 0x3F);
    picture_set_palette(inverted, 0, 1);
    // About 110 ms.
    const uint32_t start = host_clock_ticks();
    while (host_ticks_since(start) < 2) {
    }
    picture_set_palette(rgb, 0, 1);
}

void palette_to_8bit(const uint8_t in[768], uint8_t out[768]) {
    for (int i = 0; i < 768; ++i) out[i] = static_cast<uint8_t>(in[i] * 4);
}
