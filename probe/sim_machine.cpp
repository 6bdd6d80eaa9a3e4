// Simulated PCs: each card answers the BIOS calls, ports and memory the way
// the real card does, as far as the probes can tell.
#include <array>
#include <cstring>
#include <vector>

#include "pc_hardware.h"

namespace {

constexpr std::uint8_t open_bus = 0xFF;  // what a read from nothing returns

// ---- The machines by name ------------------------------------------------------

constexpr MachineSpec vga_with(const char* name, const char* summary, SvgaChip chip,
                               std::uint16_t video_kb)
{
    MachineSpec spec{};
    spec.name = name;
    spec.summary = summary;
    spec.main_card = MainCard::vga;
    spec.dcc_active = 0x08;  // VGA with analog colour monitor
    spec.chip = chip;
    spec.video_kb = video_kb;
    return spec;
}

constexpr MachineSpec with_add_on(MachineSpec spec, AddOnBoard board)
{
    spec.add_on = board;
    return spec;
}

constexpr MachineSpec mono_only(const char* name, const char* summary, MonoCard card)
{
    MachineSpec spec{};
    spec.name = name;
    spec.summary = summary;
    spec.mono_card = card;
    spec.video_mode = 0x07;
    return spec;
}

constexpr MachineSpec ega(const char* name, const char* summary, std::uint8_t memory,
                          std::uint8_t switches, bool on_mono)
{
    MachineSpec spec{};
    spec.name = name;
    spec.summary = summary;
    spec.main_card = MainCard::ega;
    spec.main_on_mono = on_mono;
    spec.ega_memory = memory;
    spec.ega_switches = switches;
    spec.video_mode = on_mono ? 0x07 : 0x03;
    return spec;
}

constexpr MachineSpec cga_beside(const char* name, const char* summary, MonoCard card,
                                 std::uint8_t mode)
{
    MachineSpec spec{};
    spec.name = name;
    spec.summary = summary;
    spec.main_card = MainCard::cga;
    spec.mono_card = card;
    spec.video_mode = mode;
    return spec;
}

constexpr MachineSpec with_mono(MachineSpec spec, const char* name, const char* summary,
                                MonoCard card)
{
    spec.name = name;
    spec.summary = summary;
    spec.mono_card = card;
    if (spec.main_card == MainCard::vga) {
        spec.dcc_alternate = 0x01;  // the VGA BIOS sees any card at 3B4h as an MDA
    }
    return spec;
}

constexpr MachineSpec plain_vga = vga_with("vga", "VGA on a PS/2 colour monitor", SvgaChip::none, 256);
constexpr MachineSpec ega_colour =
    ega("ega-color", "EGA with 256K on an enhanced colour monitor", 3, 0x09, false);

constexpr MachineSpec machines[] = {
    MachineSpec{.name = "none", .summary = "no video adapter at all"},
    mono_only("mda", "monochrome display adapter", MonoCard::mda),
    mono_only("hercules", "Hercules graphics card", MonoCard::hercules),
    mono_only("hercules-plus", "Hercules Plus graphics card", MonoCard::hercules_plus),
    mono_only("hercules-incolor", "Hercules In Color card", MonoCard::hercules_incolor),
    cga_beside("cga", "colour graphics adapter", MonoCard::none, 0x03),
    cga_beside("cga+mda", "CGA, active in a colour mode, beside an MDA", MonoCard::mda, 0x03),
    cga_beside("mda+cga", "MDA, active in mode 7, beside a CGA", MonoCard::mda, 0x07),
    ega_colour,
    ega("ega-color-64k", "EGA with 64K on an enhanced colour monitor", 0, 0x09, false),
    ega("ega-mono", "EGA with 256K on a monochrome monitor", 3, 0x0B, true),
    with_mono(ega_colour, "ega-color+mda", "EGA on an enhanced colour monitor beside an MDA",
              MonoCard::mda),
    MachineSpec{.name = "mcga", .summary = "MCGA on a PS/2 colour monitor",
                .main_card = MainCard::mcga, .dcc_active = 0x0C},
    plain_vga,
    MachineSpec{.name = "vga-mono", .summary = "VGA on a PS/2 monochrome monitor",
                .main_card = MainCard::vga, .main_on_mono = true, .dcc_active = 0x07,
                .video_mode = 0x07},
    with_mono(plain_vga, "vga+mda", "VGA beside an MDA", MonoCard::mda),
    with_mono(plain_vga, "vga+hercules-plus", "VGA beside a Hercules Plus card",
              MonoCard::hercules_plus),
    with_add_on(vga_with("vga-8514a", "VGA with an IBM 8514/a beside it", SvgaChip::none, 256),
                AddOnBoard::ibm8514),
    with_add_on(vga_with("vga-hgs", "VGA with a Hercules Graphics Station board beside it",
                         SvgaChip::none, 256),
                AddOnBoard::graphics_station),
    vga_with("vga-ahead-a", "SuperVGA, Ahead Systems type A chip", SvgaChip::ahead_a, 512),
    vga_with("vga-ahead-b", "SuperVGA, Ahead Systems type B chip", SvgaChip::ahead_b, 512),
    vga_with("vga-tseng3000", "SuperVGA, Tseng 3000 chip", SvgaChip::tseng3000, 512),
    vga_with("vga-tseng4000-256k", "SuperVGA, Tseng 4000 chip, 256K", SvgaChip::tseng4000, 256),
    vga_with("vga-tseng4000-512k", "SuperVGA, Tseng 4000 chip, 512K", SvgaChip::tseng4000, 512),
    vga_with("vga-tseng4000-1m", "SuperVGA, Tseng 4000 chip, 1M", SvgaChip::tseng4000, 1024),
    vga_with("vga-everex-256k", "SuperVGA, Everex board, 256K", SvgaChip::everex, 256),
    vga_with("vga-everex-512k", "SuperVGA, Everex board, 512K", SvgaChip::everex, 512),
    vga_with("vga-everex-trident-512k", "SuperVGA, Everex board with a Trident chip, 512K",
             SvgaChip::everex_trident, 512),
    vga_with("vga-trident", "SuperVGA, Trident chip", SvgaChip::trident, 512),
    vga_with("vga-ati-256k", "SuperVGA, ATI chip, 256K", SvgaChip::ati, 256),
    vga_with("vga-ati-512k", "SuperVGA, ATI chip, 512K", SvgaChip::ati, 512),
    vga_with("vga-video7-256k", "SuperVGA, Video7 chip, 256K", SvgaChip::video7, 256),
    vga_with("vga-video7-512k", "SuperVGA, Video7 chip, 512K", SvgaChip::video7, 512),
    vga_with("vga-paradise-256k", "SuperVGA, Paradise chip, 256K", SvgaChip::paradise, 256),
    vga_with("vga-paradise-512k", "SuperVGA, Paradise chip, 512K", SvgaChip::paradise, 512),
    vga_with("vga-ct-256k", "SuperVGA, Chips & Technologies chip, 256K", SvgaChip::chips, 256),
    vga_with("vga-ct-512k", "SuperVGA, Chips & Technologies chip, 512K", SvgaChip::chips, 512),
    vga_with("vga-oak-256k", "SuperVGA, Oak Technologies chip, 256K", SvgaChip::oak, 256),
    vga_with("vga-oak-512k", "SuperVGA, Oak Technologies chip, 512K", SvgaChip::oak, 512),
};

// ---- Card parts ----------------------------------------------------------------------

// An index register and the data registers it selects (CRTC, graphics
// controller, sequencer, vendor extensions). Registers that do not exist,
// or are write-only, read as the open bus.
struct RegisterFile {
    bool present = false;
    std::uint8_t index = 0;
    std::uint8_t index_mask = 0xFF;
    std::array<std::uint8_t, 256> value{};
    std::array<std::uint8_t, 256> writable{};  // bits that take a write
    std::array<bool, 256> readable{};

