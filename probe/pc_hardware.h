// The PC that Kestrix probes: one seam between the probe steps and the
// hardware, and the simulated machines that stand behind it on a host
// without real video adapters, BIOS or I/O ports.
#pragma once

#include <cstdint>
#include <memory>

// ---- Registers of a software interrupt --------------------------------------

// The CPU registers a BIOS or DOS call reads and returns. Byte halves are
// taken with hi()/lo() so the code reads like the register names (AH, AL...).
struct Regs {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t es = 0;
};

constexpr std::uint8_t hi(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
constexpr std::uint8_t lo(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
constexpr std::uint16_t make_word(std::uint8_t high, std::uint8_t low)
{
    return static_cast<std::uint16_t>((high << 8) | low);
}

// ---- The hardware seam -------------------------------------------------------

// Everything the probes touch goes through this interface, and nothing else.
// Memory is addressed as segment:offset (linear address segment * 16 + offset).
struct PcHardware {
    virtual ~PcHardware() = default;

    // software interrupts
    virtual void int10(Regs& regs) = 0;  // video BIOS; unknown functions leave regs alone
    virtual void int21(Regs& regs) = 0;  // DOS; only what the probes need (35h get vector)

    // I/O ports, byte wide
    virtual std::uint8_t port_in(std::uint16_t port) = 0;                // FFh from an empty bus
    virtual void port_out(std::uint16_t port, std::uint8_t value) = 0;

    // memory
    virtual std::uint8_t peek(std::uint16_t segment, std::uint16_t offset) = 0;   // FFh where nothing is
    virtual void poke(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) = 0;
    virtual std::uint16_t peek_word(std::uint16_t segment, std::uint16_t offset) = 0;  // one 16-bit access
    virtual void poke_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) = 0;

    // CPU interrupt flag (CLI / STI)
    virtual void disable_interrupts() = 0;
    virtual void enable_interrupts() = 0;
};

// ---- Simulated machines ---------------------------------------------------------

// The card that sits at the colour addresses (3D4h, B800h), or an EGA/VGA that
// drives a monochrome monitor from the mono addresses.
enum class MainCard : std::uint8_t { none, cga, ega, mcga, vga };

// The card at the monochrome addresses (3B4h, 3BAh, B000h).
enum class MonoCard : std::uint8_t { none, mda, hercules, hercules_plus, hercules_incolor };

// The SuperVGA extensions of a VGA.
enum class SvgaChip : std::uint8_t {
    none, ahead_a, ahead_b, tseng3000, tseng4000, everex, everex_trident, trident,
    ati, video7, paradise, chips, oak,
};

// A board beside the VGA that the SuperVGA step also looks for.
enum class AddOnBoard : std::uint8_t { none, ibm8514, graphics_station };

// One simulated PC: what is plugged in and what its BIOS answers.
struct MachineSpec {
    const char* name = "";               // the KESTRIX_MACHINE name
    const char* summary = "";            // one line for the list of names
    MainCard main_card = MainCard::none;
    bool main_on_mono = false;           // EGA/VGA on a monochrome monitor (ports at 3B4h)
    std::uint8_t ega_memory = 3;         // EGA info BL: 0 64K, 1 128K, 2 192K, 3 256K
    std::uint8_t ega_switches = 0x09;    // EGA info CL: configuration switches
    std::uint8_t dcc_active = 0;         // VGA/MCGA BIOS display combination code, BL
    std::uint8_t dcc_alternate = 0;      // ... and BH
    MonoCard mono_card = MonoCard::none;
    SvgaChip chip = SvgaChip::none;
    std::uint16_t video_kb = 256;        // video memory of the SuperVGA chip
    AddOnBoard add_on = AddOnBoard::none;
    std::uint8_t video_mode = 0x03;      // current mode, INT 10h AH=0Fh
};

// The machines selectable by name, in the order they are listed.
const MachineSpec* machine_table(int& count);

// The machine of that name, or nullptr.
const MachineSpec* find_machine(const char* name);

// A fresh simulated PC of that description, every register at its power-on value.
std::unique_ptr<PcHardware> make_sim_machine(const MachineSpec& spec);

// ---- The host ---------------------------------------------------------------------

// Where Linux lists the PCI devices.
inline constexpr const char* host_pci_devices_dir = "/sys/bus/pci/devices";

// The name of the simulated machine closest to this host, judged from the
// display controllers (PCI class 03xxxx) listed under pci_devices_dir:
// none gives "none", a known SuperVGA maker its chip, any other a plain "vga".
const char* detect_host_machine(const char* pci_devices_dir);
