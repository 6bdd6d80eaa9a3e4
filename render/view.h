// The view transform and the render driver: the camera becomes a fixed-point
// matrix, grid vertices are projected row by row, and a render paints the
// sky, the ocean and then the landscape cell by cell from the map edges
// toward the camera's cell (painter's order, no depth buffer). Terrain cells
// become two triangles each, which may carry a fractal tree.
//
// World X = 30 x column, world Y = 30 x row, world Z = the `mount` height.
// A render reads its rows from the swap files (MOUNT.TMP, COLOR.TMP,
// BRITE.TMP); the grids are parked throughout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/landscape_grid.h"
#include "render/polygon.h"

// ---------------------------------------------------------------------------
// Types

// Nine entries scaled by 1024. Rows give view x (right), view y (down) and
// depth (forward); columns multiply the X offset, the height offset and the
// Y offset.
struct ViewMatrix {
    int16_t m[3][3] = {};
};

struct ViewPoint {
    int32_t x = 0, y = 0, depth = 0;  // depth already divided by lens / 16
};

struct ProjectedVertex {
    int32_t x = 0, y = 0, depth = 0;
    int32_t height = 0;  // the `mount` cell, sign-extended
};
static_assert(sizeof(ProjectedVertex) == 16);
constexpr uint32_t work_buffer_bytes = 4128;
static_assert(sizeof(ProjectedVertex) * grid_side == work_buffer_bytes, "one work buffer p0, p1 or p2");

// The picture position of a projected vertex strictly inside the view, kept
// beside it so that the six triangles sharing the vertex divide once. Valid
// while x, y, depth and the extents still match what it was made from.
struct ScreenVertex {
    int32_t x = 0, y = 0, depth = 0;  // the view coordinates it was made from
    int32_t extent_a = 0, extent_b = 0;
    int32_t column = 0, row = 0;      // picture coordinates (when inside)
    bool inside = false;              // depth > 0, |x| < depth, |y| < depth
};
// The entry for `v`, brought up to date first when needed.
const ScreenVertex& screen_vertex(ScreenVertex& cache, const ProjectedVertex& v);
// Its parts: depth > 0, |x| < depth and |y| < depth; the screen row of one inside.
bool inside_view(const ProjectedVertex& v);
int32_t screen_row(const ProjectedVertex& v);

// Rows of the window: previous (row - poly_step), current, next (row + poly_step).
enum : int { row_previous = 0, row_current = 1, row_next = 2 };

// The bands of a shared render that draw a cell: low..high (none when low
// is above high).
struct CellBands {
    uint8_t low = 1, high = 0;
};

// Three consecutive sampled rows of the three grids and their projections.
// Shifting the window rotates the row pointers; only columns that are
// multiples of poly_step are projected. A band of a shared render points
// `projected`, `needed` and `cell_bands` at the shared rows instead.
struct RowWindow {
    int16_t* mount[3] = {};
    int16_t* color[3] = {};
    int16_t* brite[3] = {};
    ProjectedVertex* projected[3] = {};  // render.p0, render.p1, render.p2
    ScreenVertex* screen[3] = {};        // beside each projected row
    const uint64_t* needed[3] = {};  // a shared render's
    const CellBands* cell_bands[3] = {};
    int16_t storage[3][3][grid_side] = {};  // [grid][row] behind the grid pointers
    ScreenVertex screen_storage[3][grid_side] = {};
};

// A piece of a shared render's picture rows, in the block its copies share:
// at first a band; a process done with its own takes the lower half of the
// piece with the most left to draw, from the terrain row its owner is about
// to draw on. Read and written atomically.
struct BandPiece {
    // piece_done, piece_running, piece_granted, piece_refused, or asked:
    // split << 3 | piece_asked, the split being the first row the asker takes
    int32_t word = 0;
    int32_t origin = 0;  // the band whose cells it draws
    int32_t first = 0, end = 0;  // its picture rows
    int32_t next = 0;  // the terrain row (in drawing order) its owner draws next
    int32_t granted_next = 0, granted_end = 0;  // granted: from which terrain row, to which row
};
enum : int32_t { piece_done = 0, piece_running, piece_asked, piece_granted, piece_refused };
constexpr int32_t most_pieces = 256;

// The rows -s, 0, s, ... 256 of a shared render, projected and placed in the
// picture once, on threads, before its bands start, so that no band projects
// every row again: row -s + k s at k * grid_side. One block, whose pages
// the threads that fill them touch first, shared with the copies for the
// pieces.
struct SharedRows {
    int32_t step = 0;      // the poly_step s they were made for
    int32_t capacity = 0;  // rows the block holds
    size_t block_bytes = 0;
    void* block = nullptr;  // host_alloc_shared
    ProjectedVertex* projected = nullptr;
    // each vertex's picture row held to -1..picture height (the rows of
    // every band lie within); not_in_view when it is not inside the view
    int32_t* picture_row = nullptr;
    // of the terrain row between this row and the next: a bit for each band
    // that draws one of its cells, and the bands of each cell
    uint64_t* needed = nullptr;
    CellBands* cell_bands = nullptr;
    BandPiece* pieces = nullptr;   // most_pieces, in memory the copies share
    int32_t* piece_count = nullptr;
};
constexpr int32_t not_in_view = INT32_MIN;