    void add(int reg, std::uint8_t start, std::uint8_t write_bits, bool can_read)
    {
        value[reg] = start;
        writable[reg] = write_bits;
        readable[reg] = can_read;
    }
    std::uint8_t read() const { return readable[index] ? value[index] : open_bus; }
    void write(std::uint8_t data)
    {
        value[index] = static_cast<std::uint8_t>((value[index] & ~writable[index]) | (data & writable[index]));
    }
};

// A 6845 (CGA, MDA, Hercules): 18 registers, only cursor and light pen readable.
RegisterFile crtc_6845()
{
    RegisterFile crtc;
    crtc.present = true;
    crtc.index_mask = 0x1F;
    for (int reg = 0; reg < 18; ++reg) {
        crtc.add(reg, 0, 0xFF, reg >= 14);
    }
    return crtc;
}

// The EGA's CRTC: 25 registers, cursor and start address readable.
RegisterFile crtc_ega()
{
    RegisterFile crtc;
    crtc.present = true;
    crtc.index_mask = 0x1F;
    for (int reg = 0; reg < 25; ++reg) {
        crtc.add(reg, 0, 0xFF, reg >= 12 && reg <= 15);
    }
    return crtc;
}

// The VGA's (and MCGA's) CRTC: all 25 registers readable.
RegisterFile crtc_vga()
{
    RegisterFile crtc;
    crtc.present = true;
    for (int reg = 0; reg < 25; ++reg) {
        crtc.add(reg, 0, 0xFF, true);
    }
    return crtc;
}

// ---- ROM images ---------------------------------------------------------------------------

const char* rom_title(const MachineSpec& spec)
{
    if (spec.main_card == MainCard::ega) {
        return "Enhanced Graphics Adapter BIOS  Version 1.02";
    }
    switch (spec.chip) {
    case SvgaChip::none: return "VGA compatible BIOS  Version 1.20";
    case SvgaChip::ahead_a:
    case SvgaChip::ahead_b: return "Ahead Systems VGA BIOS  Version 1.10";
    case SvgaChip::tseng3000: return "Tseng 3000 VGA BIOS  Version 2.01";
    case SvgaChip::tseng4000: return "Tseng 4000 VGA BIOS  Version 3.00";
    case SvgaChip::everex:
    case SvgaChip::everex_trident: return "Everex VGA BIOS  Version 1.20";
    case SvgaChip::trident: return "Trident VGA BIOS  Version 1.30";
    case SvgaChip::ati: return "ATI VGA BIOS  Version 1.02";
    case SvgaChip::video7: return "Video7 VGA BIOS  Version 1.50";
    case SvgaChip::paradise: return "Paradise VGA BIOS  Version 1.10";
    case SvgaChip::chips: return "Chips & Technologies VGA BIOS 1.00";
    case SvgaChip::oak: return "Oak Technologies VGA BIOS 1.00";
    }
    return "";
}

// An option ROM as the BIOS finds it: 55h AAh, its size in 512-byte blocks,
// a jump to the entry point, texts, and a checksum byte making the sum 0.
std::vector<std::uint8_t> build_rom(const MachineSpec& spec)
{
    std::size_t size = 0;
    if (spec.main_card == MainCard::ega) {
        size = 16 * 1024;
    } else if (spec.main_card == MainCard::vga) {
        // a Graphics Station board has its registers in the top 4K of the segment
        size = spec.add_on == AddOnBoard::graphics_station ? 24 * 1024 : 32 * 1024;
    } else {
        return {};  // CGA, MDA, Hercules and MCGA have no ROM of their own here
    }
    std::vector<std::uint8_t> rom(size, 0x00);
    rom[0] = 0x55;
    rom[1] = 0xAA;
    rom[2] = static_cast<std::uint8_t>(size / 512);
    rom[3] = 0xE9;  // JMP near to the entry point at 0100h
    rom[4] = 0xFA;
    rom[5] = 0x00;
    const char* title = rom_title(spec);
    std::memcpy(rom.data() + 0x06, title, std::strlen(title));
    if (spec.chip == SvgaChip::ati) {
        std::memcpy(rom.data() + 0x40, "31", 2);  // what ATI's own software looks for
    }
    const char* notice = "Copyright (C) 1990  Kestrix simulated PC";
    std::memcpy(rom.data() + 0x48, notice, std::strlen(notice));
    const char* modes = spec.main_card == MainCard::ega ? "Modes 0-7, 0D-10h" : "Modes 0-7, 0D-13h";
    std::memcpy(rom.data() + 0x90, modes, std::strlen(modes));

    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        sum = static_cast<std::uint8_t>(sum + rom[i]);
    }
    rom[size - 1] = static_cast<std::uint8_t>(0x100 - sum);
    return rom;
}

