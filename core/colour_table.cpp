// The colour table and its start contents.
#include "core/colour_table.h"

namespace {
// Evaluated at compile time. The table starts zeroed, so the indexes not assigned below (0, 16, 27
// to 31 and 56 to 255) stay black. Each initialiser is in the order reserved, red, green, blue.
constexpr ColourTable make_initial() {
    ColourTable t{};
    t.entry[1] = {0, 176, 176, 176};
    t.entry[2] = {0, 32, 32, 32};
    t.entry[3] = {0, 160, 160, 144};
    t.entry[4] = {0, 160, 144, 112};
    t.entry[5] = {0, 128, 128, 96};
    t.entry[6] = {0, 96, 112, 64};
    t.entry[7] = {0, 96, 80, 64};
    t.entry[8] = {0, 80, 80, 64};
    t.entry[9] = {0, 80, 112, 64};
    t.entry[10] = {0, 48, 64, 32};
    t.entry[11] = {0, 48, 64, 16};
    t.entry[12] = {0, 0, 32, 0};
    t.entry[13] = {0, 96, 96, 144};
    t.entry[14] = {0, 96, 96, 112};
    t.entry[15] = {0, 16, 32, 48};
    t.entry[17] = {0, 247, 247, 247};
    t.entry[18] = {0, 34, 83, 0};
    t.entry[19] = {0, 0, 99, 0};
    t.entry[20] = {0, 49, 82, 33};
    t.entry[21] = {0, 165, 115, 66};
    t.entry[22] = {0, 165, 165, 165};
    t.entry[23] = {0, 160, 160, 160};
    t.entry[24] = {0, 176, 176, 176};
    t.entry[25] = {0, 144, 144, 160};
    // Entries 23 and 24 are settings rather than colours: their red bytes start exposure at 160
    // and contrast at 176.
    t.entry[26] = {0, 144, 144, 144};
    t.entry[32] = {0, 16, 64, 0};
    t.entry[33] = {0, 64, 64, 160};
    t.entry[34] = {0, 16, 64, 0};
    t.entry[35] = {0, 32, 64, 16};
    t.entry[36] = {0, 48, 80, 32};
    t.entry[37] = {0, 64, 80, 32};
    t.entry[38] = {0, 80, 64, 32};
    t.entry[39] = {0, 96, 80, 48};
    t.entry[40] = {0, 112, 96, 64};
    t.entry[41] = {0, 128, 112, 80};
    t.entry[42] = {0, 144, 128, 96};
    t.entry[43] = {0, 168, 160, 144};
    t.entry[44] = {0, 192, 192, 192};
    t.entry[45] = {0, 192, 192, 192};
    t.entry[46] = {0, 96, 96, 96};
    t.entry[47] = {0, 102, 102, 102};
    t.entry[48] = {0, 107, 107, 107};
    t.entry[49] = {0, 112, 112, 112};
    t.entry[50] = {0, 68, 64, 60};
    t.entry[51] = {0, 0, 16, 64};
    t.entry[52] = {0, 0, 40, 64};
    t.entry[53] = {0, 48, 64, 80};
    // The water run goes from dark to light, red climbing from 0 here to 128 in entry 55.
    t.entry[54] = {0, 80, 96, 112};
    t.entry[55] = {0, 128, 144, 160};
    return t;
}
}  // namespace

// constinit makes the compiler reject anything but constant initialisation, so the table is
// already filled when start-up code of other translation units reads it. Being const, it must be
// copied before colours can be edited.
constinit const ColourTable initial_colour_table = make_initial();
