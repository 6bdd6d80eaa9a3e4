// Scan conversion: the polygon's edges are sorted and walked into a left
// and a right chain, and every row between them is filled with a Gouraud
// span that goes straight through the palette mapping to the picture.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/exact.h"
#include "core/settings.h"
#include "image/palette.h"
#include "image/picture.h"
#include "render/polygon.h"
#include "render/ramp.h"
#include "render/state.h"

namespace {

int32_t red_of(PackedColour c) { return (c >> 16) & 0xFF; }
int32_t green_of(PackedColour c) { return (c >> 8) & 0xFF; }
int32_t blue_of(PackedColour c) { return c & 0xFF; }

bool same_vertex(const ScanVertex& a, const ScanVertex& b) {
    return a.row == b.row && a.column == b.column && a.colour == b.colour;
}

// Dithering is on, but not in a texture's flat pass.
bool dithering() { return settings.pixel_dither != 0 && !scan.undithered; }

// The frame's height in rows, never more than a chain holds.
int32_t chain_limit() {
    const int32_t b = picture.extent_b;
    return b > chain_capacity ? chain_capacity : (b < 1 ? 1 : b);
}

// One edge walked row by row: at step k the column
// top + (k * dx + (dy >> 1)) / dy truncating toward zero, stepped as a
// floor quotient q and remainder rem of that numerator by dy (a negative
// numerator with a remainder truncates one above its floor).
struct EdgeStepper {
    int32_t top_column = 0, dy = 0, q_step = 0, r_step = 0, q = 0, rem = 0;

    void start(const ScanEdge& e) {
        const int32_t dx = sub32(e.bottom_column, e.top_column);
        top_column = e.top_column;
        dy = sub32(e.bottom_row, e.top_row);
        // the quotient rounded down, without a branch on the edge's lean
        const int32_t down = (dx % dy) >> 31;  // -1 for a negative remainder
        q_step = dx / dy + down;
        r_step = dx % dy + (dy & down);
        q = 0;
        rem = asr(dy, 1);
    }
    // (the adjustment without a branch: edges lean either way)
    [[gnu::always_inline]] int16_t column() const {
        return wrap16(add32(top_column, q + static_cast<int32_t>((q < 0) & (rem != 0))));
    }
    [[gnu::always_inline]] void step() {
        rem += r_step;
        const int32_t carry = rem >= dy ? 1 : 0;
        rem -= dy & -carry;
        q += q_step + carry;
    }
};

// memset for the short runs of a span: overlapping word stores, where the
// library's (or the compiler's string instruction) spends longer starting up
// than storing a few pixels.
[[gnu::always_inline]] inline void fill_run(uint8_t* p, size_t n, uint8_t v) {
    if (n > 64) {
        std::memset(p, v, n);
        return;
    }
    if (n < 4) {
        if (n == 0) return;
        p[0] = v;  // 1, 2 or 3 pixels: the first, the middle and the last
        p[n >> 1] = v;
        p[n - 1] = v;
        return;
    }
    if (n <= 8) {
        const uint32_t w = v * 0x01010101u;
        std::memcpy(p, &w, 4);
        std::memcpy(p + n - 4, &w, 4);
        return;
    }
    const uint64_t w = v * 0x0101010101010101ull;
    for (size_t i = 0; i + 8 < n; i += 8) std::memcpy(p + i, &w, 8);
    std::memcpy(p + n - 8, &w, 8);
}

// fill_run for a run of at most 16 pixels with at least 16 bytes of its row
// from p on: one 16-byte load, blend and store, without the branches on the
// run's length. The bytes past the run are written back as they were, and
// stay in the row (no other band's, nor past the picture's end).
using Bytes16 = uint8_t __attribute__((vector_size(16)));
[[gnu::always_inline]] inline void fill_short_run(uint8_t* p, size_t n, uint8_t v) {
    static constexpr Bytes16 lane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Bytes16 old;
    std::memcpy(&old, p, sizeof old);
    const Bytes16 inside = reinterpret_cast<Bytes16>(lane < static_cast<uint8_t>(n));
    const Bytes16 out = (old & ~inside) | (static_cast<Bytes16>(Bytes16{} + v) & inside);
    std::memcpy(p, &out, sizeof out);
}

// Columns first..last of a row whose memory from `row` on holds `room` bytes.
[[gnu::always_inline]] inline void fill_columns(uint8_t* row, int32_t first, int32_t last, int32_t room, uint8_t v) {
    const size_t n = static_cast<size_t>(last - first + 1);
    if (last - first < 16 && first + 16 <= room)
        fill_short_run(row + first, n, v);
    else
        fill_run(row + first, n, v);
}

// A span's ends held to the picture's columns 0..right, and its length to
// the span buffer's.
struct Columns {
    int32_t first, last;
};
[[gnu::always_inline]] inline Columns held_columns(int32_t first, int32_t last, int32_t right) {
    Columns c{clamp_to<int32_t>(first, 0, right), clamp_to<int32_t>(last, 0, right)};
    if (c.last - c.first + 1 > span_capacity) c.last = c.first + span_capacity - 1;
    return c;
}

// A row's span between two chains: its ends, the left one first, and their
// colours (packed, or as Channels in a shaded triangle's rows).
template <class Colour>
struct SpanOf {
    int32_t first, last;
    Colour c_first, c_last;
};
using RowSpan = SpanOf<PackedColour>;
inline PackedColour as_packed(PackedColour c) { return c; }
inline PackedColour as_packed(Channels v) { return packed_of(v); }

// Spans at least this long are written as runs of one 15-bit colour.
constexpr int32_t long_span = 24;

// What emit_solid_span or lerp_span and emit_span would write at `out`, for
// spans without dithering; a flat span's palette index is kept while its
// colour stays.
struct SpanWriter {
    // the bank the last row lay in, and where its window shows it
    int32_t bank = -1;
    uint8_t* bank_memory = nullptr;
    uint16_t* lookup = usable_colour_lookup();

    // picture_row_for_writing, asked again only when the row leaves the bank
    uint8_t* row(int32_t y, int& split) {
        if (band.count > 1) {  // bands side by side: no window shows them all
            split = picture.width;
            return picture_row_direct(y);
        }
        const uint32_t offset = static_cast<uint32_t>(y) * static_cast<uint32_t>(picture.width);
        const uint32_t position = offset & 0xFFFF;
        if (static_cast<int32_t>(offset >> 16) == bank && position + static_cast<uint32_t>(picture.width) <= 0x10000) {
            split = picture.width;
            return bank_memory + position;
        }
        uint8_t* px = picture_row_for_writing(y, split);
        bank = px ? static_cast<int32_t>(offset >> 16) : -1;
        bank_memory = px ? px - position : nullptr;
        return px;
    }
    void bank_moved() { bank = -1; }  // another writer selected banks
    // Rows first..last (in the picture) all in one bank: the first row's
    // memory, the bank selected, each next row a width further on; or null.
    uint8_t* rows_in_one_bank(int32_t first, int32_t last) {
        if (band.count > 1) return picture_row_direct(first);
        const uint32_t w = static_cast<uint32_t>(picture.width);
        if (((static_cast<uint32_t>(first) * w) >> 16) != ((static_cast<uint32_t>(last + 1) * w - 1) >> 16))
            return nullptr;
        int split = 0;
        uint8_t* const px = row(first, split);
        return split < picture.width ? nullptr : px;
    }
    Channels flat_colour = 0;
    uint8_t flat_index = 0;
    bool flat_known = false;

    // A span of one or two pixels: the ramp's first pixel is the first
    // colour; a second one lies half the way (truncated) to the last. Of one
    // colour, that is what the flat span gives too.
    [[gnu::always_inline]] void write_short(uint8_t* out, int32_t count, Channels c_first, Channels c_last) {
        out[0] = palette_index_in(lookup, colour15_of(c_first));
        if (count == 2) out[1] = palette_index_in(lookup, colour15_of(halfway(c_first, c_last)));
    }

    void write(uint8_t* out, int32_t count, PackedColour c_first, PackedColour c_last) {
        write(out, count, channels_of(c_first), channels_of(c_last));
    }
    void write(uint8_t* out, int32_t count, Channels c_first, Channels c_last) {
        if (c_first == c_last) {
            if (!flat_known || c_first != flat_colour) {
                flat_colour = c_first;
                flat_index = palette_index_in(lookup, colour15_of(c_first));
                flat_known = true;
            }
            if (count > 0) fill_run(out, static_cast<size_t>(count), flat_index);
            return;
        }
        if (count >= long_span) {
            write_runs(out, count, packed_of(c_first), packed_of(c_last));
            return;
        }
        if (count <= 2) {
            write_short(out, count, c_first, c_last);
            return;
        }
        static_assert(long_span <= colour_ramp_most);
        ColourRamp ramp(c_first, c_last, count);
        uint16_t last_i = 0xFFFF;
        uint8_t index = 0;
        for (int32_t i = 0; i < count; ++i, ramp.step()) {
            const uint16_t c15 = ramp.colour15();
            if (c15 != last_i) {
                last_i = c15;
                index = palette_index_in(lookup, c15);
            }
            out[i] = index;
        }
    }

    // The ramp's channels at pixel i are c0 + sign * floor(i * |d| / count)
    // (what ChannelRamp steps to); each run of one 15-bit colour ends where
    // the first channel reaches its next multiple of 8 (rising) or leaves
    // its own (falling).
    void write_runs(uint8_t* out, int32_t count, PackedColour c_first, PackedColour c_last) {
        const int32_t c0[3] = {red_of(c_first), green_of(c_first), blue_of(c_first)};
        const int32_t c1[3] = {red_of(c_last), green_of(c_last), blue_of(c_last)};
        int32_t size[3], sign[3];
        for (int ch = 0; ch < 3; ++ch) {
            const int32_t d = c1[ch] - c0[ch];
            sign[ch] = d < 0 ? -1 : 1;
            size[ch] = d < 0 ? -d : d;
        }
        for (int32_t i = 0; i < count;) {
            int32_t v[3];
            int32_t next = count;
            for (int ch = 0; ch < 3; ++ch) {
                v[ch] = c0[ch] + sign[ch] * (i * size[ch] / count);
                if (size[ch] == 0) continue;
                // the change of floor(i * |d| / count) that moves v >> 3
                const int32_t need = sign[ch] > 0 ? ((v[ch] >> 3) + 1) * 8 - c0[ch] : c0[ch] - (v[ch] >> 3) * 8 + 1;
                const int32_t at = (need * count + size[ch] - 1) / size[ch];
                next = at < next ? at : next;
            }
            const uint8_t index =
                palette_index_in(lookup, static_cast<uint16_t>(((v[0] >> 3) << 10) | ((v[1] >> 3) << 5) | (v[2] >> 3)));
            fill_run(out + i, static_cast<size_t>(next - i), index);
            i = next;
        }
    }
};

}  // namespace

PackedColour lerp_colour(int32_t k, int32_t n, PackedColour c0, PackedColour c1) {
    if (c0 == c1 || n == 0) return c0;
    auto ch = [k, n](int32_t a, int32_t b) { return add32(a, div32(mul32(k, b - a), n)); };
    const int32_t r = ch(red_of(c0), red_of(c1));
    const int32_t g = ch(green_of(c0), green_of(c1));
    const int32_t b = ch(blue_of(c0), blue_of(c1));
    return wrap32((static_cast<int64_t>(r) << 16) + (static_cast<int64_t>(g) << 8) + b);
}

void lerp_span(PackedColour* out, int32_t n, PackedColour c0, PackedColour c1) {
    if (c0 == c1 || n <= 0) {
        for (int32_t i = 0; i < n; ++i) out[i] = c0;
        return;
    }
    ChannelRamp r(red_of(c0), red_of(c1), n);
    ChannelRamp g(green_of(c0), green_of(c1), n);
    ChannelRamp b(blue_of(c0), blue_of(c1), n);
    for (int32_t i = 0; i < n; ++i) {
        out[i] = (r.value << 16) + (g.value << 8) + b.value;
        r.step();
        g.step();
        b.step();
    }
}

void build_edges() {
    scan.edge_count = 0;
    for (int32_t i = 0; i + 1 < scan.list_length; ++i) {
        const ScanVertex& a = scan.list[i];
        const ScanVertex& b = scan.list[i + 1];
        if (a.row == b.row) continue;  // horizontal edges contribute nothing
        if (scan.edge_count == scan_edge_capacity) break;
        const ScanVertex& t = a.row < b.row ? a : b;
        const ScanVertex& u = a.row < b.row ? b : a;
        scan.edge[scan.edge_count++] = ScanEdge{t.column, t.row, t.colour, u.column, u.row, u.colour};
    }
}

void sort_edges() {
    auto before = [](const ScanEdge& j, const ScanEdge& i) {
        if (j.top_row != i.top_row) return j.top_row < i.top_row;
        if (j.top_column != i.top_column) return j.top_column < i.top_column;
        return j.bottom_column < i.bottom_column;
    };
    for (int32_t i = 0; i + 1 < scan.edge_count; ++i)
        for (int32_t j = i + 1; j < scan.edge_count; ++j)
            if (before(scan.edge[j], scan.edge[i])) {
                const ScanEdge t = scan.edge[i];
                scan.edge[i] = scan.edge[j];
                scan.edge[j] = t;
            }
}

void walk_edge(const ScanEdge& e, EdgeChain& chain) {
    if (sub32(e.bottom_row, e.top_row) <= 0) return;  // build_edges makes none such
    if (chain.count != 0) --chain.count;  // this edge's first row overwrites the last one's end
    const int32_t limit = chain_limit();
    EdgeStepper edge;
    edge.start(e);
    const int32_t dy = edge.dy;
    int32_t count = chain.count;
    auto store = [&](PackedColour colour) {
        chain.column[count] = edge.column();
        chain.colour[count] = colour;
        if (++count >= limit) count = limit - 1;  // never more rows than the frame
        edge.step();
    };
    if (e.top_colour == e.bottom_colour) {
        for (int32_t k = 0; k <= dy; ++k) store(e.top_colour);
    } else if (dy <= colour_ramp_most) {
        // colour(k) = lerp_colour(k, dy, top, bottom)
        ColourRamp ramp(e.top_colour, e.bottom_colour, dy);
        for (int32_t k = 0; k <= dy; ++k, ramp.step()) store(ramp.colour());
    } else {
        // the same, stepped per channel
        ChannelRamp red(red_of(e.top_colour), red_of(e.bottom_colour), dy);
        ChannelRamp green(green_of(e.top_colour), green_of(e.bottom_colour), dy);
        ChannelRamp blue(blue_of(e.top_colour), blue_of(e.bottom_colour), dy);
        for (int32_t k = 0; k <= dy; ++k) {
            store((red.value << 16) + (green.value << 8) + blue.value);
            red.step();
            green.step();
            blue.step();
        }
    }
    chain.count = count;
}

namespace {

// Row k of the two chain arrays.
RowSpan chain_span(const EdgeChain& a, const EdgeChain& b, int32_t k) {
    return b.column[k] < a.column[k] ? RowSpan{b.column[k], a.column[k], b.colour[k], a.colour[k]}
                                     : RowSpan{a.column[k], b.column[k], a.colour[k], b.colour[k]};
}

}  // namespace

void fill_spans() {
    const EdgeChain& a = scan.chain_a;
    const EdgeChain& b = scan.chain_b;
    const int32_t n = a.count < b.count ? a.count : b.count;
    if (dithering()) {
        // Each dithered span draws from the random generator: one at a time.
        for (int32_t k = 0; k < n; ++k) {
            const RowSpan s = chain_span(a, b, k);
            draw_span(add32(scan.top, k), s.first, s.last, s.c_first, s.c_last);
        }
        return;
    }
    // Straight into picture memory, the bank selected once a row, or once
    // for rows that all lie in the bank of the first.
    const int32_t shift = div32(picture.extent_b - picture.height, 2);
    const int32_t right = picture.extent_a - 1;
    const int32_t width = picture.width;
    SpanWriter writer;
    const bool shared = band.count > 1;
    if (scan.top > -(1 << 30) && scan.top < (1 << 30) && right < width) {
        const int64_t above = static_cast<int64_t>(shift) - scan.top;  // the k of picture row 0
        const int64_t lowest = band.first_row > 0 ? band.first_row : 0;
        const int64_t end = band.end_row < picture.height ? band.end_row : picture.height;
        const int32_t k_first = static_cast<int32_t>(clamp_to<int64_t>(above + lowest, 0, n));
        const int32_t k_end = static_cast<int32_t>(clamp_to<int64_t>(above + end, k_first, n));
        if (k_first == k_end) return;
        const int32_t row_first = static_cast<int32_t>(k_first - above);
        const int32_t row_last = static_cast<int32_t>(k_end - 1 - above);
        uint8_t* px = writer.rows_in_one_bank(row_first, row_last);
        if (px) {
            for (int32_t k = k_first; k < k_end; ++k, px += width) {
                const RowSpan s = chain_span(a, b, k);
                const Columns c = held_columns(s.first, s.last, right);
                writer.write(px + c.first, c.last - c.first + 1, s.c_first, s.c_last);
            }
            if (!shared) picture_changed();  // a shared render marks it once at its end
            return;
        }
    }
    bool drew = false;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t frame_row = add32(scan.top, k);
        const int32_t row = sub32(frame_row, shift);
        if (row < 0 || row >= picture.height || !band_owns(row)) continue;
        const RowSpan s = chain_span(a, b, k);
        const Columns c = held_columns(s.first, s.last, right);
        int split = 0;
        uint8_t* const px = writer.row(row, split);
        if (!px || c.last >= split) {
            draw_span(frame_row, s.first, s.last, s.c_first, s.c_last);  // across a bank boundary
            writer.bank_moved();
            continue;
        }
        writer.write(px + c.first, c.last - c.first + 1, s.c_first, s.c_last);
        drew = true;
    }
    if (drew && !shared) picture_changed();  // a shared render marks it once at its end
}

void draw_span(int32_t row, int32_t first, int32_t last, PackedColour c_first, PackedColour c_last) {
    row = sub32(row, div32(picture.extent_b - picture.height, 2));
    if (row < 0 || row >= picture.height) return;
    const Columns held = held_columns(first, last, picture.extent_a - 1);
    first = held.first;
    last = held.last;
    PackedColour* buf = scan.span;

    if (c_first == c_last) {
        if (!dithering()) {
            emit_solid_span(first, last, row, c_first);
        } else {
            for (int32_t i = first; i <= last; ++i) buf[i - first] = c_first;
            emit_dithered_span(first, last, row, buf);
        }
        return;
    }

    lerp_span(buf, last - first + 1, c_first, c_last);  // the last pixel stops one step short
    if (dithering()) emit_dithered_span(first, last, row, buf);
    else emit_span(first, last, row, buf);
}

namespace {

// The sorted edges walked into the two chains and the rows between filled.
void walk_and_fill() {
    scan.chain_a.count = 0;
    scan.chain_b.count = 0;
    if (scan.edge_count >= 2) {
        scan.top = scan.edge[0].top_row;
        walk_edge(scan.edge[0], scan.chain_b);
        walk_edge(scan.edge[1], scan.chain_a);
        for (int32_t i = 2; i < scan.edge_count; ++i)
            walk_edge(scan.edge[i], scan.chain_a.count < scan.chain_b.count ? scan.chain_a : scan.chain_b);
        fill_spans();
    }
    scan.list_length = -1;
}

void scan_list() {
    build_edges();
    sort_edges();
    walk_and_fill();
}

}  // namespace

void scan_polygon(const Polygon& p) {
    const int32_t n = p.count < 0 ? 0 : (p.count > polygon_capacity ? polygon_capacity : p.count);
    for (int32_t i = 0; i < n; ++i) {
        const PolyVertex& v = p.v[i];
        scan.list[i] = ScanVertex{v.y, v.x, packed_colour(v)};
    }
    scan.list_length = n;
    // A closed triangle of one colour (a texture's flat pass) takes the
    // triangle scanner: a run of one index a row, the chains not stored.
    if (n == 4 && same_vertex(scan.list[0], scan.list[3]) && scan.list[0].colour == scan.list[1].colour &&
        scan.list[1].colour == scan.list[2].colour) {
        const ScanVertex a = scan.list[0], b = scan.list[1], c = scan.list[2];
        scan_triangle(a, b, c);
        return;
    }
    if (band.count > 1 || band.dry) {
        int32_t low = n > 0 ? scan.list[0].row : 0, high = low;
        for (int32_t i = 1; i < n; ++i) {
            low = scan.list[i].row < low ? scan.list[i].row : low;
            high = scan.list[i].row > high ? scan.list[i].row : high;
        }
        if (band_misses(low, high)) {
            scan.list_length = -1;
            return;
        }
    }
    scan_list();
}

namespace {

// A chain of one edge, or two where the second takes over at the first's
// last row (the row walk_edge overwrites); a shaded one steps the edge's
// colours beside its columns.
struct NoRamp {};
template <bool shaded>
struct ChainStepper {
    EdgeStepper edge;
    [[no_unique_address]] std::conditional_t<shaded, ColourRamp, NoRamp> ramp{};
    const ScanEdge* next = nullptr;
    int32_t left = 0;  // rows of the current edge still to give, this one included
    void start_edge(const ScanEdge& e) {
        edge.start(e);
        if constexpr (shaded) ramp = ColourRamp(e.top_colour, e.bottom_colour, edge.dy);
    }
    void start(const ScanEdge& first, const ScanEdge* second) {
        start_edge(first);
        next = second;
        left = second ? edge.dy : edge.dy + 1;
    }
    [[gnu::always_inline]] void step() {
        if (--left > 0) {
            edge.step();
            if constexpr (shaded) ramp.step();
        } else if (next) {
            start_edge(*next);
            left = edge.dy + 1;
            next = nullptr;
        }
    }
};

template <bool shaded>
using ChainSpan = SpanOf<std::conditional_t<shaded, Channels, PackedColour>>;

template <bool shaded>
[[gnu::always_inline]] inline ChainSpan<shaded> row_span(const ChainStepper<shaded>& a,
                                                         const ChainStepper<shaded>& b, PackedColour colour) {
    const int32_t col_a = a.edge.column(), col_b = b.edge.column();
    if constexpr (!shaded) {
        return RowSpan{std::min(col_a, col_b), std::max(col_a, col_b), colour, colour};
    } else {
        // ends and colours selected by one mask, without a branch: narrow
        // rows swap their ends often (16-bit columns: d cannot overflow)
        const int32_t d = col_b - col_a, b_first = d >> 31;
        const Channels ca = a.ramp.channels(), cb = b.ramp.channels();
        const Channels mask = static_cast<Channels>(static_cast<int64_t>(b_first));
        return ChainSpan<true>{col_a + (d & b_first), col_b - (d & b_first), (cb & mask) | (ca & ~mask),
                               (ca & mask) | (cb & ~mask)};
    }
}

}  // namespace

namespace {

// build_edges and sort_edges for the closed triangle a, b, c, a, into `e`:
// the same edges in the same order, without the scan record.
int32_t triangle_edges(const ScanVertex& a, const ScanVertex& b, const ScanVertex& c, ScanEdge (&e)[3]) {
    // Three rows apart, and the top corner's two edges ending in two columns
    // (most triangles): the order the sort gives, without it.
    const ScanVertex *upper = &a, *middle = &b, *lower = &c;
    if (middle->row < upper->row) std::swap(upper, middle);
    if (lower->row < middle->row) std::swap(middle, lower);
    if (middle->row < upper->row) std::swap(upper, middle);
    if (upper->row != middle->row && middle->row != lower->row && middle->column != lower->column) {
        const bool middle_first = middle->column < lower->column;
        const ScanVertex& first = middle_first ? *middle : *lower;
        const ScanVertex& second = middle_first ? *lower : *middle;
        e[0] = ScanEdge{upper->column, upper->row, upper->colour, first.column, first.row, first.colour};
        e[1] = ScanEdge{upper->column, upper->row, upper->colour, second.column, second.row, second.colour};
        e[2] = ScanEdge{middle->column, middle->row, middle->colour, lower->column, lower->row, lower->colour};
        return 3;
    }
    int32_t count = 0;
    const ScanVertex* const ends[4] = {&a, &b, &c, &a};
    for (int i = 0; i < 3; ++i) {
        const ScanVertex& u = *ends[i];
        const ScanVertex& v = *ends[i + 1];
        if (u.row == v.row) continue;
        const ScanVertex& t = u.row < v.row ? u : v;
        const ScanVertex& w = u.row < v.row ? v : u;
        e[count++] = ScanEdge{t.column, t.row, t.colour, w.column, w.row, w.colour};
    }
    auto before = [](const ScanEdge& j, const ScanEdge& i) {
        if (j.top_row != i.top_row) return j.top_row < i.top_row;
        if (j.top_column != i.top_column) return j.top_column < i.top_column;
        return j.bottom_column < i.bottom_column;
    };
    for (int32_t i = 0; i + 1 < count; ++i)
        for (int32_t k = i + 1; k < count; ++k)
            if (before(e[k], e[i])) std::swap(e[i], e[k]);
    return count;
}

}  // namespace

namespace {

// The rows of a triangle stepped down its two chains, each row written as
// it is reached; a flat one's rows are runs of one palette index.
template <bool shaded>
void scan_chains(const ScanVertex& a, const ScanVertex& b, const ScanVertex& c, const ScanEdge (&edge)[3],
                 int32_t edge_count) {
    // Edges 0 and 1 start at the top row; a third one (from the middle
    // vertex) continues the shorter of the two chains, as the walk gives it.
    const ScanEdge& e0 = edge[0];
    const ScanEdge& e1 = edge[1];
    const ScanEdge* third = edge_count > 2 ? &edge[2] : nullptr;
    const int32_t count_b0 = sub32(e0.bottom_row, e0.top_row) + 1;
    const int32_t count_a0 = sub32(e1.bottom_row, e1.top_row) + 1;
    const bool third_to_a = third && count_a0 < count_b0;
    ChainStepper<shaded> chain_b, chain_a;
    chain_a.start(e1, third_to_a ? third : nullptr);
    chain_b.start(e0, third && !third_to_a ? third : nullptr);
    const int32_t count_a = third_to_a ? count_a0 - 1 + sub32(third->bottom_row, third->top_row) + 1 : count_a0;
    const int32_t count_b =
        third && !third_to_a ? count_b0 - 1 + sub32(third->bottom_row, third->top_row) + 1 : count_b0;
    const int32_t n = count_a < count_b ? count_a : count_b;
    const int32_t top = e0.top_row;
    scan.top = top;

    // The rows k the picture shows: frame row top + k, picture row that
    // less the frame's margin; the chains are stepped through those above.
    const int32_t shift = div32(picture.extent_b - picture.height, 2);
    const int64_t above = static_cast<int64_t>(shift) - top;
    int32_t k_first = static_cast<int32_t>(clamp_to<int64_t>(above, 0, n));
    int32_t k_end = static_cast<int32_t>(clamp_to<int64_t>(above + picture.height, 0, n));
    const bool shared = band.count > 1;
    if (shared) {  // the band's rows alone
        k_first = static_cast<int32_t>(clamp_to<int64_t>(above + band.first_row, k_first, k_end));
        k_end = static_cast<int32_t>(clamp_to<int64_t>(above + static_cast<int64_t>(band.end_row), k_first, k_end));
    }
    if (k_first >= k_end) return;
    for (int32_t k = 0; k < k_first; ++k) {
        chain_a.step();
        chain_b.step();
    }
    const int32_t right = picture.extent_a - 1;
    SpanWriter writer;
    const PackedColour colour = a.colour;
    uint8_t index = 0;  // one colour: every row a run of one palette index
    if constexpr (!shaded) index = palette_index_in(writer.lookup, rgb15_of(colour));
    auto write = [&](uint8_t* row, int32_t first, int32_t last, int32_t room,
                     const ChainSpan<shaded>& span) __attribute__((always_inline)) {
        if constexpr (shaded) {
            if (first == last)  // a third of a shaded facet's rows: without the call
                writer.write_short(row + first, 1, span.c_first, span.c_last);
            else
                writer.write(row + first, last - first + 1, span.c_first, span.c_last);
        } else
            fill_columns(row, first, last, room, index);
    };
    const int32_t row_first = static_cast<int32_t>(top - static_cast<int64_t>(shift) + k_first);
    const int32_t row_last = row_first + (k_end - k_first) - 1;
    const int32_t width = picture.width;

    uint8_t* px = right < width ? writer.rows_in_one_bank(row_first, row_last) : nullptr;
    // An edge's columns lie between its ends' columns: with every corner in
    // the picture's columns, no span needs its ends clamped.
    const int32_t col_low = std::min({a.column, b.column, c.column});
    const int32_t col_high = std::max({a.column, b.column, c.column});
    if (px && col_low >= 0 && col_high <= right && col_high - col_low < span_capacity) {
        for (int32_t k = k_first; k < k_end; ++k, px += width, chain_a.step(), chain_b.step()) {
            const ChainSpan<shaded> span = row_span(chain_a, chain_b, colour);
            write(px, span.first, span.last, width, span);
        }
        if (!shared) picture_changed();
        return;
    }
    if (px) {
        for (int32_t k = k_first; k < k_end; ++k, px += width, chain_a.step(), chain_b.step()) {
            const ChainSpan<shaded> span = row_span(chain_a, chain_b, colour);
            const Columns held = held_columns(span.first, span.last, right);
            write(px, held.first, held.last, width, span);
        }
        if (!shared) picture_changed();  // a shared render marks it once at its end
        return;
    }

    bool drew = false;
    for (int32_t k = k_first; k < k_end; ++k, chain_a.step(), chain_b.step()) {
        const int32_t row = row_first + (k - k_first);
        const ChainSpan<shaded> span = row_span(chain_a, chain_b, colour);
        const Columns held = held_columns(span.first, span.last, right);
        int split = 0;
        uint8_t* const row_px = writer.row(row, split);
        if (!row_px || held.last >= split) {
            // across a bank boundary
            draw_span(add32(top, k), span.first, span.last, as_packed(span.c_first), as_packed(span.c_last));
            writer.bank_moved();
            continue;
        }
        write(row_px, held.first, held.last, split, span);
        drew = true;
    }
    if (drew && !shared) picture_changed();  // a shared render marks it once at its end
}

// apart, so that the one-colour rows keep their registers
[[gnu::noinline]] void scan_shaded_chains(const ScanVertex& a, const ScanVertex& b, const ScanVertex& c,
                                          const ScanEdge (&edge)[3], int32_t edge_count) {
    scan_chains<true>(a, b, c, edge, edge_count);
}

}  // namespace

