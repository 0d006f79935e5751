#pragma once

// Builds whose sanitizer brings its own allocator, under which wipeFreedMemory() stands aside.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_HWADDRESS__)
#define TARNWELL_SANITIZER_ALLOCATOR 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)             \
    || __has_feature(hwaddress_sanitizer) || __has_feature(leak_sanitizer)
#define TARNWELL_SANITIZER_ALLOCATOR 1
#endif
#endif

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
