// Pixel colour: darkening by brightness, haze by distance, exposure.
#include "image/pixel_colour.h"

#include <algorithm>
#include <cmath>

#include "core/colour_table.h"
#include "core/exact.h"
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "core/trig.h"
#include "image/state.h"

CellHaze haze_at(int32_t a, int32_t b, int32_t c) {
    const Point3& cam = settings.camera;
    const int32_t x = mul32(30, a), y = mul32(30, b), z = mul32(30, c);
    const int32_t dx = iabs32(sub32(cam.x, x));
    const int32_t dy = iabs32(sub32(cam.y, y));
    const int32_t dz = iabs32(sub32(cam.z, z));

    int32_t d;
    if (dx >= 0 && dx < 32000 && dy >= 0 && dy < 32000 && dz >= 0 && dz < 32000) {
        d = dist3(static_cast<int16_t>(dx), static_cast<int16_t>(dy), static_cast<int16_t>(dz));
    } else {
        // Far points: single-precision squares, summed, then the root.
        // (An offset of -2^31 stays negative in 32 bits; its square is the same.)
        const float fx = static_cast<float>(dx), fy = static_cast<float>(dy), fz = static_cast<float>(dz);
        const float sum = fx * fx + fy * fy + fz * fz;
        const double root = std::sqrt(static_cast<double>(sum));
        d = root > 32000.0 ? 32000 : trunc32(static_cast<float>(root));
    }
    if (settings.haze == 0) return CellHaze{d, 0};
    const int32_t alt = sub32(div32(add32(cam.z, z), 2), grids.range.lowest);
    // a' is the one single-precision value; f and v are formed in double
    // (in single precision 207,359.99 would become 207,360).
    const float a_single = clamp_to(static_cast<float>(alt), 0.0f, 1000.0f);
    const double f = (1000.0 - a_single) / 1250.0 + 0.2;
    int32_t v = trunc32(f * d * d * 10.0 / (static_cast<double>(dz) + 2500.0));
    if (v > 1000000) v = 1000000;
    return CellHaze{d, v};
}

void use_haze(const CellHaze& haze) {
    pixel.cell_distance = haze.distance;
    pixel.cell_haze_amount = haze.amount;
}

void cell_haze(int32_t a, int32_t b, int32_t c) { use_haze(haze_at(a, b, c)); }

void shade_colour(int32_t red, int32_t green, int32_t blue, int32_t brightness) {
    // Three named channels rather than an array: the vectoriser packed an
    // array's pieces through the stack and every call stalled on the reload.
    int32_t r = red & 0xFF, g = green & 0xFF, b = blue & 0xFF;
    const int32_t bright = brightness & 0xFF;

    // Darkening: the same amount off every channel.
    const int32_t m = std::min(std::max(std::max(r, g), b) + 64, 256);
    const int32_t k = ((255 - bright) * m) >> 8;
    r = r > k ? r - k : 0;
    g = g > k ? g - k : 0;
    b = b > k ? b - k : 0;

    // Haze: toward the haze colour with weight w / (w + 256).
    const int32_t h = pixel.cell_haze_amount;
    if (h != 0) {
        const int32_t w = asr(mul32(asr(h, 8), settings.haze), 8);
        const ColourEntry& e = colour_table.entry[pixel.haze_colour_index & 0xFF];
        const int32_t den = add32(w, 256);  // 0 only for a negative haze strength: gives 0
        if (w >= 0 && w < 32768) {
            // One division for the three: (n * ceil(2^40 / den)) >> 40 is n / den
            // while n < 2^23 and den < 2^16 (the excess stays under 2^-17,
            // below the 1 / den a quotient short of a whole number leaves).
            if (den != pixel.haze_divisor) {  // the vertices of a cell share it
                pixel.haze_divisor = den;
                pixel.haze_inverse = ((uint64_t{1} << 40) + static_cast<uint64_t>(den) - 1) / static_cast<uint64_t>(den);
            }
            const uint64_t inverse = pixel.haze_inverse;
            const auto mix = [&](int32_t c, int32_t hc) {
                return static_cast<int32_t>((static_cast<uint64_t>(c * 256 + w * hc) * inverse) >> 40);
            };
            r = mix(r, e.red);
            g = mix(g, e.green);
            b = mix(b, e.blue);
        } else {
            const auto mix = [&](int32_t c, int32_t hc) { return div32(add32(mul32(c, 256), mul32(w, hc)), den); };
            r = mix(r, e.red);
            g = mix(g, e.green);
            b = mix(b, e.blue);
        }
    }

    // Exposure: a share of the largest channel added to every channel.
    const int32_t x = asr(mul32(std::max(std::max(r, g), b), colour_table.entry[class_exposure].red - 128), 7);
    pack_rgb(clamp_to<int32_t>(add32(r, x), 0, 255), clamp_to<int32_t>(add32(g, x), 0, 255),
             clamp_to<int32_t>(add32(b, x), 0, 255));
}

void pack_rgb(int32_t red, int32_t green, int32_t blue) {
    pixel.current_colour = wrap32((static_cast<int64_t>(red) << 16) + (static_cast<int64_t>(green) << 8) + blue);
}
