#pragma once

// Looks for a secret in this process's own memory, as a dump of it would show: every readable
// private or anonymous mapping, read through /proc/self/mem. Left out: the test program's own
// file (the literals it types from), the kernel's pages, and the buffers of the scans, which
// hold what is looked for and what was read. The secret is searched as UTF-8 and as UTF-16LE (QString).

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

class MemoryScan {
public:
    // Copies `secret` into the scan's own buffer; the caller's copy is its business.
    explicit MemoryScan(std::string_view secret);
    ~MemoryScan(); // wipes the buffer
    MemoryScan(const MemoryScan&) = delete;
    MemoryScan& operator=(const MemoryScan&) = delete;

    std::vector<MemoryHit> find() const;

private:
    unsigned char* buffer_ = nullptr;
    std::size_t bufferSize_ = 0;
    std::size_t utf8Size_ = 0;
};

// Single words, looked for as a QString or a script string holds one of its own: UTF-16, no
// letter before it and its terminating zero after it. A word alone would too often be part of
// some other text; held so, it is a string of that word. The words (lower-case ASCII, three to
// eight letters) are kept in the scan's own buffer, left out of what is read.
class WordScan {
public:
    explicit WordScan(const std::vector<std::string_view>& words);
    ~WordScan(); // wipes the buffer
    WordScan(const WordScan&) = delete;
    WordScan& operator=(const WordScan&) = delete;

    std::size_t size() const { return words_.size(); }
    std::string_view word(std::size_t i) const { return words_[i]; }
    // How many strings of each word there are, in the order given; as for MemoryHit, none in
    // AddressSanitizer's quarantine.
    std::vector<std::size_t> find() const;

private:
    unsigned char* buffer_ = nullptr;
    std::size_t bufferSize_ = 0;
    unsigned char* chunk_ = nullptr;
    std::vector<std::string_view> words_; // into the buffer
};

// "3 found (2 UTF-16 in [heap], 1 UTF-8 in [anon]), 1 in the sanitizer's quarantine": never
// the secret itself.
std::string describe(const std::vector<MemoryHit>& hits);
// The copies that should not be there: all but those in the sanitizer's quarantine.
std::size_t liveCount(const std::vector<MemoryHit>& hits);

} // namespace tarnwell::testing
