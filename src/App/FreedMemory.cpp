#include "App/FreedMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>

namespace tarnwell {
namespace {
std::atomic<bool> wiping{false};
} // namespace
} // namespace tarnwell

// Under a sanitizer's allocator the definitions below would take its free's place.
#if defined(TARNWELL_SANITIZER_ALLOCATOR)
namespace tarnwell {
void wipeFreedMemory() { }
bool freedMemoryIsWiped() { return false; }
} // namespace tarnwell
#else
// These two take the place of free and realloc for every library of the process (the
// executable's definitions come first). Until the wipe is on, and always under an allocator other
// than glibc's (jemalloc preloaded, a sanitizer's runtime), they hand each call to the next
// definition, the allocator's own. glibc's M_PERTURB would not do: it skips the per-thread
// cache, where the latest freed blocks of each size wait unwritten.
extern "C" {
void __libc_free(void* block) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;
void* __libc_malloc(std::size_t size) noexcept;

namespace {

using FreeFunction = void (*)(void*);
using ReallocFunction = void* (*)(void*, std::size_t);

std::atomic<FreeFunction> nextFree{nullptr};
std::atomic<ReallocFunction> nextRealloc{nullptr};
// A free the symbol lookup itself makes, on the thread looking up, is left undone: a small leak
// once is safe under any allocator, a block handed to the wrong one is not.
thread_local bool lookingUp = false;

void* nextDefinition(const char* name)
{
    lookingUp = true;
    void* found = ::dlsym(RTLD_NEXT, name);
    lookingUp = false;
    return found;
}

FreeFunction allocatorsFree()
{
    FreeFunction found = nextFree.load(std::memory_order_acquire);
    if (found) return found;
    found = reinterpret_cast<FreeFunction>(nextDefinition("free"));
    if (!found) found = &__libc_free;
    nextFree.store(found, std::memory_order_release);
    return found;
}

ReallocFunction allocatorsRealloc()
{
    ReallocFunction found = nextRealloc.load(std::memory_order_acquire);
    if (found) return found;
    found = reinterpret_cast<ReallocFunction>(nextDefinition("realloc"));
    if (!found) found = &__libc_realloc;
    nextRealloc.store(found, std::memory_order_release);
    return found;
}

// glibc's chunk header: the word before the block holds its size, bit 1 set when the chunk
// was mapped on its own (unmapped on free, so the system clears it).
bool mappedAlone(void* block) { return (static_cast<const std::size_t*>(block)[-1] & 2) != 0; }

void wipe(void* block, std::size_t size) { ::explicit_bzero(block, size); }

} // namespace

void free(void* block) noexcept
{
    if (!block) return;
    if (!tarnwell::wiping.load(std::memory_order_relaxed)) {
        if (lookingUp) return;
        allocatorsFree()(block);
        return;
    }
    if (!mappedAlone(block)) wipe(block, ::malloc_usable_size(block));
    __libc_free(block);
}

void* realloc(void* block, std::size_t size) noexcept
{
    if (!tarnwell::wiping.load(std::memory_order_relaxed)) return allocatorsRealloc()(block, size);
    // A chunk mapped alone moves by remapping its pages: nothing stays behind.
    if (!block || mappedAlone(block)) return __libc_realloc(block, size);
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

namespace tarnwell {
namespace {

// Whether every allocation function the process calls is glibc's own: only its blocks have the
// chunk header the wipe reads, and only its free may be handed them after.
bool glibcAllocates()
{
    void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!libc) return false;
    bool own = true;
    for (const char* name :
         {"malloc", "calloc", "realloc", "free", "memalign", "aligned_alloc", "posix_memalign", "malloc_usable_size"}) {
        // The executable's own free and realloc are these; the next definition is the allocator's.
        void* used = (std::strcmp(name, "free") == 0 || std::strcmp(name, "realloc") == 0)
                       ? nextDefinition(name)
                       : ::dlsym(RTLD_DEFAULT, name);
        if (!used || used != ::dlsym(libc, name)) own = false;
    }
    ::dlclose(libc);
    return own;
}

} // namespace

void wipeFreedMemory()
{
    if (glibcAllocates()) wiping.store(true, std::memory_order_relaxed);
}

bool freedMemoryIsWiped() { return wiping.load(std::memory_order_relaxed); }

} // namespace tarnwell
#endif
