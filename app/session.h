// Several programs in one process (an embedding such as the Python module):
// each keeps every process-wide record of its own, from the host's machine
// to the panel, and the one that runs has them in place. Only one runs at a
// time; the caller serialises the swaps.
#pragma once

struct ParkedProgram;

// The records as before start-up, the values a fresh process holds.
ParkedProgram* park_program_new();
void park_program_delete(ParkedProgram* parked);
// It and the running records trade places.
void park_program_swap(ParkedProgram& parked);
// The running program's memory given back and its records set to the
// values before start-up (its temporary files are the caller's to delete).
void discard_program_records();
