// The render layer's process-wide state in one record: the view matrix,
// the render's row window and work buffers, its options, the copy of the
// swap files it reads, the scan converter, the band of a shared render and
// the two working polygons of the clipping. Each part keeps its name as a reference
// into it.
#pragma once

#include "render/polygon.h"
#include "render/view.h"

struct RendererState {
    ViewMatrix view_matrix;  // set by setup_view, setup_view_float, view_identity
    RenderState render;
    RenderOptions render_options;
    SwapCopy swap_copy;
    SharedRows shared_rows;
    ScanState scan;
    BandState band;
    Polygon work_a, work_b;
};
extern RendererState renderer_state;

constinit inline ViewMatrix& view_matrix = renderer_state.view_matrix;
constinit inline RenderState& render = renderer_state.render;
constinit inline RenderOptions& render_options = renderer_state.render_options;
constinit inline ScanState& scan = renderer_state.scan;
constinit inline BandState& band = renderer_state.band;

inline bool band_owns(int32_t picture_row) { return picture_row >= band.first_row && picture_row < band.end_row; }

// The record as before start-up; the work buffers p0, p1 and p2 are given
// back first.
void reset_render_state();
