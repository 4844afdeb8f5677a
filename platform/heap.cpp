/*
 * Wraps two glibc malloc controls; with other C libraries both functions do nothing.
 */
#include "platform/heap.h"

#include <malloc.h>

namespace platform {

void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void keepOneHeap() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace platform
