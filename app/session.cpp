// The process-wide records of one program, parked while another runs.
#include "app/session.h"

#include <memory>
#include <utility>

#include "app/history.h"
#include "app/state.h"
#include "core/state.h"
#include "host/host.h"
#include "image/state.h"
#include "render/state.h"
#include "script/script.h"
#include "terrain/state.h"
#include "ui/state.h"

// Every layer's record whole, and the host's and the undo history's own.
struct ParkedProgram {
    HostSession* host = host_session_new();
    ParkedHistory* history = park_history_new();
    ModelState model;
    TerrainState terrain;
    ImageState image;
    RendererState renderer;
    ScriptRunState script;
    UiState ui;
    AppState application;

    ParkedProgram() = default;
    ~ParkedProgram() {
        host_session_delete(host);
        park_history_delete(history);
    }
    ParkedProgram(const ParkedProgram&) = delete;
    ParkedProgram& operator=(const ParkedProgram&) = delete;
};

namespace {

// The records are large: the exchange goes through the heap, not the stack.
template <class Record>
void trade(Record& running, Record& parked) {
    auto held = std::make_unique<Record>(std::move(running));
    running = std::move(parked);
    parked = std::move(*held);
}

}  // namespace

ParkedProgram* park_program_new() { return new ParkedProgram; }
void park_program_delete(ParkedProgram* parked) { delete parked; }

void park_program_swap(ParkedProgram& p) {
    host_session_swap(*p.host);
    park_history_swap(*p.history);
    trade(model_state, p.model);
    trade(terrain_state, p.terrain);
    trade(image_state, p.image);
    trade(renderer_state, p.renderer);
    trade(last_script_run, p.script);
    trade(ui_state, p.ui);
    trade(app, p.application);
}

void reset_program_records() {
    reset_model_state();
    reset_terrain_state();
    reset_image_state();
    reset_render_state();
    last_script_run = ScriptRunState{};
    reset_ui_state();
    reset_app_state();
}

void discard_program_records() {
    reset_program_records();
    HostSession* const host = host_session_new();  // a host and a history as at start
    host_session_swap(*host);
    host_session_delete(host);
    ParkedHistory* const history = park_history_new();
    park_history_swap(*history);
    park_history_delete(history);
}
