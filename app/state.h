// The application's process-wide state in one record: the environment,
// the command loop, the map view, the panel's lists, what the file commands
// remember, the imported landscape being read, the batch progress bar, what
// the last flight did and the batch front end's last message. Each part
// keeps its name as a reference into it. (The undo history and the host
// keep records of their own: app/history.h, host/host.h.)
#pragma once

#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/file_commands.h"
#include "app/fly.h"
#include "app/map_view.h"
#include "app/panel.h"
#include "app/progress.h"
#include "formats/raster_import.h"

struct AppState {
    std::vector<std::string> environment;  // kept at start for the shell
    LoopState loop;
    MapViewState view_state;
    PanelState panel;
    FileChoice dem_choice;  // its path: the landscape file last loaded or saved (About DEM shows it)
    FileChoice colour_map_choice;
    PcxState pcx_files;
    ScriptState scripts;
    PathState paths;
    ImportedLandscape imported;  // an elevation raster as it is read
    ProgressState progress;
    FlyReport fly_report;
    std::string told;  // what the batch front end was told since forget_told
};
extern AppState app;

constinit inline LoopState& loop = app.loop;
constinit inline MapViewState& view_state = app.view_state;
constinit inline FileChoice& dem_choice = app.dem_choice;
constinit inline FileChoice& colour_map_choice = app.colour_map_choice;
constinit inline PcxState& pcx_files = app.pcx_files;
constinit inline ScriptState& scripts = app.scripts;
constinit inline PathState& paths = app.paths;
constinit inline ProgressState& progress = app.progress;
constinit inline FlyReport& fly_report = app.fly_report;

// The record as before start-up; the map view's TOPO buffer is given back first.
void reset_app_state();
