// The report's fixed texts and the code-to-name tables.
#include <cstring>

#include "kestrix.h"

namespace {

// Line 1..22 before probing; padded to the full width when the report is made.
constexpr const char* initial_texts[report_line_max] = {
    "Kestrix v/1.3",
    "Step/function______ method__________________ ah al bh bl ch cl dh dl  result",
    "1. Look for VGA     video int ax=1A00h",
    "2. Look for EGA     video int ah=12h bl=10h",
    "3. Look for CGA     find 6845 CRTC at 3D4h",
    "4. Look for MDA     find 6845 CRTC at 3B4h",
    "5. Look for HERC    check MDA status bit 7",
    "6. Identify active",
    "       Active Video=",
    "     Inactive Video=",
    "7. Peek at EGA/VGA video RAM at C000:0000",
    "",  // 12-14: the ROM window, filled in below
    "",
    "",
    "8. Identify VGA (and video memory, if possible).",
    "     IBM 8514/a............            Hercules Graphics Station..",
    "     Ahead Systems type A..            Ahead Systems type B.......",
    "     Tseng 3000............            Tseng 4000.................",
    "     Everex................            Trident....................",
    "     ATI...................            Video7.....................",
    "     Paradise..............            Chips & Technologies.......",
    "     Oak Technologies......",
};

constexpr int rom_window_first_line = 12;
constexpr int rom_window_last_line = 14;

}  // namespace

// Each row is blanked and terminated first, then its fixed text or the ROM frame is laid over it,
// so later put_text calls only replace characters in a full-width row.
ReportLines initial_report_lines()
{
    ReportLines report{};
    for (int number = 1; number <= report_line_max; ++number) {
        char* line = report.line(number);
        std::memset(line, ' ', report_width);
        // The terminator sits at index report_width, so a row needs one char more than its width;
        // put_text stops short of it.
        line[report_width] = '\0';
        if (number >= rom_window_first_line && number <= rom_window_last_line) {
            // two spaces, "|", 72 dots, "|": a dot stays where the ROM byte is unprintable
            line[2] = '|';
            // The dots fill columns 3 to 74, the same cells step_rom_peek addresses as 3 + c for c
            // up to 71.
            std::memset(line + 3, '.', 72);
            line[75] = '|';
        } else {
            put_text(report, number, 0, initial_texts[number - 1]);
        }
    }
    return report;
}

// Copies characters without the terminator and cuts the text at the right edge. Neither the line
// number nor a negative column is checked, so callers must pass valid ones.
void put_text(ReportLines& report, int line, int column, const char* text)
{
    char* row = report.line(line);
    for (int c = column; *text != '\0' && c < report_width; ++c, ++text) {
        row[c] = *text;
    }
}

// Writes exactly two uppercase digits, so 1Ah becomes "1A"; put_registers steps three columns and
// thus keeps a blank between values.
void put_hex(ReportLines& report, int line, int column, std::uint8_t value)
{
    constexpr char digits[] = "0123456789ABCDEF";
    const char text[3] = {digits[value >> 4], digits[value & 0x0F], '\0'};
    put_text(report, line, column, text);
}

// Names end in ", " because put_display puts the monitor name straight after them; code 0 pairs
// with monitor 0 to read "(none).".
const char* adapter_name(std::uint8_t adapter)
{
    switch (adapter) {
    case 0: return "(none)";
    case 1: return "MDA adapter, ";
    case 2: return "CGA adapter, ";
    case 3: return "(64k) EGA adapter, ";
    case 4: return "EGA adapter, ";
    case 5: return "MCGA adapter, ";
    case 6: return "VGA adapter, ";
    case 128: return "Hercules adapter, ";
    case 129: return "Hercules Plus adapter, ";
    case 130: return "Hercules In Color adapter, ";
    default: return "ERROR! unknown adapter, ";
    }
}

const char* monitor_name(std::uint8_t monitor)
{
    switch (monitor) {
    case 0: return ".";
    case 1: return "Monochrome monitor.";
    case 2: return "Color monitor.";
    case 3: return "Enhanced color monitor.";
    case 4: return "PS/2 monochrome monitor.";
    case 5: return "PS/2 color monitor.";
    default: return "ERROR! unknown monitor.";
    }
}

// Code 0 and codes above 3 both give the unknown size.
const char* memory_text(std::uint8_t memory_code)
{
    constexpr const char* texts[4] = {"???k", "256k", "512k", "1meg"};
    return memory_code < 4 ? texts[memory_code] : texts[0];
}

// Code 8 gives {6, 5}, a VGA on a PS/2 color monitor. Reserved codes give {0, 0}, the same as no
// display.
DisplayPair display_combination(std::uint8_t code)
{
    // display combination code -> adapter, monitor; 3, 6 and 9 are reserved codes
    constexpr DisplayPair table[13] = {
        {0, 0}, {1, 1}, {2, 2}, {0, 0}, {4, 3}, {4, 1}, {0, 0},
        {6, 4}, {6, 5}, {0, 0}, {5, 3}, {5, 4}, {5, 5},
    };
    if (code > 12) {
        return {unknown_code, unknown_code};
    }
    return table[code];
}

// Expects the setting already shifted: switches 09h arrive as 4 and give monitor 3, 0Bh arrives as
// 5 and gives 1. Values from 6 up return unknown_code.
std::uint8_t ega_switch_monitor(std::uint8_t switches_half)
{
    // EGA switch setting >> 1 -> monitor: the three monitor kinds repeat for
    // the EGA as primary and as secondary adapter
    constexpr std::uint8_t table[6] = {2, 3, 1, 2, 3, 1};
    return switches_half < 6 ? table[switches_half] : unknown_code;
}
