// The steps of the batch command line. Each works the panel's control, menu
// item or key it is named after, as a person would: the control's page is
// shown, the number typed or the button clicked, and the command loop's own
// command runs; questions are answered as the step says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "formats/raster_import.h"

struct BatchStepDef {
    const char* name;
    const char* argument;  // its form, for --help; null: the step takes none
    const char* help;      // what it works, for --help
    // Checks the argument before anything runs; false with what the step
    // takes in `why`.
    bool (*check)(const char* arg, std::string& why);
    // Done, or the failure with its message (none: the message the panel
    // command told, as the front end heard it). `frames` is the --frames
    // argument of a --script step, or the --window argument of an --import step.
    Result (*run)(const char* arg, const char* frames);
    // A step that takes file names after its argument: how many, and the
    // run that gets them instead of `run`.
    int files = 0;
    Result (*run_files)(const char* arg, const std::vector<std::string>& files) = nullptr;
};

const BatchStepDef* batch_step(const char* name);  // null for no such step
const BatchStepDef* batch_steps(size_t& count);    // all of them, in --help order
std::string batch_settings_help();                 // the --set names, what each takes and works
// "X0,Y0,X1,Y1", four finite numbers; false when it is not.
bool parse_import_window(const char* text, ImportWindow& window);

// --render without the file: the picture as the file would hold it, read
// from the picture screen (width bytes a row), with its palette of 6-bit
// components. Done, or failed with the message of what went wrong.
struct RenderedPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t palette[768] = {};
};
Result batch_render_picture(RenderedPicture& out);