void scan_triangle(const ScanVertex& a, const ScanVertex& b, const ScanVertex& c) {
    const int32_t low = a.row < b.row ? (a.row < c.row ? a.row : c.row) : (b.row < c.row ? b.row : c.row);
    const int32_t high = a.row > b.row ? (a.row > c.row ? a.row : c.row) : (b.row > c.row ? b.row : c.row);
    scan.list_length = -1;
    if ((band.count > 1 || band.dry) && band_misses(low, high)) return;
    ScanEdge edge[3];
    const int32_t edge_count = triangle_edges(a, b, c, edge);
    // Dithered spans, a triangle as tall as the frame (whose chains are cut
    // short) and a shaded one taller than a colour ramp's steps take the
    // general way through the chain arrays. (Rows past a billion, which no
    // view gives, take it too: the row arithmetic below does not wrap.)
    const bool flat = a.colour == b.colour && b.colour == c.colour;
    const bool far_rows = low < -(1 << 30) || high > (1 << 30);
    if (dithering() || edge_count < 2 || far_rows || sub32(high, low) >= chain_limit() - 1 ||
        (!flat && sub32(high, low) > colour_ramp_most)) {
        // the edges build_edges and sort_edges would make of a, b, c, a
        for (int32_t i = 0; i < edge_count; ++i) scan.edge[i] = edge[i];
        scan.edge_count = edge_count;
        walk_and_fill();
        return;
    }
    if (flat)
        scan_chains<false>(a, b, c, edge, edge_count);
    else
        scan_shaded_chains(a, b, c, edge, edge_count);
}

bool band_misses(int32_t first_frame_row, int32_t last_frame_row) {
    if (band.dry) return true;
    if (band.count == 1) return false;
    const int32_t shift = div32(picture.extent_b - picture.height, 2);
    const int32_t first = clamp_to<int32_t>(sub32(first_frame_row, shift), 0, picture.height);
    const int32_t last = clamp_to<int32_t>(sub32(last_frame_row, shift), -1, picture.height - 1);
    return last < first || last < band.first_row || first >= band.end_row;
}

bool band_misses_view_polygon(const Polygon& p) {
    if (band.count == 1 || band.dry) return false;  // a dry band skips nothing
    // The rows to_screen gives each vertex; what subdivision and clipping
    // make of the polygon lies between them, a row either way for rounding.
    const int32_t half_b = trunc_half(picture.extent_b);
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (int i = 0; i < p.count; ++i) {
        const PolyVertex& v = p.v[i];
        if (v.depth <= 0) return false;
        const int32_t row = add32(div32(mul32(v.y, half_b), v.depth), half_b);
        low = row < low ? row : low;
        high = row > high ? row : high;
    }
    if (p.count <= 0) return false;
    return band_misses(sub32(low, 2), add32(high, 2));
}
