#pragma once
#include <string>

// A store failure as a value: the description and its details, which the
// programs print as "<description>, <details>".
struct StoreError {
    std::string description;
    std::string userInfo;
    // Another connection held the lock past the busy wait: trying again
    // later can succeed.
    bool busy = false;
    // SQLite's extended result code, and the system's errno behind it.
    int code = 0;
    int systemErrno = 0;
};
