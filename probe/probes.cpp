// The probe steps: BIOS calls and port tests, each writing its report lines.
#include <cstring>

#include "kestrix.h"

namespace {

constexpr const char* found_text = "FOUND";
constexpr const char* no_text = "no   ";
constexpr const char* skip_text = "skip ";

constexpr int result_column = 70;
constexpr int register_column = 45;   // AH; AL..DL follow every three columns
constexpr int text_column = 20;       // step 6 text and the display names

// Adapter codes the steps test for.
constexpr std::uint8_t adapter_mda = 1;
constexpr std::uint8_t adapter_vga = 6;

// Ports and memory.
constexpr std::uint16_t gc_index = 0x3CE;     // graphics controller, data at 3CFh
constexpr std::uint16_t seq_index = 0x3C4;    // sequencer, data at 3C5h
constexpr std::uint16_t crtc_colour = 0x3D4;  // CRT controller of the colour side
constexpr std::uint16_t crtc_mono = 0x3B4;    // ... and of the monochrome side
constexpr std::uint16_t mda_status = 0x3BA;
constexpr std::uint16_t rom_segment = 0xC000; // video BIOS ROM

void put_result(KestrixState& state, int line, const char* result)
{
    put_text(state.report_lines, line, result_column, result);
}

// The eight register bytes after a BIOS call, under "ah" ... "dl".
void put_registers(KestrixState& state, int line, const Regs& regs)
{
    const std::uint8_t bytes[8] = {hi(regs.ax), lo(regs.ax), hi(regs.bx), lo(regs.bx),
                                   hi(regs.cx), lo(regs.cx), hi(regs.dx), lo(regs.dx)};
    for (int i = 0; i < 8; ++i) {
        put_hex(state.report_lines, line, register_column + 3 * i, bytes[i]);
    }
}

// Adapter name immediately followed by monitor name, from column 20.
void put_display(KestrixState& state, int line, DisplayPair pair)
{
    const char* adapter = adapter_name(pair.adapter);
    put_text(state.report_lines, line, text_column, adapter);
    put_text(state.report_lines, line, text_column + static_cast<int>(std::strlen(adapter)),
             monitor_name(pair.monitor));
}

bool either_adapter_is(const KestrixState& state, std::uint8_t low, std::uint8_t high)
{
    const std::uint8_t a = state.active_display.adapter;
    const std::uint8_t b = state.inactive_display.adapter;
    return (a >= low && a <= high) || (b >= low && b <= high);
}

// Indexed registers: write the index, then read or write the data port.
std::uint8_t read_indexed(PcHardware& pc, std::uint16_t index_port, std::uint8_t index)
{
    pc.port_out(index_port, index);
    return pc.port_in(static_cast<std::uint16_t>(index_port + 1));
}

void write_indexed(PcHardware& pc, std::uint16_t index_port, std::uint8_t index, std::uint8_t value)
{
    pc.port_out(index_port, index);
    pc.port_out(static_cast<std::uint16_t>(index_port + 1), value);
}

// A 16-bit OUT to an index port reaches the card as the index (low byte)
// and then the data (high byte) on the next port.
void out_word(PcHardware& pc, std::uint16_t port, std::uint16_t value)
{
    write_indexed(pc, port, lo(value), hi(value));
}

// ---- SuperVGA probes; each answers found and sets its memory code ----

bool probe_ibm8514(KestrixState&, PcHardware& pc, std::uint8_t& memory_code)
{
    // its adapter interface driver hooks interrupt 7Fh
    Regs regs{};
    regs.ax = 0x357F;
    pc.int21(regs);
    memory_code = 0;
    return regs.es != 0 || regs.bx != 0;
}

bool probe_graphics_station(KestrixState&, PcHardware& pc, std::uint8_t& memory_code)
{
    // its host interface registers lie in the ROM segment; a ROM ignores the writes
    memory_code = 0;
    pc.poke_word(rom_segment, 0x7D00, 0xC000);
    pc.poke_word(rom_segment, 0x7E00, 0x0000);
    if (pc.peek_word(rom_segment, 0x7E00) != 0x0000) {
        return false;
    }
    pc.poke_word(rom_segment, 0x7F00, 0x0700);
    if (pc.peek_word(rom_segment, 0x7F00) != 0x0700) {
        return false;
    }
    pc.poke_word(rom_segment, 0x7E00, 0x01C0);
    pc.poke_word(rom_segment, 0x7F00, 0x0600);
    const std::uint16_t b = pc.peek_word(rom_segment, 0x7000);
    pc.poke_word(rom_segment, 0x7E00, 0x01E0);
    pc.poke_word(rom_segment, 0x7F00, 0x0600);
    const std::uint16_t a = pc.peek_word(rom_segment, 0x7000);
    if (a == b) {
        return false;
    }
    memory_code = 3;
    return true;
}

// Ahead: the extension enable register reads back 20h (type A) or 21h (type B).
std::uint8_t ahead_test(PcHardware& pc)
{
    out_word(pc, gc_index, 0x200F);
    const std::uint8_t value = pc.port_in(gc_index + 1);
    if (value == 0x20) {
        return 1;
    }
    return value == 0x21 ? 2 : 0;
}

const SharedTest& shared_ahead(KestrixState& state, PcHardware& pc)
{
    if (!state.ahead_test.done) {
        state.ahead_test = {true, ahead_test(pc), 0};
    }
    return state.ahead_test;
}

bool probe_ahead_a(KestrixState& state, PcHardware& pc, std::uint8_t& memory_code)
{
    memory_code = 0;
    return shared_ahead(state, pc).answer == 1;
}

bool probe_ahead_b(KestrixState& state, PcHardware& pc, std::uint8_t& memory_code)
{
    memory_code = 0;
    return shared_ahead(state, pc).answer == 2;
}

// Tseng: 1 for the segment select register at 3CDh, 1 more for CRTC
// register 33h; both mean a 4000, whose register 37h tells the memory.
SharedTest tseng_test(PcHardware& pc)
{
    SharedTest result{true, 0, 0};

    const std::uint8_t kept_crtc = read_indexed(pc, crtc_colour, 0x33);
    write_indexed(pc, crtc_colour, 0x33, 0x0A);
    if ((read_indexed(pc, crtc_colour, 0x33) & 0x0F) == 0x0A) {
        write_indexed(pc, crtc_colour, 0x33, 0x05);
        if ((read_indexed(pc, crtc_colour, 0x33) & 0x0F) == 0x05) {
            ++result.answer;
        }
    }
    // put back what was there whatever the answer: a register we wrote is
    // no longer ours to leave changed
    write_indexed(pc, crtc_colour, 0x33, kept_crtc);

    constexpr std::uint16_t segment_select = 0x3CD;
    const std::uint8_t kept_segment = pc.port_in(segment_select);
    pc.port_out(segment_select, 0xAA);
    if (pc.port_in(segment_select) == 0xAA) {
        pc.port_out(segment_select, 0x55);
        if (pc.port_in(segment_select) == 0x55) {
            ++result.answer;
        }
    }
    pc.port_out(segment_select, kept_segment);

    if (result.answer == 2) {
        const std::uint8_t r = read_indexed(pc, crtc_colour, 0x37);
        const int code = (r & 3) + ((r & 8) != 0 ? 2 : 0) - 2;
        result.memory_code = static_cast<std::uint8_t>(code < 0 ? 0 : code);
    }
    return result;
}

const SharedTest& shared_tseng(KestrixState& state, PcHardware& pc)
{
    if (!state.tseng_test.done) {
        state.tseng_test = tseng_test(pc);
    }
    return state.tseng_test;
}

bool probe_tseng3000(KestrixState& state, PcHardware& pc, std::uint8_t& memory_code)
{
    memory_code = 0;
    return shared_tseng(state, pc).answer == 1;
}

bool probe_tseng4000(KestrixState& state, PcHardware& pc, std::uint8_t& memory_code)
{
    const SharedTest& test = shared_tseng(state, pc);
    memory_code = test.memory_code;
    return test.answer == 2;
}

// Everex: its BIOS answers function 70h (1); boards built on a Trident chip
// say so in DX (2). Without that BIOS a Trident shows its version in
// sequencer register 0Bh (2).
SharedTest everex_test(PcHardware& pc)
{
    SharedTest result{true, 0, 0};
    Regs regs{};
    regs.ax = 0x7000;
    pc.int10(regs);
    if (lo(regs.ax) == 0x70) {
        result.answer = 1;
        result.memory_code = (hi(regs.cx) & 0xC0) != 0 ? 2 : 1;
        const std::uint16_t board = regs.dx & 0xFFF0;
        if (board == 0x6780 || board == 0x2360) {
            result.answer = 2;
        }
        return result;
    }
    const std::uint8_t version = read_indexed(pc, seq_index, 0x0B);
    if (version >= 2 && version <= 15) {
        result.answer = 2;
    }
    return result;
}

const SharedTest& shared_everex(KestrixState& state, PcHardware& pc)
{
    if (!state.everex_test.done) {
        state.everex_test = everex_test(pc);
    }
    return state.everex_test;
}

bool probe_everex(KestrixState& state, PcHardware& pc, std::uint8_t& memory_code)
{
    const SharedTest& test = shared_everex(state, pc);
    memory_code = test.memory_code;
    return test.answer == 1;
}

bool probe_trident(KestrixState& state, PcHardware& pc, std::uint8_t& memory_code)
{
    const SharedTest& test = shared_everex(state, pc);
    memory_code = test.memory_code;
    return test.answer == 2;
}

bool probe_ati(KestrixState&, PcHardware& pc, std::uint8_t& memory_code)
{
    memory_code = 0;
    if (pc.peek_word(rom_segment, 0x0040) != 0x3133) {  // "31" in the ROM
        return false;
    }
    // the extended register pair is index/data: nothing may come between
    pc.disable_interrupts();
    pc.port_out(0x1CE, 0xBB);
    const std::uint8_t value = pc.port_in(0x1CF);
    pc.enable_interrupts();
    memory_code = (value & 0x20) != 0 ? 2 : 1;
    return true;
}

bool probe_video7(KestrixState&, PcHardware& pc, std::uint8_t& memory_code)
{
    memory_code = 0;
    Regs regs{};
    regs.ax = 0x6F00;
    pc.int10(regs);
    if (regs.bx != 0x5637) {  // "V7"
        return false;
    }
    regs = Regs{};
    regs.ax = 0x6F07;
    pc.int10(regs);
    memory_code = (hi(regs.ax) & 0x7F) > 1 ? 2 : 1;
    return true;
}

bool probe_paradise(KestrixState&, PcHardware& pc, std::uint8_t& memory_code)
{
    memory_code = 0;
    if (read_indexed(pc, gc_index, 0x09) != 0) {
        return false;
    }
    write_indexed(pc, gc_index, 0x0F, 0x05);  // unlock the bank registers

    // Two banks hold two different bytes at one address only if register
    // 09h really moves the window; every byte touched is put back.
    constexpr std::uint16_t segment = 0xB800;
    constexpr std::uint16_t offset = 0x07D0;
    write_indexed(pc, gc_index, 0x09, 0);
    const std::uint8_t old_first = pc.peek(segment, offset);
    pc.poke(segment, offset, 0x11);
    write_indexed(pc, gc_index, 0x09, 1);
    const std::uint8_t old_second = pc.peek(segment, offset);
    pc.poke(segment, offset, 0x22);
    write_indexed(pc, gc_index, 0x09, 0);
    const std::uint8_t back_first = pc.peek(segment, offset);
    pc.poke(segment, offset, old_first);
    write_indexed(pc, gc_index, 0x09, 1);
    const std::uint8_t back_second = pc.peek(segment, offset);
    pc.poke(segment, offset, old_second);
    // without banks the line above wrote the 11h back over the first byte
    write_indexed(pc, gc_index, 0x09, 0);
    pc.poke(segment, offset, old_first);

    if (back_first != 0x11 || back_second != 0x22) {
        return false;
    }
    memory_code = (read_indexed(pc, gc_index, 0x0B) & 0x80) != 0 ? 2 : 1;
    return true;
}

bool probe_chips(KestrixState&, PcHardware& pc, std::uint8_t& memory_code)
{
    memory_code = 0;
    Regs regs{};
    regs.ax = 0x5F00;
    pc.int10(regs);
    if (lo(regs.ax) != 0x5F) {
        return false;
    }
    memory_code = hi(regs.bx) >= 1 ? 2 : 1;
    return true;
}

bool probe_oak(KestrixState&, PcHardware& pc, std::uint8_t& memory_code)
{
    memory_code = 0;
    if ((pc.port_in(0x3DE) & 0xE0) != 0x60) {
        return false;
    }
    memory_code = (read_indexed(pc, 0x3DE, 0x0D) & 0x80) != 0 ? 2 : 1;
    return true;
}

struct SvgaProbe {
    int line;
    bool right_half;
    bool (*probe)(KestrixState& state, PcHardware& pc, std::uint8_t& memory_code);
};

// In the order they run | line | half | probe
constexpr SvgaProbe svga_probes[13] = {
    {16, false, probe_ibm8514},
    {16, true, probe_graphics_station},
    {17, false, probe_ahead_a},
    {17, true, probe_ahead_b},
    {18, false, probe_tseng3000},
    {18, true, probe_tseng4000},
    {19, false, probe_everex},
    {19, true, probe_trident},
    {20, false, probe_ati},
    {20, true, probe_video7},
    {21, false, probe_paradise},
    {21, true, probe_chips},
    {22, false, probe_oak},
};

}  // namespace

