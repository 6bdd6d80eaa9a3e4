// Kestrix: identifies the video adapters of a PC by BIOS calls and port
// probes and writes a fixed-layout report to KESTRIX.TXT and the screen.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pc_hardware.h"

// ---- Report layout -------------------------------------------------------------

inline constexpr int report_line_max = 22;   // lines of the full report
inline constexpr int report_width = 76;      // characters of every line
inline constexpr const char* report_file_name = "KESTRIX.TXT";

// The report as a fixed block of text. Lines are numbered 1..22 as in the
// layout, columns 0..75; each line keeps a NUL after its 76 characters.
struct ReportLines {
    char text[report_line_max][report_width + 1];

    char* line(int number) { return text[number - 1]; }
    const char* line(int number) const { return text[number - 1]; }
};

// ---- Program state -------------------------------------------------------------

// An adapter code and the code of the monitor it drives.
struct DisplayPair {
    std::uint8_t adapter = 0;
    std::uint8_t monitor = 0;
};

// The answer of a SuperVGA test shared by two probes, kept after its first run.
struct SharedTest {
    bool done = false;
    std::uint8_t answer = 0;
    std::uint8_t memory_code = 0;
};

// The 22 lines before any probe has run, each padded with spaces to 76 (report.cpp).
ReportLines initial_report_lines();

struct KestrixState {
    // report
    ReportLines report_lines = initial_report_lines();
    int line_count = 10;                 // lines 1..line_count go out

    // displays found so far
    DisplayPair active_display;
    DisplayPair inactive_display;

    // later steps a VGA or EGA has made pointless
    std::uint8_t run_test_ega = 1;
    std::uint8_t run_test_cga = 1;
    std::uint8_t run_test_mda = 1;

    // SuperVGA tests that answer for two lines each
    SharedTest ahead_test;
    SharedTest tseng_test;
    SharedTest everex_test;
};

// The state of this run; kestrix_run resets it before probing.
extern KestrixState kestrix;

// ---- Report text (report.cpp) ---------------------------------------------------

// Overwrite line `line` from `column` with `text`; nothing goes past column 75.
void put_text(ReportLines& report, int line, int column, const char* text);

// Two upper-case hexadecimal digits of `value` at line, column.
void put_hex(ReportLines& report, int line, int column, std::uint8_t value);

// Names written for adapter and monitor codes ("ERROR! ..." for unknown codes).
const char* adapter_name(std::uint8_t adapter);
const char* monitor_name(std::uint8_t monitor);

// Four-character video memory text of memory_code 0..3.
const char* memory_text(std::uint8_t memory_code);

// Adapter and monitor of a VGA BIOS display combination code; codes past 12
// (FFh: the BIOS cannot tell) give unknown_code for both.
inline constexpr std::uint8_t unknown_code = 0xFF;
DisplayPair display_combination(std::uint8_t code);

// Monitor code of an EGA switch setting shifted right by one (unknown past 5).
std::uint8_t ega_switch_monitor(std::uint8_t switches_half);

// ---- Probes (probes.cpp) ------------------------------------------------------------

// Record a display found: the active one if none yet, else the inactive one.
void store_display(KestrixState& state, DisplayPair pair);

// Is there a 6845 CRT controller with its index register at `port`?
bool probe_6845(PcHardware& pc, std::uint16_t port);

// The eight steps, each writing its lines of the report.
void step_vga(KestrixState& state, PcHardware& pc);              // 1: line 3
void step_ega(KestrixState& state, PcHardware& pc);              // 2: line 4
void step_cga(KestrixState& state, PcHardware& pc);              // 3: line 5
void step_mda_hercules(KestrixState& state, PcHardware& pc);     // 4, 5: lines 6-8
void step_identify_active(KestrixState& state, PcHardware& pc);  // 6: lines 8-10
void step_rom_peek(KestrixState& state, PcHardware& pc);         // 7: lines 11-14
void step_super_vga(KestrixState& state, PcHardware& pc);        // 8: lines 15-22

// Steps 1 to 8 in order on a fresh state.
void run_probes(KestrixState& state, PcHardware& pc);

// ---- Output (output.cpp) ----------------------------------------------------------

// Write KESTRIX.TXT in `dir` (empty line, lines 1..line_count, CRLF each),
// then show it on `out` after 25 empty lines, read back from the file, and
// the closing text. 0 when done; 1 after a failed file operation, reported
// on `err` with the operation, the file and the system's reason.
int write_report(const KestrixState& state, const char* dir, std::FILE* out, std::FILE* err);

// ---- Program (kestrix.cpp) ---------------------------------------------------------

// Probe `pc` into the process state and write the report in `dir`; the exit code.
int kestrix_run(PcHardware& pc, const char* dir, std::FILE* out, std::FILE* err);

// The command: no arguments; KESTRIX_MACHINE names a simulated machine, unset
// or "host" means the one that matches this host. Exit code 0, 1 on a file
// error, 2 for arguments or an unknown machine name.
int kestrix_main(int argc, char** argv, std::FILE* out, std::FILE* err);
