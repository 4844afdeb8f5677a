#pragma once

namespace platform {

// Hands the heap's free pages back to the system. The allocator keeps freed
// blocks for reuse, so a program that once held two large note lists, or a
// large capture's buffers, would otherwise stay that size.
void releaseFreedMemory();

// From now on every large block gets pages of its own, returned to the
// system when it is freed, whichever thread's heap it grew in. By default
// the allocator raises that bound to the largest block freed so far, so a
// second large capture grows the heap instead, and a heap another thread
// made keeps its free end for good (trimming returns only the main one's).
void giveLargeBlocksTheirOwnPages();

}  // namespace platform
