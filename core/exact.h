// Exact integer arithmetic of the program: one named helper per recurring
// idiom, so that a line can be checked against its rule.
//
// Cells and many intermediate values are signed 16-bit and wrap; products
// are signed 32-bit and keep their low 32 bits; ">>" on a negative number is
// an arithmetic shift (rounds toward minus infinity) and "/" truncates toward
// zero. The two halvings are never interchangeable. Everything here is
// defined behaviour in C++20: sums and products are formed in unsigned or
// wider types and then narrowed.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Narrowing: keep the low 16 (32) bits as a signed value.
constexpr int16_t wrap16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
constexpr int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
constexpr uint16_t low16(int64_t v) { return static_cast<uint16_t>(v); }

// 16-bit arithmetic that wraps.
constexpr int16_t add16(int32_t a, int32_t b) { return wrap16(static_cast<int64_t>(a) + b); }
constexpr int16_t sub16(int32_t a, int32_t b) { return wrap16(static_cast<int64_t>(a) - b); }
constexpr int16_t mul16(int32_t a, int32_t b) { return wrap16(static_cast<int64_t>(a) * b); }

// 32-bit arithmetic that wraps.
constexpr int32_t add32(int64_t a, int64_t b) { return wrap32(a + b); }
constexpr int32_t sub32(int64_t a, int64_t b) { return wrap32(a - b); }
constexpr int32_t mul32(int64_t a, int64_t b) {
    return wrap32(static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)));
}

// Shifts and halvings.
constexpr int32_t asr(int32_t v, int n) { return v >> n; }        // rounds toward minus infinity
// The magnitude shifted right, the sign kept: rounds toward zero.
constexpr int32_t trunc_shift(int32_t v, int n) {
    return v < 0 ? static_cast<int32_t>(-((-static_cast<int64_t>(v)) >> n)) : v >> n;
}
// A value times a factor scaled by 1024 (the trigonometry's), the 32-bit
// product shifted back arithmetically.
constexpr int32_t mul10(int64_t a, int64_t b) { return asr(mul32(a, b), 10); }
constexpr int32_t floor_half(int32_t v) { return v >> 1; }
constexpr int32_t floor_quarter(int32_t v) { return v >> 2; }
constexpr int32_t trunc_half(int32_t v) { return v / 2; }         // rounds toward zero

// Signed division truncating toward zero, defined for every operand: a zero
// divisor gives 0 and the one overflowing quotient wraps.
constexpr int32_t div32(int32_t a, int32_t b) {
    if (b == 0) return 0;
    if (b == -1) return wrap32(-static_cast<int64_t>(a));
    return a / b;
}
constexpr int32_t mod32(int32_t a, int32_t b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}
// Signed 16-bit division (operands read as 16 bits, quotient kept to 16).
constexpr int16_t div16(int32_t a, int32_t b) { return wrap16(div32(wrap16(a), wrap16(b))); }

// Negation and magnitude that wrap: the one value without a positive
// counterpart stays itself.
constexpr int32_t neg32(int32_t v) { return wrap32(-static_cast<int64_t>(v)); }
constexpr int32_t iabs32(int32_t v) { return v < 0 ? neg32(v) : v; }
constexpr int16_t iabs16(int16_t v) { return v < 0 ? wrap16(-static_cast<int32_t>(v)) : v; }

// Conversion from floating point truncates toward zero; values outside the
// target range saturate and NaN gives 0, where a bare cast would be undefined.
template <typename Int>
constexpr Int trunc_to(double v) {
    if (!(v == v)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (v <= lo) return std::numeric_limits<Int>::min();
    if (v >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}
constexpr int32_t trunc32(double v) { return trunc_to<int32_t>(v); }
constexpr int16_t trunc16(double v) { return trunc_to<int16_t>(v); }

template <typename T>
constexpr T clamp_to(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }
