// The ground record in the landscape header.
#include "formats/ground.h"

#include <cstring>

#include "terrain/dem_file.h"

namespace {

// Packs a Ground into reserved bytes of a DemHeader and unpacks it again. The tag governs reading
// and clearing: without it ground_of returns a default Ground and forget_ground changes nothing,
// while set_ground stamps it whatever was there before. The step lies outside the tagged block,
// yet counts only when the tag is present.
constexpr char tag[4] = {'Z', 'G', 'N', 'D'};
constexpr int flags_at = dem_ground_block + 4;       // bit 0: georeferenced
constexpr int transform_at = dem_ground_block + 8;   // six doubles
constexpr int origin_at = dem_ground_block + 56;
constexpr int srs_at = origin_at + ground_origin_bytes;
static_assert(srs_at + ground_srs_bytes == dem_colour_map, "the block ends where the colour map begins");

void put_be64(uint8_t* p, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 7; i >= 0; --i) {
        // The lowest byte goes to the highest address, so the stored order is big-endian whatever
        // the host's own order.
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}
double get_be64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

// A NUL-terminated text of a field that may lack its terminator.
std::string text_at(const uint8_t* p, int bytes) {
    int n = 0;
    while (n < bytes && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}
void put_text(uint8_t* p, int bytes, const std::string& s) {
    std::memset(p, 0, static_cast<size_t>(bytes));
    // Text that does not fit loses its end but keeps a terminator: 60 characters in a 48-byte
    // field leave 47 and a zero.
    std::memcpy(p, s.data(), s.size() < static_cast<size_t>(bytes) ? s.size() : static_cast<size_t>(bytes - 1));
}

}  // namespace

Ground ground_of(const DemHeader& header) {
    Ground g;
    if (std::memcmp(header.bytes + dem_ground_block, tag, 4) != 0) return g;
    std::memcpy(&g.metres_per_step, header.bytes + dem_ground_step, 4);
    // Written as a negated range because NaN fails both comparisons and so becomes 0, not known.
    if (!(g.metres_per_step > 0.0f && g.metres_per_step < 1e9f)) g.metres_per_step = 0.0f;  // also NaN
    g.origin = text_at(header.bytes + origin_at, ground_origin_bytes);
    g.georeferenced = (header.bytes[flags_at] & 1) != 0;
    if (g.georeferenced) {
        for (int i = 0; i < 6; ++i) g.transform[i] = get_be64(header.bytes + transform_at + 8 * i);
        g.srs = text_at(header.bytes + srs_at, ground_srs_bytes);
    }
    return g;
}

void set_ground(DemHeader& header, const Ground& g) {
    std::memcpy(header.bytes + dem_ground_step, &g.metres_per_step, 4);
    uint8_t* b = header.bytes + dem_ground_block;
    // Cleared first, so a shorter text or a ground without georeferencing leaves nothing of the
    // previous record behind.
    std::memset(b, 0, static_cast<size_t>(dem_colour_map - dem_ground_block));
    std::memcpy(b, tag, 4);
    header.bytes[flags_at] = g.georeferenced ? 1 : 0;
    if (g.georeferenced)
        for (int i = 0; i < 6; ++i) put_be64(header.bytes + transform_at + 8 * i, g.transform[i]);
    put_text(header.bytes + origin_at, ground_origin_bytes, g.origin);
    // A text of 648 bytes or more is dropped whole, since half a WKT definition cannot be parsed;
    // the flag and transform stay.
    if (g.georeferenced && g.srs.size() < static_cast<size_t>(ground_srs_bytes))
        put_text(header.bytes + srs_at, ground_srs_bytes, g.srs);
}

void forget_ground(DemHeader& header) {
    // only a ground this program wrote; other files' reserved bytes stay as they came
    if (std::memcmp(header.bytes + dem_ground_block, tag, 4) != 0) return;
    std::memset(header.bytes + dem_ground_step, 0, 4);
    std::memset(header.bytes + dem_ground_block, 0, static_cast<size_t>(dem_colour_map - dem_ground_block));
}
