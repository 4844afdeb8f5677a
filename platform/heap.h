#pragma once

namespace platform {

// Hands the heap's free pages back to the system. A large capture's
// buffers, freed after its save, would otherwise stay resident for the
// rest of a long-running program's life.
void returnFreedMemory();

}  // namespace platform
