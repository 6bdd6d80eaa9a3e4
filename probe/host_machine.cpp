// What this host lets Kestrix see of its video hardware: the PCI display
// controllers Linux lists under /sys, turned into the nearest simulated PC.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc_hardware.h"

namespace {

// The first line of a small sysfs file as a number ("0x030000"), or -1.
long read_hex_file(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return -1;
    }
    char text[64] = {};
    const bool got = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    if (!got) {
        return -1;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 16);
    return end == text ? -1 : value;
}

// PCI vendor id -> the machine of that maker's SuperVGA line, with the most
// memory the probes can report (every PCI card has at least that much).
struct VendorMachine {
    long vendor;
    const char* machine;
};
constexpr VendorMachine vendor_machines[] = {
    {0x1002, "vga-ati-512k"},       // ATI Technologies
    {0x100C, "vga-tseng4000-1m"},   // Tseng Labs
    {0x101C, "vga-paradise-512k"},  // Western Digital, maker of the Paradise chips
    {0x1023, "vga-trident"},        // Trident Microsystems
    {0x102C, "vga-ct-512k"},        // Chips and Technologies
    {0x104E, "vga-oak-512k"},       // Oak Technology
};

}  // namespace

const char* detect_host_machine(const char* pci_devices_dir)
{
    DIR* dir = opendir(pci_devices_dir);
    if (dir == nullptr) {
        return "none";  // no PCI listing: nothing we could call a display
    }
    std::vector<std::string> devices;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            devices.push_back(name);
        }
    }
    closedir(dir);
    std::sort(devices.begin(), devices.end());  // bus order, whatever readdir gives

    // The display the firmware booted on is the one a VGA BIOS would report;
    // without that mark the first display controller in bus order.
    long chosen_vendor = -1;
    bool chosen_boots = false;
    for (const std::string& device : devices) {
        const std::string base = std::string(pci_devices_dir) + "/" + device + "/";
        const long pci_class = read_hex_file(base + "class");
        if (pci_class < 0 || (pci_class >> 16) != 0x03) {
            continue;
        }
        const bool boots = read_hex_file(base + "boot_vga") == 1;
        if (chosen_vendor < 0 || (boots && !chosen_boots)) {
            chosen_vendor = read_hex_file(base + "vendor");
            chosen_boots = boots;
            if (chosen_vendor < 0) {
                chosen_vendor = 0;  // a display of unknown make is still a display
            }
        }
    }
    if (chosen_vendor < 0) {
        return "none";
    }
    for (const VendorMachine& known : vendor_machines) {
        if (known.vendor == chosen_vendor) {
            return known.machine;
        }
    }
    return "vga";
}
