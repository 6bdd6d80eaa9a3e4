// The batch steps that run terrain, file, render and script operations.
#pragma once

// Runs the operation of one step; 1 on success, else the failure (with its
// message in dialogs.last_message). `frames` is the --frames argument of a
// --script step.
int batch_operation(const char* name, const char* arg, const char* frames);
int batch_mode_index(const char* size);  // "640x480" -> driver 2; -1 for no driver
