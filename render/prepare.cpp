// Everything a picture needs before the view is set up: the camera's side of
// the ground, the shades, colours, cliffs, tree colours and the palette.
#include "core/landscape_grid.h"
#include "core/settings.h"
#include "image/palette.h"
#include "render/view.h"
#include "terrain/colouring.h"
#include "terrain/shading.h"

int prepare_landscape() {
    make_mount_resident();
    // Back faces are dropped only when the camera stands over the map and
    // above the ground.
    settings.camera_above_ground = 1;
    const int32_t column = settings.camera.x / 30, row = settings.camera.y / 30;
    if (column < 0 || column > 256 || row < 0 || row > 256 ||
        cell(grids.mount, row, column) >= settings.camera.z)
        settings.camera_above_ground = 0;
    if (shade_pass(render_options.threads) != 1) return -1;
    if (colour_pass(render_options.threads) != 1) return -1;
    if (cliff_pass(render_options.threads) != 1) return -1;
    prepare_tree_colours();
    if (build_palette() != 1) return -1;
    return 1;
}
