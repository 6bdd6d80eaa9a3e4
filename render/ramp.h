// Colour ramps stepped without a division per step: k = 0, 1, 2, ... of
// c0 + (k * (c1 - c0)) / n for each channel, the quotient truncating toward
// zero, as the spans and edges of a shaded polygon interpolate.
#pragma once

#include <cstdint>

#include "image/palette.h"
#include "image/pixel_colour.h"

// One channel: the quotient and remainder of k * |c1 - c0| by n advance
// together.
struct ChannelRamp {
    int32_t value, q_step, r_step, n, sign, rem = 0;
    ChannelRamp(int32_t c0, int32_t c1, int32_t n_) : value(c0), n(n_) {
        const int32_t d = c1 - c0;
        sign = d < 0 ? -1 : 1;
        const int32_t a = d < 0 ? -d : d;
        q_step = a / n;
        r_step = a % n;
    }
    // without a branch: the carry is as likely as not, and mispredicted
    void step() {
        rem += r_step;
        const int32_t carry = rem >= n ? 1 : 0;
        rem -= n & -carry;
        value += sign * (q_step + carry);
    }
};

// The three channels of a 0x00RRGGBB colour at once, for n up to
// `colour_ramp_most` and k up to n. Each channel keeps k * ceil(|d| 2^13 / n)
// in a 21-bit field of one word; its whole part is floor(k |d| / n), since
// the rounding adds less than k / 2^13 < 1 / n, while the fraction of
// k |d| / n is at most 1 - 1 / n; and the sum stays under
// 255 * 2^13 + n < 2^21, inside its field.
constexpr int32_t colour_ramp_most = 64;

// ceil(2^32 / n) for n = 1..colour_ramp_most: x / n is (x * it) >> 32 for
// x < 2^22, since the excess it * n - 2^32 < n, times x, stays under 2^32.
struct RampDivisors {
    uint64_t inverse[colour_ramp_most + 1] = {};
    constexpr RampDivisors() {
        for (uint64_t n = 1; n <= colour_ramp_most; ++n) inverse[n] = ((uint64_t{1} << 32) + n - 1) / n;
    }
};
inline constexpr RampDivisors ramp_divisors{};

struct ColourRamp {
    static constexpr int field = 21, fraction = 13;
    static constexpr uint64_t whole = 0xFFull | 0xFFull << field | 0xFFull << (2 * field);
    uint64_t sum = 0, step_size = 0, base = 0, rising = 0, falling = 0;

    ColourRamp() = default;
    ColourRamp(PackedColour c0, PackedColour c1, int32_t n) {
        for (int ch = 0; ch < 3; ++ch) {
            const int32_t from = (c0 >> (8 * ch)) & 0xFF, to = (c1 >> (8 * ch)) & 0xFF;
            const int32_t d = to - from;
            const uint32_t a = static_cast<uint32_t>(d < 0 ? -d : d);
            const uint64_t per_step = ((static_cast<uint64_t>(a << fraction) + static_cast<uint64_t>(n) - 1) *
                                       ramp_divisors.inverse[n]) >> 32;
            step_size |= per_step << (field * ch);
            base |= static_cast<uint64_t>(from) << (field * ch);
            const uint64_t down = 0 - static_cast<uint64_t>(d < 0), bits = 0xFFull << (field * ch);
            falling |= bits & down;
            rising |= bits & ~down;
        }
    }
    void step() { sum += step_size; }
    // the channels, each in the low byte of its field
    uint64_t channels() const {
        const uint64_t moved = (sum >> fraction) & whole;
        return base + (moved & rising) - (moved & falling);
    }
    PackedColour colour() const {
        const uint64_t v = channels();
        return static_cast<PackedColour>(((v >> (2 * field)) << 16) | ((v >> field) & 0xFF) << 8 | (v & 0xFF));
    }
    // the 15-bit colour of the palette lookup
    uint16_t colour15() const {
        const uint64_t v = channels();
        return rgb15(static_cast<int>(v >> (2 * field)), static_cast<int>((v >> field) & 0xFF), static_cast<int>(v & 0xFF));
    }
};
