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

// A colour with each channel in the low byte of a 21-bit field of one word
// (blue lowest), so that the three are added, compared and stepped at once.
using Channels = uint64_t;
constexpr int channel_field = 21;
constexpr Channels channel_bytes = 0xFFull | 0xFFull << channel_field | 0xFFull << (2 * channel_field);

inline Channels channels_of(PackedColour c) {
    const uint64_t u = static_cast<uint32_t>(c);
    return (u & 0xFF) | (u & 0xFF00) << (channel_field - 8) | (u & 0xFF0000) << (2 * channel_field - 16);
}
inline PackedColour packed_of(Channels v) {
    return static_cast<PackedColour>((v >> (2 * channel_field - 16) & 0xFF0000) | (v >> (channel_field - 8) & 0xFF00) |
                                     (v & 0xFF));
}
// the 15-bit colour of the palette lookup: each channel's top five bits
inline uint16_t colour15_of(Channels v) {
    return static_cast<uint16_t>((v >> (2 * channel_field + 3 - 10) & 0x7C00) | (v >> (channel_field + 3 - 5) & 0x3E0) |
                                 (v >> 3 & 0x1F));
}

// From one colour to another, each channel's |d| and 0xFF in the field of
// each that falls: from 2^20 + d and 2^20 - d in every field at once.
struct ChannelSteps {
    Channels size, falling;
};
inline ChannelSteps channel_steps(Channels from, Channels to) {
    constexpr uint64_t high =
        1ull << (channel_field - 1) | 1ull << (2 * channel_field - 1) | 1ull << (3 * channel_field - 1);
    const uint64_t up = (to | high) - from, down = (from | high) - to;
    const uint64_t falling = ((~up & high) >> (channel_field - 1)) * 0xFF;
    return ChannelSteps{((up & ~falling) | (down & falling)) & channel_bytes, falling};
}
// from + (to - from) / 2 in each channel, truncating toward zero: a falling
// channel is counted up from 255 less its start (255 - v is v ^ 255)
inline Channels halfway(Channels from, Channels to) {
    const ChannelSteps d = channel_steps(from, to);
    return ((from ^ d.falling) + ((d.size >> 1) & channel_bytes)) ^ d.falling;
}

struct ColourRamp {
    static constexpr int field = channel_field, fraction = 13;
    uint64_t sum = 0, step_size = 0;
    Channels flip = 0;  // 0xFF in each falling channel's field

    ColourRamp() = default;
    ColourRamp(PackedColour c0, PackedColour c1, int32_t n) : ColourRamp(channels_of(c0), channels_of(c1), n) {}
    ColourRamp(Channels from, Channels to, int32_t n) {
        const ChannelSteps d = channel_steps(from, to);
        flip = d.falling;
        sum = (from ^ flip) << fraction;
        const uint64_t inverse = ramp_divisors.inverse[n];
        for (int ch = 0; ch < 3; ++ch) {
            const uint64_t a = (d.size >> (field * ch)) & 0xFF;
            step_size |= ((((a << fraction) + static_cast<uint64_t>(n) - 1) * inverse) >> 32) << (field * ch);
        }
    }
    void step() { sum += step_size; }
    Channels channels() const { return ((sum >> fraction) & channel_bytes) ^ flip; }
    PackedColour colour() const { return packed_of(channels()); }
    uint16_t colour15() const { return colour15_of(channels()); }
};
