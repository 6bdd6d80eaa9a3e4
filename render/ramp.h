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
// `colour_ramp_most` and k up to n. Each channel keeps its start plus
// k * ceil(|d| 2^13 / n) in a 21-bit field of one word, a falling one
// counted up from 255 less its start (255 - v is v ^ 255); the whole part
// added is floor(k |d| / n), since the rounding adds less than k / 2^13 < 1 / n,
// while the fraction of k |d| / n is at most 1 - 1 / n; and as the whole
// part stays at most 255, the field stays under 2^21.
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
    uint64_t sum = 0, step_size = 0;
    uint64_t flip = 0;  // 0xFF in each falling channel's field

    // 0x00RRGGBB with each channel in the low byte of its field
    static uint64_t spread(PackedColour c) {
        const uint64_t u = static_cast<uint32_t>(c);
        return (u & 0xFF) | (u & 0xFF00) << (field - 8) | (u & 0xFF0000) << (2 * field - 16);
    }

    ColourRamp() = default;
    ColourRamp(PackedColour c0, PackedColour c1, int32_t n) {
        // the three differences at once: 2^20 + d and 2^20 - d in each field
        constexpr uint64_t high = 1ull << (field - 1) | 1ull << (2 * field - 1) | 1ull << (3 * field - 1);
        const uint64_t from = spread(c0), to = spread(c1);
        const uint64_t up = (to | high) - from, down = (from | high) - to;
        flip = ((~up & high) >> (field - 1)) * 0xFF;
        const uint64_t size = ((up & ~flip) | (down & flip)) & whole;
        sum = (from ^ flip) << fraction;
        const uint64_t inverse = ramp_divisors.inverse[n];
        for (int ch = 0; ch < 3; ++ch) {
            const uint64_t a = (size >> (field * ch)) & 0xFF;
            step_size |= ((((a << fraction) + static_cast<uint64_t>(n) - 1) * inverse) >> 32) << (field * ch);
        }
    }
    void step() { sum += step_size; }
    // the channels, each in the low byte of its field
    uint64_t channels() const { return ((sum >> fraction) & whole) ^ flip; }
    PackedColour colour() const {
        const uint64_t v = channels();
        return static_cast<PackedColour>((v >> (2 * field - 16) & 0xFF0000) | (v >> (field - 8) & 0xFF00) | (v & 0xFF));
    }
    // the 15-bit colour of the palette lookup: each channel's top five bits
    uint16_t colour15() const {
        const uint64_t v = channels();
        return static_cast<uint16_t>((v >> (2 * field + 3 - 10) & 0x7C00) | (v >> (field + 3 - 5) & 0x3E0) |
                                     (v >> 3 & 0x1F));
    }
};
