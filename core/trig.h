// Whole-degree sine and cosine scaled by 1024, and integer distances by
// three Newton steps. Every integer path of the geometry uses these, so the
// view transform and the shading agree bit for bit.
#pragma once

#include <cstdint>

extern const int16_t sine_table[181];  // round(1024 sin i), i = 0..180

int16_t sin_deg(int16_t degrees);      // scaled by 1024
int16_t cos_deg(int16_t degrees);      // sin_deg(degrees + 90), the sum in 16 bits
uint16_t dist2(int16_t a, int16_t b);            // about sqrt(a^2 + b^2)
uint16_t dist3(int16_t a, int16_t b, int16_t c);  // about sqrt(a^2 + b^2 + c^2)