void store_display(KestrixState& state, DisplayPair pair)
{
    if (state.active_display.adapter == 0) {
        state.active_display = pair;
    } else {
        state.inactive_display = pair;
    }
}

bool probe_6845(PcHardware& pc, std::uint16_t port)
{
    const auto data_port = static_cast<std::uint16_t>(port + 1);
    pc.port_out(port, 0x0F);  // register 15, cursor address low: readable and harmless
    const std::uint8_t kept = pc.port_in(data_port);
    pc.port_out(data_port, 0x66);
    // give a slow card time to latch the value
    volatile int wait = 256;
    while (wait != 0) {
        wait = wait - 1;
    }
    const std::uint8_t value = pc.port_in(data_port);
    pc.port_out(data_port, kept);
    return value == 0x66;
}

void step_vga(KestrixState& state, PcHardware& pc)
{
    Regs regs{};
    regs.ax = 0x1A00;
    pc.int10(regs);
    put_registers(state, 3, regs);
    if (lo(regs.ax) != 0x1A) {
        put_result(state, 3, no_text);
        return;
    }
    const std::uint8_t active_code = lo(regs.bx);
    const std::uint8_t inactive_code = hi(regs.bx);
    if (inactive_code != 0) {
        state.inactive_display = display_combination(inactive_code);
    }
    state.active_display = display_combination(active_code);
    state.run_test_ega = 0;
    state.run_test_cga = 0;
    state.run_test_mda = 0;
    // The BIOS calls every card at 3B4h an MDA; steps 4 and 5 tell a Hercules.
    if (state.active_display.adapter == adapter_mda) {
        state.run_test_mda = 1;
        state.active_display.adapter = 0;
    }
    if (state.inactive_display.adapter == adapter_mda) {
        state.run_test_mda = 1;
        state.inactive_display.adapter = 0;
    }
    put_result(state, 3, found_text);
}

