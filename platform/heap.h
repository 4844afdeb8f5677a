#pragma once

namespace platform {

// Hands the memory the program has freed back to the system. The allocator
// keeps freed blocks for reuse, so without this a program that once held
// two large note lists at a time would stay that size.
void releaseFreedMemory();

}  // namespace platform
