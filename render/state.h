// The render layer's process-wide state in one record: the view matrix,
// the render's row window and work buffers, the scan converter and the two
// working polygons of the clipping. Each part keeps its name as a reference
// into it.
#pragma once

#include "render/polygon.h"
#include "render/view.h"

struct RendererState {
    ViewMatrix view_matrix;  // set by setup_view, setup_view_float, view_identity
    RenderState render;
    ScanState scan;
    Polygon work_a, work_b;
};
extern RendererState renderer_state;

constinit inline ViewMatrix& view_matrix = renderer_state.view_matrix;
constinit inline RenderState& render = renderer_state.render;
constinit inline ScanState& scan = renderer_state.scan;

// The record as before start-up; the work buffers p0, p1 and p2 are given
// back first.
void reset_render_state();
