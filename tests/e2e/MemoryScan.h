#pragma once

// Looks for secrets in this process's own memory, as a dump of it would show: every readable
// private or anonymous mapping, read through /proc/self/mem. Left out: the test program's own
// file (the literals it types from), the kernel's pages, and the buffers of the scans, which
// hold what is looked for and what was read. One read of the process looks for everything a
// scan was given, each chunk searched for all of it as it comes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::testing {

struct MemoryHit {
    std::uintptr_t address = 0;
    bool utf16 = false;
    // Freed and held in AddressSanitizer's quarantine, which never overwrites it: only that
    // build can tell. Elsewhere the process overwrites what it frees (TarnwellApp's
    // protectProcess), so a copy found is live or a freed one that was missed: both count.
    bool freed = false;
    std::string mapping; // the mapping's name, "[anon]" when it has none
};

// What one read of the process found, in the order the scan was given its secrets and words.
struct MemoryFindings {
    std::vector<std::vector<MemoryHit>> secrets;
    // How many strings of each word there are; as for MemoryHit, none in AddressSanitizer's quarantine.
    std::vector<std::size_t> words;
};

class MemoryScan {
public:
    // Secrets are searched as UTF-8 and as UTF-16LE (QString). Words are single words, looked
    // for as a QString or a script string holds one of its own: UTF-16, no letter before it and
    // its terminating zero after it. A word alone would too often be part of some other text;
    // held so, it is a string of that word. Words are lower-case ASCII of three to eight
    // letters. All are copied into the scan's own buffer; the caller's copies are its business.
    explicit MemoryScan(const std::vector<std::string_view>& secrets, const std::vector<std::string_view>& words = {});
    ~MemoryScan(); // wipes the buffer
    MemoryScan(const MemoryScan&) = delete;
    MemoryScan& operator=(const MemoryScan&) = delete;

    std::string_view word(std::size_t i) const { return words_[i]; }

    MemoryFindings find() const;

private:
    unsigned char* buffer_ = nullptr;
    std::size_t bufferSize_ = 0;
    // Into the buffer: each secret as UTF-8 and as UTF-16LE, each word, the word being read and the chunk read.
    std::vector<std::string_view> utf8_;
    std::vector<std::string_view> utf16_;
    std::vector<std::string_view> words_;
    char* run_ = nullptr;
    unsigned char* chunk_ = nullptr;
    std::size_t overlap_ = 0; // what a chunk reads past its end, so a secret across two is found
};

// "3 found (2 UTF-16 in [heap], 1 UTF-8 in [anon]), 1 in the sanitizer's quarantine": never
// the secret itself.
std::string describe(const std::vector<MemoryHit>& hits);
// The copies that should not be there: all but those in the sanitizer's quarantine.
std::size_t liveCount(const std::vector<MemoryHit>& hits);

} // namespace tarnwell::testing
