#include "support/program_state.h"

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/front_end.h"
#include "app/history.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "app/program.h"
#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "core/rng.h"
#include "core/settings.h"
#include "host/host.h"
#include "image/film.h"
#include "image/palette.h"
#include "image/pcx.h"
#include "image/picture.h"
#include "image/pixel_colour.h"
#include "render/polygon.h"
#include "render/view.h"
#include "script/paths.h"
#include "script/script.h"
#include "terrain/colour_map.h"
#include "terrain/dem_file.h"
#include "terrain/shading.h"
#include "terrain/water.h"
#include "ui/colour_editor.h"
#include "ui/dialog.h"
#include "ui/file_requester.h"
#include "ui/gadget.h"
#include "ui/screen.h"

void reset_program_state() {
    if (grids.big_buf) free_big_buf();
    grids = GridState{};
    for (int32_t* p : {render.p0, render.p1, render.p2}) host_free(p);
    app = AppState{};
    settings = Settings{};
    loop = LoopState{};
    host_free(view_state.topo_buf);
    view_state = MapViewState{};
    reset_panel();
    screen = ScreenState{};
    gadgets = GadgetState{};
    dialogs = DialogState{};
    use_panel();  // the hooks and the front end the program starts with
    colour_editor_state = ColourEditorState{};
    free_requester_table();
    requester = FileRequesterState{};
    rng = RngState{};
    colour_table = initial_colour_table;
    shading = ShadingState{};
    dem_header = DemHeader{};
    dem_choice = FileChoice{};
    colour_map_choice = FileChoice{};
    water = WaterState{};
    picture = PictureDriver{};
    palette_state = PaletteState{};
    load_preset_palette();
    pcx_files = PcxState{};
    pixel = PixelColourState{};
    view_matrix = ViewMatrix{};
    render = RenderState{};
    scan = ScanState{};
    scripts = ScriptState{};
    last_script_run = ScriptRunState{};
    paths = PathState{};
    films = FilmState{};
    history_clear();
}

