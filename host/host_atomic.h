// Files written whole or not at all. The data goes to a new file beside the
// target; only a commit, once the data is on the disk, renames it over the
// target. A failed or abandoned write leaves the target as it was and takes
// the new file away again. A target that exists but is not a regular file
// (a directory, a device) is refused, never replaced.
//
// Self-contained (the probe builds it on its own); errno tells why a call failed.
#pragma once

#include <cstdint>
#include <cstdio>

// The stream for the new contents of `path`, or null: the target is not a
// regular file (errno EISDIR for a directory, EEXIST for anything else) or
// the new file cannot be made beside it.
std::FILE* host_atomic_open(const char* path);
// Flushes the stream to the disk, closes it and puts the new file in place
// of the target. False when any of that failed, or a write to the stream
// had failed before: the target is as it was and the new file is gone. The
// stream is closed either way.
bool host_atomic_commit(std::FILE* f);
// As host_atomic_commit, keeping only the first `length` bytes written (the
// whole part of a write that failed part way).
bool host_atomic_commit_prefix(std::FILE* f, uint64_t length);
// Closes the stream and removes the new file; the target stays as it was.
void host_atomic_abort(std::FILE* f);
// Abandons every stream still open (the process is ending).
void host_atomic_abort_all();
// Whether the stream is still open here: not yet committed or abandoned.
bool host_atomic_pending(std::FILE* f);
