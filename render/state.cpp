// The render layer's record.
#include "render/state.h"

#include <memory>

#include "host/host.h"

RendererState renderer_state;

void reset_render_state() {
    for (int32_t* buffer : {render.p0, render.p1, render.p2}) host_free(buffer);
    host_free_shared(renderer_state.shared_rows.block, renderer_state.shared_rows.block_bytes);
    // Rebuilding in place keeps the record's address, so references such as render, scan and band
    // still reach it afterwards.
    std::destroy_at(&renderer_state);
    std::construct_at(&renderer_state);
}
