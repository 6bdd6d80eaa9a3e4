// The process-wide records of one program, parked while another runs.
#include "app/session.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/history.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "app/program.h"
#include "core/colour_table.h"
#include "core/landscape_grid.h"
#include "core/paths.h"
#include "core/rng.h"
#include "core/settings.h"
#include "core/view_geometry.h"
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

// Scratch that lives only within one call (the polygon work areas, the
// load scratch, the colour editor's screen while it is open, the progress
// bar of a step) is not kept.
struct ParkedProgram {
    HostSession* host = host_session_new();
    ParkedPanel* panel = park_panel_new();
    ParkedHistory* history = park_history_new();
    // core
    GridState grids;
    Settings settings;
    RngState rng;
    ColourTable colour_table = initial_colour_table;
    TempPaths temp_paths;
    // application
    AppState app;
    LoopState loop;
    MapViewState view_state;
    // toolkit
    ScreenState screen;
    GadgetState gadgets;
    DialogState dialogs;
    ColourEditorState colour_editor_state;
    FileRequesterState requester;
    // terrain
    ShadingState shading;
    DemHeader dem_header;
    FileChoice dem_choice;
    FileChoice colour_map_choice;
    WaterState water;
    // image
    PictureDriver picture;
    PaletteState palette_state;
    uint8_t picture_palette[256][3];
    PcxState pcx_files;
    PixelColourState pixel;
    FilmState films;
    // render, script
    ViewMatrix view_matrix;
    RenderState render;
    ScanState scan;
    ScriptState scripts;
    ScriptRunState last_script_run;
    PathState paths;

    ParkedProgram() { std::memcpy(picture_palette, preset_palette.entry, sizeof picture_palette); }
    ~ParkedProgram() {
        host_session_delete(host);
        park_panel_delete(panel);
        park_history_delete(history);
    }
    ParkedProgram(const ParkedProgram&) = delete;
    ParkedProgram& operator=(const ParkedProgram&) = delete;
};

ParkedProgram* park_program_new() { return new ParkedProgram; }
void park_program_delete(ParkedProgram* parked) { delete parked; }

void park_program_swap(ParkedProgram& p) {
    host_session_swap(*p.host);
    park_panel_swap(*p.panel);
    park_history_swap(*p.history);
    std::swap(grids, p.grids);
    std::swap(settings, p.settings);
    std::swap(rng, p.rng);
    std::swap(colour_table, p.colour_table);
    std::swap(temp_paths, p.temp_paths);
    std::swap(app, p.app);
    std::swap(loop, p.loop);
    std::swap(view_state, p.view_state);
    std::swap(screen, p.screen);
    std::swap(gadgets, p.gadgets);
    std::swap(dialogs, p.dialogs);
    std::swap(colour_editor_state, p.colour_editor_state);
    std::swap(requester, p.requester);
    std::swap(shading, p.shading);
    std::swap(dem_header, p.dem_header);
    std::swap(dem_choice, p.dem_choice);
    std::swap(colour_map_choice, p.colour_map_choice);
    std::swap(water, p.water);
    std::swap(picture, p.picture);
    std::swap(palette_state, p.palette_state);
    std::swap_ranges(&picture_palette[0][0], &picture_palette[0][0] + sizeof picture_palette, &p.picture_palette[0][0]);
    std::swap(pcx_files, p.pcx_files);
    std::swap(pixel, p.pixel);
    std::swap(view_matrix, p.view_matrix);
    std::swap(render, p.render);
    std::swap(scan, p.scan);
    std::swap(films, p.films);
    std::swap(scripts, p.scripts);
    std::swap(last_script_run, p.last_script_run);
    std::swap(paths, p.paths);
}

void discard_program_records() {
    if (grids.big_buf) free_big_buf();
    for (int32_t* buffer : {render.p0, render.p1, render.p2}) host_free(buffer);
    render.p0 = render.p1 = render.p2 = nullptr;
    host_free(view_state.topo_buf);
    view_state.topo_buf = nullptr;
    free_requester_table();
    ParkedProgram fresh;
    park_program_swap(fresh);
}