// ---- The machine ---------------------------------------------------------------------------

class SimMachine final : public PcHardware {
public:
    explicit SimMachine(const MachineSpec& spec);

    void int10(Regs& regs) override;
    void int21(Regs& regs) override;
    std::uint8_t port_in(std::uint16_t port) override;
    void port_out(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t peek(std::uint16_t segment, std::uint16_t offset) override;
    void poke(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override;
    std::uint16_t peek_word(std::uint16_t segment, std::uint16_t offset) override;
    void poke_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) override;
    // nothing in this PC raises interrupts, so CLI and STI change nothing
    void disable_interrupts() override {}
    void enable_interrupts() override {}

private:
    bool is_vga() const { return spec_.main_card == MainCard::vga; }
    bool has_ps2_bios() const { return is_vga() || spec_.main_card == MainCard::mcga; }
    bool has_ega_bios() const { return is_vga() || spec_.main_card == MainCard::ega; }
    std::uint8_t mono_status();
    std::uint8_t* memory_at(std::uint32_t linear, bool for_write);
    void write_graphics_controller(std::uint8_t value);

    MachineSpec spec_;

    // CRT controllers at 3B4h and 3D4h
    RegisterFile crtc_mono_;
    RegisterFile crtc_colour_;
    std::uint32_t status_reads_ = 0;  // the retrace bits follow the reads

    // VGA graphics controller (3CEh), sequencer (3C4h) and vendor registers
    RegisterFile graphics_;
    RegisterFile sequencer_;
    RegisterFile ati_;             // 1CEh/1CFh
    RegisterFile oak_;             // 3DEh/3DFh
    bool has_segment_select_ = false;
    std::uint8_t segment_select_ = 0;  // Tseng 3CDh

    // Graphics Station host interface: control, address, mode
    std::uint16_t station_control_ = 0;
    std::uint16_t station_address_ = 0;
    std::uint16_t station_mode_ = 0;

    // memory
    std::array<std::uint8_t, 0x400> vectors_{};   // 0000:0000 interrupt vectors
    std::vector<std::uint8_t> mono_ram_;          // B000h
    std::vector<std::uint8_t> colour_ram_;        // B800h, banked on a Paradise
    std::vector<std::uint8_t> rom_;               // C000h
    std::uint8_t scratch_ = 0;                    // where writes to nothing go
};

SimMachine::SimMachine(const MachineSpec& spec) : spec_(spec), rom_(build_rom(spec))
{
    const bool main_colour = spec.main_card != MainCard::none && !spec.main_on_mono;
    RegisterFile main_crtc = spec.main_card == MainCard::cga   ? crtc_6845()
                             : spec.main_card == MainCard::ega ? crtc_ega()
                                                               : crtc_vga();
    if (spec.main_card != MainCard::none) {
        (main_colour ? crtc_colour_ : crtc_mono_) = main_crtc;
    }
    if (spec.mono_card != MonoCard::none) {
        crtc_mono_ = crtc_6845();
    }

    // text memory as the BIOS leaves it after a clear screen: blanks, attribute 07h
    auto blank_text = [](std::vector<std::uint8_t>& ram) {
        for (std::size_t i = 0; i < ram.size(); ++i) {
            ram[i] = (i % 2 == 0) ? 0x20 : 0x07;
        }
    };
    if (crtc_mono_.present) {
        mono_ram_.resize(32 * 1024);
        blank_text(mono_ram_);
    }
    if (main_colour) {
        std::size_t size = 32 * 1024;
        if (spec.chip == SvgaChip::paradise) {
            size = static_cast<std::size_t>(spec.video_kb) * 1024;
        }
        colour_ram_.resize(size);
        blank_text(colour_ram_);
    }

    if (is_vga()) {
        graphics_.present = true;
        graphics_.index_mask = 0x0F;
        constexpr std::uint8_t mode3_graphics[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
        for (int reg = 0; reg < 9; ++reg) {
            graphics_.add(reg, mode3_graphics[reg], 0xFF, true);
        }
        sequencer_.present = true;
        constexpr std::uint8_t mode3_sequencer[5] = {0x03, 0x00, 0x03, 0x00, 0x02};
        for (int reg = 0; reg < 5; ++reg) {
            sequencer_.add(reg, mode3_sequencer[reg], 0xFF, true);
        }
    }

    switch (spec.chip) {
    case SvgaChip::none: break;
    case SvgaChip::ahead_a:
    case SvgaChip::ahead_b:
        // extension enable: the high nibble takes the key, the low one is the chip type
        graphics_.add(0x0F, spec.chip == SvgaChip::ahead_b ? 0x01 : 0x00, 0xF0, true);
        break;
    case SvgaChip::tseng3000: has_segment_select_ = true; break;
    case SvgaChip::tseng4000: {
        has_segment_select_ = true;
        crtc_colour_.add(0x33, 0x00, 0x0F, true);  // extended start address
        // register 37h: bits 0-1 memory bus width, bit 3 DRAM size
        const std::uint8_t config = spec.video_kb >= 1024 ? 0x0B : spec.video_kb >= 512 ? 0x0A : 0x03;
        crtc_colour_.add(0x37, config, 0x00, true);
        break;
    }
    case SvgaChip::everex:
    case SvgaChip::everex_trident: break;  // known by its BIOS
    case SvgaChip::trident:
        sequencer_.add(0x0B, 0x04, 0x00, true);  // chip version
        break;
    case SvgaChip::ati:
        ati_.present = true;
        for (int reg = 0xA0; reg <= 0xBF; ++reg) {
            ati_.add(reg, 0x00, 0xFF, true);
        }
        ati_.value[0xBB] = spec.video_kb >= 512 ? 0x20 : 0x00;
        break;
    case SvgaChip::video7: break;  // known by its BIOS
    case SvgaChip::paradise:
        // PR0A/PR0B bank offsets, PR1 memory size, PR2-PR4; PR5 locks them
        for (int reg = 0x09; reg <= 0x0E; ++reg) {
            graphics_.add(reg, 0x00, 0xFF, true);
        }
        graphics_.value[0x0B] = spec.video_kb >= 512 ? 0x80 : 0x00;
        graphics_.add(0x0F, 0x00, 0x07, true);
        break;
    case SvgaChip::chips: break;  // known by its BIOS
    case SvgaChip::oak:
        oak_.present = true;
        oak_.index_mask = 0x1F;
        for (int reg = 0; reg < 0x20; ++reg) {
            oak_.add(reg, 0x00, 0xFF, true);
        }
        oak_.value[0x0D] = spec.video_kb >= 512 ? 0x80 : 0x00;
        break;
    }

    if (spec.add_on == AddOnBoard::ibm8514) {
        // the adapter interface driver's entry in vector 7Fh: 1F00:0112
        vectors_[0x7F * 4 + 0] = 0x12;
        vectors_[0x7F * 4 + 1] = 0x01;
        vectors_[0x7F * 4 + 2] = 0x00;
        vectors_[0x7F * 4 + 3] = 0x1F;
    }
}

void SimMachine::int10(Regs& regs)
{
    const std::uint8_t ah = hi(regs.ax);
    const std::uint8_t al = lo(regs.ax);
    if (ah == 0x0F) {  // current video mode: columns, mode, page 0
        const std::uint8_t columns = (spec_.video_mode <= 1) ? 40 : 80;
        regs.ax = make_word(columns, spec_.video_mode);
        regs.bx = lo(regs.bx);
        return;
    }
    if (ah == 0x1A && al == 0x00 && has_ps2_bios()) {  // display combination code
        regs.ax = make_word(ah, 0x1A);
        regs.bx = make_word(spec_.dcc_alternate, spec_.dcc_active);
        return;
    }
    if (ah == 0x12 && lo(regs.bx) == 0x10 && has_ega_bios()) {  // EGA information
        const std::uint8_t switches = is_vga() ? (spec_.main_on_mono ? 0x0B : 0x09) : spec_.ega_switches;
        regs.bx = make_word(spec_.main_on_mono ? 1 : 0, is_vga() ? 3 : spec_.ega_memory);
        regs.cx = make_word(0x00, switches);
        return;
    }
    const std::uint8_t memory_blocks = static_cast<std::uint8_t>(spec_.video_kb / 256);
    switch (spec_.chip) {
    case SvgaChip::video7:
        if (regs.ax == 0x6F00) {
            regs.bx = 0x5637;  // "V7"
        } else if (regs.ax == 0x6F07) {
            regs.ax = make_word(static_cast<std::uint8_t>(0x80 | memory_blocks), 0x6F);  // VRAM, 256K blocks
            regs.bx = 0x5170;
        }
        break;
    case SvgaChip::chips:
        if (regs.ax == 0x5F00) {
            regs.ax = 0x5F5F;
            regs.bx = make_word(static_cast<std::uint8_t>(memory_blocks / 2), 0x20);  // memory, chip 20h
        }
        break;
    case SvgaChip::everex:
    case SvgaChip::everex_trident:
        if (regs.ax == 0x7000) {
            regs.ax = 0x7070;
            // CH bits 6-7: 256K, 512K, 1M, 2M; DX: board number and revision
            const std::uint8_t size_bits = spec_.video_kb >= 1024 ? 0x80 : spec_.video_kb >= 512 ? 0x40 : 0x00;
            regs.cx = make_word(size_bits, 0x02);
            regs.dx = spec_.chip == SvgaChip::everex_trident ? 0x6782 : 0x6731;
        }
        break;
    default: break;
    }
}

void SimMachine::int21(Regs& regs)
{
    if (hi(regs.ax) == 0x35) {  // get interrupt vector AL into ES:BX
        const int at = lo(regs.ax) * 4;
        regs.bx = make_word(vectors_[at + 1], vectors_[at]);
        regs.es = make_word(vectors_[at + 3], vectors_[at + 2]);
    }
}

std::uint8_t SimMachine::mono_status()
{
    // bit 7: vertical retrace on Hercules cards (900 reads of picture, 100 of
    // retrace); bits 4-6 the card's id; an MDA leaves bit 7 floating high
    ++status_reads_;
    const bool in_retrace = status_reads_ % 1000 >= 900;
    switch (spec_.mono_card) {
    case MonoCard::mda: return static_cast<std::uint8_t>(0xF0 | (status_reads_ & 1));
    case MonoCard::hercules: return in_retrace ? 0x00 : 0x80;
    case MonoCard::hercules_plus: return in_retrace ? 0x10 : 0x90;
    case MonoCard::hercules_incolor: return in_retrace ? 0x50 : 0xD0;
    case MonoCard::none: break;
    }
    // an EGA or VGA on the mono side: bit 3 retrace, bit 7 not driven
    return static_cast<std::uint8_t>(in_retrace ? 0x09 : 0x00);
}

std::uint8_t SimMachine::port_in(std::uint16_t port)
{
    switch (port) {
    case 0x3B5: return crtc_mono_.present ? crtc_mono_.read() : open_bus;
    case 0x3BA: return crtc_mono_.present ? mono_status() : open_bus;
    case 0x3D5: return crtc_colour_.present ? crtc_colour_.read() : open_bus;
    case 0x3DA:
        if (!crtc_colour_.present) {
            return open_bus;
        }
        ++status_reads_;
        return status_reads_ % 1000 >= 900 ? 0x09 : 0x00;
    case 0x3CF: return graphics_.present ? graphics_.read() : open_bus;
    case 0x3C5: return sequencer_.present ? sequencer_.read() : open_bus;
    case 0x3CD: return has_segment_select_ ? segment_select_ : open_bus;
    case 0x1CF: return ati_.present ? ati_.read() : open_bus;
    case 0x3DE:  // index register: the chip id in the top three bits
        return oak_.present ? static_cast<std::uint8_t>(0x60 | oak_.index) : open_bus;
    case 0x3DF: return oak_.present ? oak_.read() : open_bus;
    default: return open_bus;  // index registers of the 6845 and VGA read as nothing here
    }
}

void SimMachine::write_graphics_controller(std::uint8_t value)
{
    const std::uint8_t index = graphics_.index;
    // a Paradise keeps its bank registers locked until 05h is in PR5
    if (spec_.chip == SvgaChip::paradise && index >= 0x09 && index <= 0x0E &&
        (graphics_.value[0x0F] & 0x07) != 0x05) {
        return;
    }
    graphics_.write(value);
}

void SimMachine::port_out(std::uint16_t port, std::uint8_t value)
{
    auto select = [value](RegisterFile& file) {
        if (file.present) {
            file.index = static_cast<std::uint8_t>(value & file.index_mask);
        }
    };
    switch (port) {
    case 0x3B4: select(crtc_mono_); break;
    case 0x3B5:
        if (crtc_mono_.present) {
            crtc_mono_.write(value);
        }
        break;
    case 0x3D4: select(crtc_colour_); break;
    case 0x3D5:
        if (crtc_colour_.present) {
            crtc_colour_.write(value);
        }
        break;
    case 0x3CE: select(graphics_); break;
    case 0x3CF:
        if (graphics_.present) {
            write_graphics_controller(value);
        }
        break;
    case 0x3C4: select(sequencer_); break;
    case 0x3C5:
        if (sequencer_.present) {
            sequencer_.write(value);
        }
        break;
    case 0x3CD:
        if (has_segment_select_) {
            segment_select_ = value;
        }
        break;
    case 0x1CE: select(ati_); break;
    case 0x1CF:
        if (ati_.present) {
            ati_.write(value);
        }
        break;
    case 0x3DE: select(oak_); break;
    case 0x3DF:
        if (oak_.present) {
            oak_.write(value);
        }
        break;
    default: break;
    }
}

// The byte at a linear address, or nullptr where nothing answers; ROM
// bytes are read-only, so a write finds nothing there.
std::uint8_t* SimMachine::memory_at(std::uint32_t linear, bool for_write)
{
    if (linear < vectors_.size()) {
        return &vectors_[linear];
    }
    if (linear >= 0xB0000 && linear < 0xB8000 && !mono_ram_.empty()) {
        return &mono_ram_[(linear - 0xB0000) % mono_ram_.size()];
    }
    if (linear >= 0xB8000 && linear < 0xC0000 && !colour_ram_.empty()) {
        std::uint32_t at = linear - 0xB8000;
        if (spec_.chip == SvgaChip::paradise) {
            at += static_cast<std::uint32_t>(graphics_.value[0x09] & 0x7F) * 4096;  // 4K bank steps
        }
        return &colour_ram_[at % colour_ram_.size()];
    }
    if (linear >= 0xC0000 && linear - 0xC0000 < rom_.size() && !for_write) {
        return &rom_[linear - 0xC0000];
    }
    return nullptr;
}

std::uint8_t SimMachine::peek(std::uint16_t segment, std::uint16_t offset)
{
    const std::uint32_t linear = segment * 16u + offset;
    const std::uint8_t* byte = memory_at(linear, false);
    return byte != nullptr ? *byte : open_bus;
}

void SimMachine::poke(std::uint16_t segment, std::uint16_t offset, std::uint8_t value)
{
    std::uint8_t* byte = memory_at(segment * 16u + offset, true);
    (byte != nullptr ? *byte : scratch_) = value;
}

std::uint16_t SimMachine::peek_word(std::uint16_t segment, std::uint16_t offset)
{
    const std::uint32_t linear = segment * 16u + offset;
    if (spec_.add_on == AddOnBoard::graphics_station) {
        switch (linear) {
        case 0xC7D00: return station_control_;
        case 0xC7E00: return station_address_;
        case 0xC7F00: return station_mode_;
        case 0xC7000:
            // mode 0600h reads the board's memory at the address register:
            // here a fixed pattern, different at every address
            if (station_mode_ == 0x0600) {
                return static_cast<std::uint16_t>(station_address_ * 0x9E37u + 0x5A5Au);
            }
            return 0x0000;
        default: break;
        }
    }
    return make_word(peek(segment, static_cast<std::uint16_t>(offset + 1)), peek(segment, offset));
}

void SimMachine::poke_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value)
{
    const std::uint32_t linear = segment * 16u + offset;
    if (spec_.add_on == AddOnBoard::graphics_station) {
        switch (linear) {
        case 0xC7D00: station_control_ = value; return;
        case 0xC7E00: station_address_ = value; return;
        case 0xC7F00: station_mode_ = value; return;
        default: break;
        }
    }
    poke(segment, offset, lo(value));
    poke(segment, static_cast<std::uint16_t>(offset + 1), hi(value));
}

}  // namespace

const MachineSpec* machine_table(int& count)
{
    count = static_cast<int>(sizeof machines / sizeof machines[0]);
    return machines;
}

const MachineSpec* find_machine(const char* name)
{
    for (const MachineSpec& spec : machines) {
        if (std::strcmp(spec.name, name) == 0) {
            return &spec;
        }
    }
    return nullptr;
}

std::unique_ptr<PcHardware> make_sim_machine(const MachineSpec& spec)
{
    return std::make_unique<SimMachine>(spec);
}