void step_ega(KestrixState& state, PcHardware& pc)
{
    if (state.run_test_ega == 0) {
        put_result(state, 4, skip_text);
        return;
    }
    Regs regs{};
    regs.ax = 0x1200;
    regs.bx = 0x0010;
    pc.int10(regs);
    put_registers(state, 4, regs);
    if (lo(regs.bx) == 0x10) {  // no EGA BIOS to change it
        put_result(state, 4, no_text);
        return;
    }
    const std::uint8_t memory_size = lo(regs.bx);
    const std::uint8_t switches = lo(regs.cx);
    DisplayPair ega{};
    ega.monitor = ega_switch_monitor(static_cast<std::uint8_t>(switches >> 1));
    // only the 64K card (size code 0) gets the "(64k)" name
    ega.adapter = memory_size == 0 ? 3 : 4;
    store_display(state, ega);
    // the EGA holds the addresses of the side its monitor belongs to
    if (ega.monitor == 1) {
        state.run_test_mda = 0;
    } else {
        state.run_test_cga = 0;
    }
    put_result(state, 4, found_text);
}

void step_cga(KestrixState& state, PcHardware& pc)
{
    if (state.run_test_cga == 0) {
        put_result(state, 5, skip_text);
        return;
    }
    if (probe_6845(pc, crtc_colour)) {
        store_display(state, {2, 2});
        put_result(state, 5, found_text);
    } else {
        put_result(state, 5, no_text);
    }
}

