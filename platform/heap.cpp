#include "platform/heap.h"

#include <malloc.h>

namespace platform {

void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void giveLargeBlocksTheirOwnPages() {
#ifdef __GLIBC__
    // glibc's own starting bound. Setting it at all turns off the raising,
    // and with it the raising of the bound for trimming a heap's free end.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace platform
