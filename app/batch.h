// The batch command line: `zeltamar --batch STEP...` runs panel operations
// without a window, in order; the first failing step prints its message and
// ends the run with 1, a malformed command line exits with 2.
#pragma once

int run_batch(int argc, char** argv);  // the arguments after "--batch"
int batch_usage(int exit_code);        // prints the steps; returns exit_code
// The steps checked and run as run_batch does, on a program already started
// for batch use (use_batch), which is left running:
// 0 done, 1 a step failed (its message printed), 2 usage. For tests.
int run_batch_steps(int argc, char** argv);