void step_mda_hercules(KestrixState& state, PcHardware& pc)
{
    if (state.run_test_mda == 0) {
        put_result(state, 6, skip_text);
        put_result(state, 7, skip_text);
        put_result(state, 8, skip_text);
        return;
    }
    if (!probe_6845(pc, crtc_mono)) {
        put_result(state, 6, no_text);
        put_result(state, 7, skip_text);
        put_result(state, 8, skip_text);
        return;
    }
    put_result(state, 6, found_text);

    // Only Hercules cards drive bit 7 of the status port (vertical retrace).
    const std::uint8_t first = pc.port_in(mda_status) & 0x80;
    bool changed = false;
    for (int i = 0; i < 0x8000 && !changed; ++i) {
        changed = (pc.port_in(mda_status) & 0x80) != first;
    }
    if (!changed) {
        put_result(state, 7, no_text);
        put_result(state, 8, skip_text);
        store_display(state, {1, 1});
        return;
    }
    put_result(state, 7, found_text);
    const std::uint8_t status = pc.port_in(mda_status);
    put_hex(state.report_lines, 7, 48, static_cast<std::uint8_t>(status + 0x80));
    switch (status & 0x70) {  // the card's id bits
    case 0x00: store_display(state, {128, 1}); break;
    case 0x10: store_display(state, {129, 1}); break;
    default: store_display(state, {130, 3}); break;
    }
}

