// The batch steps that run terrain, file, render and script operations.
#pragma once

#include "core/result.h"

// Runs the operation of one step: done, or the failure with its message.
// `frames` is the --frames argument of a --script step.
Result batch_operation(const char* name, const char* arg, const char* frames);
int batch_mode_index(const char* size);  // "640x480" -> driver 2; -1 for no driver
