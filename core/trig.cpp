// Whole-degree trigonometry and integer distances.
#include "core/trig.h"

#include <algorithm>
#include <utility>

#include "core/exact.h"

// round(1024 sin i) for i = 0..180
const int16_t sine_table[181] = {
    0, 18, 36, 54, 71, 89, 107, 125, 143, 160, 178, 195,
    213, 230, 248, 265, 282, 299, 316, 333, 350, 367, 384, 400,
    416, 433, 449, 465, 481, 496, 512, 527, 543, 558, 573, 587,
    602, 616, 630, 644, 658, 672, 685, 698, 711, 724, 737, 749,
    761, 773, 784, 796, 807, 818, 828, 839, 849, 859, 868, 878,
    887, 896, 904, 912, 920, 928, 935, 943, 949, 956, 962, 968,
    974, 979, 984, 989, 994, 998, 1002, 1005, 1008, 1011, 1014, 1016,
    1018, 1020, 1022, 1023, 1023, 1024, 1024, 1024, 1023, 1023, 1022, 1020,
    1018, 1016, 1014, 1011, 1008, 1005, 1002, 998, 994, 989, 984, 979,
    974, 968, 962, 956, 949, 943, 935, 928, 920, 912, 904, 896,
    887, 878, 868, 859, 849, 839, 828, 818, 807, 796, 784, 773,
    761, 749, 737, 724, 711, 698, 685, 672, 658, 644, 630, 616,
    602, 587, 573, 558, 543, 527, 512, 496, 481, 465, 449, 433,
    416, 400, 384, 367, 350, 333, 316, 299, 282, 265, 248, 230,
    213, 195, 178, 160, 143, 125, 107, 89, 71, 54, 36, 18,
    0,
};

// The table covers 0 to 180 degrees; the other half turn is its negative, so 270 gives
// -sine_table[90] = -1024, and -270 gives 1024.
int16_t sin_deg(int16_t degrees) {
    const int a = degrees % 360;  // remainder with the sign of the angle
    if (a >= 0) return a <= 180 ? sine_table[a] : wrap16(-sine_table[a - 180]);
    const int u = -a;
    return u <= 180 ? wrap16(-sine_table[u]) : sine_table[u - 180];
}

int16_t cos_deg(int16_t degrees) { return sin_deg(add16(degrees, 90)); }

namespace {
// Widened before negating, so -32,768 gives 32,768 instead of overflowing 16 bits.
uint32_t magnitude(int16_t v) { return v < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(v)) : static_cast<uint32_t>(v); }
}  // namespace

// Newton's square root from a guess near the result: for 3 and 4, r starts at 4 + 1 = 5, s is 25,
// and each step leaves 5.
uint16_t dist2(int16_t a, int16_t b) {
    uint32_t big = magnitude(a), small = magnitude(b);
    if (small > big) std::swap(big, small);
    uint32_t r = big + (small >> 1);
    // Zero only when both inputs are zero; the division below needs r above 0.
    if (r == 0) return 0;
    // At most 2 * 32,768^2 = 2^31, so it fits 32 bits.
    const uint32_t s = big * big + small * small;
    for (int i = 0; i < 3; ++i) {
        const uint32_t q = s / r;
        r = (r + q) >> 1;  // the 17-bit sum halved, rounding down
    }
    return static_cast<uint16_t>(r);
}

uint16_t dist3(int16_t a, int16_t b, int16_t c) {
    // the three magnitudes in order, without branches
    const uint32_t x = magnitude(a), y = magnitude(b), z = magnitude(c);
    const uint32_t big = std::max(std::max(x, y), z), small = std::min(std::min(x, y), z);
    // What the sum leaves once the largest and smallest are taken out, which also holds for equal
    // values.
    const uint32_t mid = x + y + z - big - small;
    uint32_t r = big + ((mid + (small >> 1)) >> 1);
    if (r == 0) return 0;
    // At most 3 * 2^30, still below 2^32.
    const uint32_t s = big * big + mid * mid + small * small;
    for (int i = 0; i < 3; ++i) {
        const uint32_t q = s / r;
        // The rounding shows in small results: 1, 1 and 0 give 2 here, while dist2 of 1 and 1
        // gives 1.
        r = (r + q + 1) >> 1;  // the 17-bit sum halved, rounding up
    }
    return static_cast<uint16_t>(r);
}
