#pragma once

namespace platform {

// Hands the heap's free pages back to the system. The allocator keeps freed
// blocks for reuse, so a program that once held two large note lists, or a
// large capture's buffers, would otherwise stay that size.
void releaseFreedMemory();

// Every thread allocates from the main heap, the one trimming returns whole.
// A block freed by another thread than the one that made it can be reused by
// the freeing thread, so a large buffer may grow inside another thread's
// heap, whose free end trimming never returns.
void keepOneHeap();

}  // namespace platform
