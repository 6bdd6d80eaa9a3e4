// The outcome of an operation on files: its result code and, when the person
// is to be told something, the text of the message. The operation only
// returns it; the application shows it on the panel or prints it in batch.
#pragma once

#include <string>

struct Result {
    int code = 1;         // 1 done, -1 cancelled or aborted, -2 a file could not be
                          // opened, read or written, -3 wrong format, -5 picture too wide
    std::string message;  // empty when there is nothing to tell
};

inline Result done() { return Result{}; }
inline Result failed(int code, std::string message = {}) { return Result{code, std::move(message)}; }
