#pragma once
// Flushes to disk asked for on each thread, by the program's own writes and
// SQLite's alike: a flush on the window's thread waits for everything
// written to that disk before it. Defines fsync and fdatasync: include it
// in one source file of a test program only.
#include <dlfcn.h>

namespace flushes {
inline thread_local int here = 0;
template <class Call>
Call real(const char* name) {
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}
}  // namespace flushes

extern "C" int fsync(int file) {
    ++flushes::here;
    static const auto call = flushes::real<int (*)(int)>("fsync");
    return call(file);
}
extern "C" int fdatasync(int file) {
    ++flushes::here;
    static const auto call = flushes::real<int (*)(int)>("fdatasync");
    return call(file);
}
