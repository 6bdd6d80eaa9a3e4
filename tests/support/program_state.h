// Every process-wide state record of the program back to its start values,
// for tests and fuzz targets that start the program more than once.
#pragma once

void reset_program_state();
