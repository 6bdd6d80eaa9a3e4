// The probe steps one by one against the simulated machines.
#include <cstring>
#include <vector>

#include "kestrix_test_support.h"

namespace {

using kestrix_test::probe_machine;
using kestrix_test::report_line;

// Passes every call through to a simulated machine and notes the ones the
// tests ask about.
class WatchedPc : public PcHardware {
public:
    // Each watched machine is built new and owned here, so counts and register changes from one
    // test cannot reach another.
    explicit WatchedPc(const MachineSpec& spec) : pc_(make_sim_machine(spec)) {}

    int everex_calls = 0;          // INT 10h AX=7000h
    int ahead_key_writes = 0;      // 20h to the graphics controller data port
    int tseng_segment_writes = 0;  // AAh to 3CDh
    // Tracks the last disable or enable call passed through, starting as enabled, so that port_out
    // can tell in which state a write was made.
    bool interrupts_on = true;
    bool ati_index_with_interrupts_on = false;

    void int10(Regs& regs) override
    {
        // Compared before the call is forwarded, since regs is passed by reference and the BIOS
        // call may overwrite ax with its answer.
        everex_calls += regs.ax == 0x7000 ? 1 : 0;
        pc_->int10(regs);
    }
    void int21(Regs& regs) override { pc_->int21(regs); }
    std::uint8_t port_in(std::uint16_t port) override { return pc_->port_in(port); }
    void port_out(std::uint16_t port, std::uint8_t value) override
    {
        ahead_key_writes += (port == 0x3CF && value == 0x20) ? 1 : 0;
        tseng_segment_writes += (port == 0x3CD && value == 0xAA) ? 1 : 0;
        // Once set, the flag stays set: a single write to 1CEh with interrupts on is enough to
        // fail the test, whatever follows it.
        ati_index_with_interrupts_on |= port == 0x1CE && interrupts_on;
        pc_->port_out(port, value);
    }
    std::uint8_t peek(std::uint16_t s, std::uint16_t o) override { return pc_->peek(s, o); }
    void poke(std::uint16_t s, std::uint16_t o, std::uint8_t v) override { pc_->poke(s, o, v); }
    std::uint16_t peek_word(std::uint16_t s, std::uint16_t o) override { return pc_->peek_word(s, o); }
    void poke_word(std::uint16_t s, std::uint16_t o, std::uint16_t v) override { pc_->poke_word(s, o, v); }
    void disable_interrupts() override
    {
        interrupts_on = false;
        pc_->disable_interrupts();
    }
    void enable_interrupts() override
    {
        interrupts_on = true;
        pc_->enable_interrupts();
    }

private:
    std::unique_ptr<PcHardware> pc_;
};

// An unknown name is recorded as a test failure, but the test goes on with a default
// specification. That specification is static because the function returns a reference, which must
// outlive the call.
const MachineSpec& machine(const char* name)
{
    const MachineSpec* spec = find_machine(name);
    EXPECT_NE(spec, nullptr) << name;
    static const MachineSpec none{};
    return spec != nullptr ? *spec : none;
}

// Register 0Fh is selected through the index port and loaded with 42h, a value to recognise later.
// It is selected again before the final read, so the check does not depend on which index the
// probe leaves behind. The CGA answers at 3D4h only, hence the refusal at 3B4h.
TEST(Probe6845, FindsTheControllerAndPutsRegister15Back)
{
    const std::unique_ptr<PcHardware> pc = make_sim_machine(machine("cga"));
    pc->port_out(0x3D4, 0x0F);
    pc->port_out(0x3D5, 0x42);
    EXPECT_TRUE(probe_6845(*pc, 0x3D4));
    EXPECT_FALSE(probe_6845(*pc, 0x3B4));
    pc->port_out(0x3D4, 0x0F);
    EXPECT_EQ(pc->port_in(0x3D5), 0x42);
}

// The two pairs hold different numbers, so a second call that overwrote the active display instead
// of filling the inactive one would be noticed.
TEST(StoreDisplay, FirstActiveThenInactive)
{
    KestrixState state;
    store_display(state, {2, 2});
    store_display(state, {1, 1});
    EXPECT_EQ(state.active_display.adapter, 2);
    EXPECT_EQ(state.inactive_display.adapter, 1);
    EXPECT_EQ(state.inactive_display.monitor, 1);
}

// Code 9 is inside the table yet gives adapter 0, while 13 comes right after 12, the highest code
// looked up here as known. 7Fh and FFh are the largest signed and unsigned byte values; all three
// must reach the error names and not index past a table.
TEST(DisplayCombination, TableAndUnknownCodes)
{
    EXPECT_EQ(display_combination(8).adapter, 6);
    EXPECT_EQ(display_combination(8).monitor, 5);
    EXPECT_EQ(display_combination(12).adapter, 5);
    EXPECT_EQ(display_combination(9).adapter, 0);
    for (const std::uint8_t code : {std::uint8_t{13}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
        EXPECT_STREQ(adapter_name(display_combination(code).adapter), "ERROR! unknown adapter, ");
        EXPECT_STREQ(monitor_name(display_combination(code).monitor), "ERROR! unknown monitor.");
    }
}

TEST(StepVga, CodesPastTheTableAreReportedUnknown)
{
    MachineSpec spec = machine("vga");
    spec.dcc_active = 0xFF;    // the BIOS cannot tell
    spec.dcc_alternate = 0x0D;
    const KestrixState state = probe_machine(spec);
    // The bytes are register halves, high before low: AX is 1A 1A, then BH with the alternate code
    // 0D and BL with the active code FF. They take 23 columns from 45, and two spaces later the
    // verdict starts at column 70.
    EXPECT_EQ(report_line(state, 3).substr(45, 30), "1A 1A 0D FF 00 00 00 00  FOUND");
    const std::string unknown = "ERROR! unknown adapter, ERROR! unknown monitor.";
    EXPECT_EQ(report_line(state, 9).substr(20, unknown.size()), unknown);
    EXPECT_EQ(report_line(state, 10).substr(20, unknown.size()), unknown);
    EXPECT_EQ(state.line_count, 10);  // no adapter known to have a ROM worth showing
}

TEST(StepVga, MdaBesideIsLeftToTheMdaStep)
{
    const KestrixState state = probe_machine(machine("vga+mda"));
    EXPECT_EQ(report_line(state, 6).substr(70), "FOUND ");
    EXPECT_EQ(report_line(state, 7).substr(70), "no    ");
    EXPECT_EQ(report_line(state, 8).substr(20, 17), "bl/bh from step 1");
    EXPECT_EQ(report_line(state, 10).substr(20, 32), "MDA adapter, Monochrome monitor.");
}

TEST(StepEga, MonochromeEgaSkipsTheMdaStepAndLooksForACga)
{
    const KestrixState state = probe_machine(machine("ega-mono"));
    EXPECT_EQ(report_line(state, 4).substr(45), "12 00 01 03 00 0B 00 00  FOUND ");
    EXPECT_EQ(report_line(state, 5).substr(70), "no    ");
    for (int line = 6; line <= 8; ++line) {
        EXPECT_EQ(report_line(state, line).substr(70), "skip  ") << line;
    }
    EXPECT_EQ(report_line(state, 9).substr(20, 32), "EGA adapter, Monochrome monitor.");
    EXPECT_EQ(state.line_count, 14);
}

// The size goes in front of the adapter name and shifts the rest of the line. The monochrome EGA
// test expects "EGA adapter" directly at column 20, and so covers the case without the prefix.
TEST(StepEga, OnlyTheSmallestCardIsCalled64k)
{
    const KestrixState state = probe_machine(machine("ega-color-64k"));
    EXPECT_EQ(report_line(state, 9).substr(20, 42), "(64k) EGA adapter, Enhanced color monitor.");
}

TEST(StepIdentifyActive, ColourModeKeepsTheCgaActive)
{
    const KestrixState state = probe_machine(machine("cga+mda"));
    EXPECT_EQ(report_line(state, 8).substr(20, 30), "color [03h] mode: MDA inactive");
    EXPECT_EQ(report_line(state, 9).substr(20, 27), "CGA adapter, Color monitor.");
    EXPECT_EQ(report_line(state, 10).substr(20, 32), "MDA adapter, Monochrome monitor.");
}

TEST(StepMdaHercules, CardIdentifiedByTheStatusIdBits)
{
    const struct {
        const char* machine;
        const char* status;   // (v + 80h) at column 48; v is read in retrace, bit 7 clear
        const char* display;
    } cases[] = {
        {"hercules", "80", "Hercules adapter, Monochrome monitor."},
        {"hercules-plus", "90", "Hercules Plus adapter, Monochrome monitor."},
        {"hercules-incolor", "D0", "Hercules In Color adapter, Enhanced color monitor."},
    };
    // The shown status is the id bits plus 80h: id 10h gives 90h for the Plus and id 50h gives D0h
    // for the InColor. Each display text is compared over its own length, which leaves the padding
    // after it out of the check.
    for (const auto& c : cases) {
        const KestrixState state = probe_machine(machine(c.machine));
        EXPECT_EQ(report_line(state, 7).substr(48, 2), c.status) << c.machine;
        EXPECT_EQ(report_line(state, 7).substr(70), "FOUND ") << c.machine;
        EXPECT_EQ(report_line(state, 9).substr(20, std::strlen(c.display)), c.display) << c.machine;
    }
}

// ---- SuperVGA -------------------------------------------------------------------

struct Found {
    int line;
    bool right_half;
    const char* memory;
};

struct SvgaCase {
    const char* machine;
    std::vector<Found> found;  // every other probe place must say "no"
};

// Shared by the test that checks the places and the one that checks coverage. A new VGA machine
// needs a row here, or EveryVgaMachineIsCovered fails.
const std::vector<SvgaCase>& svga_cases()
{
    static const std::vector<SvgaCase> cases = {
        {"vga", {}},
        {"vga-mono", {}},
        {"vga+mda", {}},
        {"vga+hercules-plus", {}},
        {"vga-8514a", {{16, false, "???k"}}},
        {"vga-hgs", {{16, true, "1meg"}}},
        {"vga-ahead-a", {{17, false, "???k"}}},
        {"vga-ahead-b", {{17, true, "???k"}}},
        {"vga-tseng3000", {{18, false, "???k"}}},
        {"vga-tseng4000-256k", {{18, true, "256k"}}},
        {"vga-tseng4000-512k", {{18, true, "512k"}}},
        {"vga-tseng4000-1m", {{18, true, "1meg"}}},
        {"vga-everex-256k", {{19, false, "256k"}}},
        {"vga-everex-512k", {{19, false, "512k"}}},
        {"vga-everex-trident-512k", {{19, true, "512k"}}},
        {"vga-trident", {{19, true, "???k"}}},
        {"vga-ati-256k", {{20, false, "256k"}}},
        {"vga-ati-512k", {{20, false, "512k"}}},
        {"vga-video7-256k", {{20, true, "256k"}}},
        {"vga-video7-512k", {{20, true, "512k"}}},
        {"vga-paradise-256k", {{21, false, "256k"}}},
        {"vga-paradise-512k", {{21, false, "512k"}}},
        {"vga-ct-256k", {{21, true, "256k"}}},
        {"vga-ct-512k", {{21, true, "512k"}}},
        {"vga-oak-256k", {{22, false, "256k"}}},
        {"vga-oak-512k", {{22, false, "512k"}}},
    };
    return cases;
}

TEST(StepSuperVga, EachChipIsFoundOnItsOwnLineOnly)
{
    for (const SvgaCase& c : svga_cases()) {
        const KestrixState state = probe_machine(machine(c.machine));
        ASSERT_EQ(state.line_count, 22) << c.machine;
        for (int line = 16; line <= 22; ++line) {
            for (const bool right : {false, true}) {
                if (line == 22 && right) {
                    continue;
                }
                std::string expected = "no        ";
                for (const Found& f : c.found) {
                    if (f.line == line && f.right_half == right) {
                        expected = std::string("FOUND ") + f.memory;
                    }
                }
                // The result of the left half starts at column 27 and that of the right half at
                // 66, where its ten characters end exactly at the line's width of 76.
                EXPECT_EQ(report_line(state, line).substr(right ? 66 : 27, 10), expected)
                    << c.machine << " line " << line << (right ? " right" : " left");
            }
        }
    }
}

// Walks the simulator's own machine table and not the list of cases, so a VGA machine added there
// without an expectation is reported by name.
TEST(StepSuperVga, EveryVgaMachineIsCovered)
{
    int count = 0;
    const MachineSpec* machines = machine_table(count);
    for (int i = 0; i < count; ++i) {
        if (machines[i].main_card != MainCard::vga) {
            continue;
        }
        bool covered = false;
        for (const SvgaCase& c : svga_cases()) {
            covered |= std::strcmp(c.machine, machines[i].name) == 0;
        }
        EXPECT_TRUE(covered) << machines[i].name;
    }
}

TEST(StepSuperVga, SharedTestsRunOnceAndAtiRunsWithInterruptsOff)
{
    WatchedPc pc(machine("vga-ati-512k"));
    KestrixState state;
    run_probes(state, pc);
    EXPECT_EQ(pc.everex_calls, 1);
    EXPECT_EQ(pc.ahead_key_writes, 1);
    EXPECT_EQ(pc.tseng_segment_writes, 1);
    EXPECT_FALSE(pc.ati_index_with_interrupts_on);
    EXPECT_TRUE(pc.interrupts_on);
}

// Offset 07D0h is 2000, or 12 * 160 + 80: the character byte at row 12, column 40 of an 80-column
// text page. It is filled before the probes and read from the same machine afterwards, once
// without the Paradise chip and once with it.
TEST(StepSuperVga, ParadiseTestPutsTheTextByteBack)
{
    for (const char* name : {"vga", "vga-paradise-512k"}) {
        const std::unique_ptr<PcHardware> pc = make_sim_machine(machine(name));
        pc->poke(0xB800, 0x07D0, 'K');
        KestrixState state;
        run_probes(state, *pc);
        EXPECT_EQ(pc->peek(0xB800, 0x07D0), 'K') << name;
    }
}

}  // namespace
