#include "App/FreedMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWELL_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TARNWELL_OWN_ALLOCATOR 1
#endif

namespace tarnwell {
namespace {
std::atomic<bool> wiping{false};
} // namespace

#if defined(TARNWELL_OWN_ALLOCATOR)
void wipeFreedMemory() { }
bool freedMemoryIsWiped() { return false; }
#else
void wipeFreedMemory() { wiping.store(true, std::memory_order_relaxed); }
bool freedMemoryIsWiped() { return wiping.load(std::memory_order_relaxed); }
#endif

} // namespace tarnwell

#if !defined(TARNWELL_OWN_ALLOCATOR)
// glibc's malloc stays the allocator; these two take the place of its free and realloc for
// every library of the process (the executable's definitions come first), wipe, and hand the
// block on. glibc's M_PERTURB would not do: it skips the per-thread cache, where the latest
// freed blocks of each size wait unwritten.
extern "C" {
void __libc_free(void* block) noexcept;
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;

namespace {

// glibc's chunk header: the word before the block holds its size, bit 1 set when the chunk
// was mapped on its own (unmapped on free, so the system clears it).
bool mappedAlone(void* block) { return (static_cast<const std::size_t*>(block)[-1] & 2) != 0; }

void wipe(void* block, std::size_t size) { ::explicit_bzero(block, size); }

} // namespace

void free(void* block) noexcept
{
    if (block && tarnwell::wiping.load(std::memory_order_relaxed) && !mappedAlone(block))
        wipe(block, ::malloc_usable_size(block));
    __libc_free(block);
}

void* realloc(void* block, std::size_t size) noexcept
{
    // A chunk mapped alone moves by remapping its pages: nothing stays behind.
    if (!block || !tarnwell::wiping.load(std::memory_order_relaxed) || mappedAlone(block))
        return __libc_realloc(block, size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    const std::size_t held = ::malloc_usable_size(block);
    if (size <= held) {
        // Kept in place, not shrunk: the allocator would free the tail unwiped.
        wipe(static_cast<char*>(block) + size, held - size);
        return block;
    }
    void* moved = __libc_malloc(size);
    if (!moved) return nullptr;
    std::memcpy(moved, block, held);
    free(block);
    return moved;
}
} // extern "C"
#endif
