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
// Every layer's record as before start-up, the memory it holds given back
// first (big_buf, the render's work buffers, the TOPO buffer, the
// requester's table).
void reset_program_records();
// As reset_program_records, with a fresh host and undo history besides (its
// temporary files are the caller's to delete).
void discard_program_records();
