#pragma once

namespace tarnwell {

// From this call on, every block the process frees or moves by realloc is overwritten before
// the allocator gets it back, so a dump finds a secret only where it is still in use (the
// allocator's own recycling keeps freed blocks, their text intact, until they are reused).
// Blocks the allocator maps on their own go back to the system, which clears them. Holds only
// where glibc's malloc is the process's allocator: under another one (preloaded, or a
// sanitizer's) it stands aside and every block goes to that allocator untouched.
void wipeFreedMemory();

// Whether wipeFreedMemory() holds in this build and process.
bool freedMemoryIsWiped();

} // namespace tarnwell