void step_identify_active(KestrixState& state, PcHardware& pc)
{
    // An MCGA or VGA BIOS has already said which is which, with one display
    // or two; only without one does a second display need the mode test.
    if (either_adapter_is(state, 5, 6)) {
        put_text(state.report_lines, 8, text_column, "bl/bh from step 1");
    } else if (state.inactive_display.adapter == 0 && state.inactive_display.monitor == 0) {
        put_text(state.report_lines, 8, text_column, "single display is active");
    } else {
        Regs regs{};
        regs.ax = 0x0F00;
        pc.int10(regs);
        const std::uint8_t mode = lo(regs.ax);
        bool swap = false;
        if ((mode & 7) == 7) {
            put_text(state.report_lines, 8, text_column, "mono [");
            put_hex(state.report_lines, 8, text_column + 6, mode);
            put_text(state.report_lines, 8, text_column + 8, "h] mode: MDA is active");
            swap = state.active_display.monitor != 1;
        } else {
            put_text(state.report_lines, 8, text_column, "color [");
            put_hex(state.report_lines, 8, text_column + 7, mode);
            put_text(state.report_lines, 8, text_column + 9, "h] mode: MDA inactive");
            swap = state.inactive_display.monitor != 1;
        }
        if (swap) {
            const DisplayPair kept = state.active_display;
            state.active_display = state.inactive_display;
            state.inactive_display = kept;
        }
    }
    put_display(state, 9, state.active_display);
    put_display(state, 10, state.inactive_display);
}

void step_rom_peek(KestrixState& state, PcHardware& pc)
{
    if (!either_adapter_is(state, 3, 6)) {  // no EGA, MCGA or VGA: no ROM of interest
        state.line_count = 10;
        return;
    }
    state.line_count = 14;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 72; ++c) {
            const std::uint8_t byte = pc.peek(rom_segment, static_cast<std::uint16_t>(r * 72 + c));
            if (byte >= 32 && byte <= 126) {
                state.report_lines.line(12 + r)[3 + c] = static_cast<char>(byte);
            }
        }
    }
}

void step_super_vga(KestrixState& state, PcHardware& pc)
{
    if (!either_adapter_is(state, adapter_vga, adapter_vga)) {
        return;
    }
    state.line_count = 22;
    for (const SvgaProbe& entry : svga_probes) {
        std::uint8_t memory_code = 0;
        const bool found = entry.probe(state, pc, memory_code);
        const int column = entry.right_half ? 66 : 27;
        put_text(state.report_lines, entry.line, column, found ? found_text : no_text);
        if (found) {
            put_text(state.report_lines, entry.line, column + 6, memory_text(memory_code));
        }
    }
}

void run_probes(KestrixState& state, PcHardware& pc)
{
    state = KestrixState{};
    step_vga(state, pc);
    step_ega(state, pc);
    step_cga(state, pc);
    step_mda_hercules(state, pc);
    step_identify_active(state, pc);
    step_rom_peek(state, pc);
    step_super_vga(state, pc);
}
