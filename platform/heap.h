#pragma once

namespace platform {

// Hands the heap's free pages back to the system. The allocator keeps freed
// blocks for reuse, so a program that once held two large note lists, or a
// large capture's buffers, would otherwise stay that size.
void releaseFreedMemory();

}  // namespace platform