struct RowFiles {
    std::FILE* mount = nullptr;
    std::FILE* color = nullptr;
    std::FILE* brite = nullptr;
};

// The three swap files as a render reads them, each read whole once and
// kept while no swap file is written (the frames of a script read the same
// rows again). `length` is what each read delivered: a row past it is read
// short, as read_grid_row leaves it.
struct SwapCopy {
    // No start value: only the `length` bytes a read delivered are ever used,
    // and a program that never renders leaves these pages untouched.
    int16_t cells[3][grid_side * grid_side];
    size_t length[3] = {};
    uint64_t generation = 0;
    std::string paths[3];
    bool valid = false;
};

struct RenderState {
    int32_t* p0 = nullptr;      // the work buffers of the projected rows, allocated at start
    int32_t* p1 = nullptr;
    int32_t* p2 = nullptr;
    RowWindow window;
    RowFiles files;
    int32_t camera_row = 0;     // camera_cell: multiples of poly_step in 0..256
    int32_t camera_column = 0;
    int32_t column_order[257] = {};  // the columns of a terrain row in drawing order
    int32_t column_count = 0;
    int16_t texture_level = 0;  // subdivision calls in progress (0 between facets)
};

struct RenderOptions {
    int32_t threads = 1;  // bands a render is shared out in, at most (ZELTAMAR_THREADS)
    // the least foreseen work (about instructions) worth a band of its own
    // (ZELTAMAR_BAND_WORK; 0 shares out every render in `threads` bands)
    double least_band_work = 6e6;
};
// What a render's passes poll: user_abort on the first band, the first
// band's answer on the others.
int render_abort_poll();

// The two triangles of a cell share the diagonal A-D (A = current row at j,
// B = current row at j + s, C = next row at j, D = next row at j + s).
enum : int {
    triangle_C = 0,  // (A, D, C): high bytes of color and brite
    triangle_B = 1,  // (A, D, B): low bytes
};

// ---------------------------------------------------------------------------
// View transform

void setup_view();  // from settings.heading, pitch and bank
void setup_view_float(float bank, float heading, float pitch);
void view_identity();
ViewPoint project_vertex(int32_t x, int32_t y, int32_t z);

// ---------------------------------------------------------------------------
// Terrain rows

// Points the window's row pointers at its storage and the work buffers.
void attach_row_window();
// Row `row` clamped to 0..256 from the three swap files into window row `slot`.
void read_rows(int32_t row, const RowFiles& files, int slot);
// Columns 0, s, 2s, ... <= 256 of `row` (unclamped) projected into `out`.
void project_row(int32_t row, const int16_t* mount_row, ProjectedVertex* out);
void shift_window_forward();   // previous <- current <- next
void shift_window_backward();  // next <- current <- previous
// The cell between the current and next rows at col and col + s lies wholly
// outside one frustum plane.
bool cell_outside_view(int32_t col);
// The same for the cell at col between two rows of projected vertices.
bool corners_outside_view(const ProjectedVertex* current, const ProjectedVertex* next, int32_t col);
// render.camera_row and camera_column, and the column order: 0, s, ... below
// the camera's column, then 256 - s, 256 - 2s, ... down to it.
void camera_cell();

// ---------------------------------------------------------------------------
// Render driver

// Makes `mount` resident, decides camera_above_ground, then the shade,
// colour and cliff passes, the tree colours and the palette, each skipped
// while its mark is current. 1, or -1 when a pass was aborted.
int prepare_landscape();
int render_view();  // 1 complete; -1 aborted or a swap file would not open
void draw_terrain_row(int32_t h);  // the window's current row is h

// ---------------------------------------------------------------------------
// Terrain cells

void draw_cell(int32_t h, int32_t j);  // the cell_haze of its first corner is set
int16_t cell_seed(int32_t column, int32_t row, int32_t height);
void blend_vertex_colour(int corner, int32_t j, int32_t brightness);   // corner 0..3: A, B, C, D
void blend_facet_colour(int which, int32_t j, int32_t brightness);    // triangle_C or triangle_B

// ---------------------------------------------------------------------------
// Trees

void place_tree(int32_t h, int32_t j, int which);  // classes 56..59 carry one
void draw_tree(int16_t z, int16_t y, int16_t x, int kind, int32_t brightness);
int32_t tree_depth();  // levels of recursion at cell_distance: fewer far away, at least 1
PackedColour vary_colour(PackedColour c, int32_t k);  // each channel + k, at most 255

// ---------------------------------------------------------------------------
// Sky and ocean (rings of triangles around the camera; 1 done or skipped, -1 aborted)

int draw_sky();    // colour entry 33, haze toward entry 25
int draw_ocean();  // colour entry 32, haze toward entry 26

// The layer's record, which holds the state of this header.
#include "render/state.h"
