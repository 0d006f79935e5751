#include "e2e/MemoryScan.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace tarnwell::testing {
namespace {

constexpr std::size_t chunkSize = std::size_t(1) << 20;

struct Mapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    std::string name;
    // Private and anonymous: a page never written (neither in memory nor swapped out) reads as zeros.
    bool zeroUnlessWritten = false;
};

std::string executablePath()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, std::size_t(length)) : std::string();
}

// The mappings a dump of this process would hold that can hold a secret.
std::vector<Mapping> scannedMappings()
{
    const std::string self = executablePath();
    std::uintptr_t shadowBegin = 0, shadowEnd = 0;
#if defined(__SANITIZE_ADDRESS__)
    std::size_t scale = 0, offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    shadowBegin = offset;
    shadowEnd = offset + ((std::uintptr_t(1) << 47) >> scale);
#endif
    std::vector<Mapping> mappings;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, name;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, name);
        const auto dash = range.find('-');
        Mapping m{std::stoull(range.substr(0, dash), nullptr, 16), std::stoull(range.substr(dash + 1), nullptr, 16),
                  name.empty() ? std::string("[anon]") : name, false};
        if (perms.size() < 4 || perms[0] != 'r') continue;
        if (!self.empty() && name == self) continue;                       // the literals the test types from
        if (name.starts_with("[v") || name.starts_with("/dev/")) continue; // kernel pages, devices
        const bool anonymous =
            name.empty() || name.starts_with("[anon") || name.starts_with("/memfd:") || name.starts_with("/SYSV");
        if (perms[3] != 'p' && !anonymous) continue; // a shared file is the file's, not this process's
        m.zeroUnlessWritten =
            perms[3] == 'p'
            && (name.empty() || name == "[heap]" || name.starts_with("[stack") || name.starts_with("[anon:"));
        if (shadowEnd != 0 && m.begin >= shadowBegin && m.end <= shadowEnd) continue; // the sanitizer's bookkeeping
        mappings.push_back(std::move(m));
    }
    return mappings;
}

// Every scan's buffer holds what it looks for and what it last read: no scan reads any of them.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>>& scanBuffers()
{
    static std::vector<std::pair<std::uintptr_t, std::uintptr_t>> buffers;
    return buffers;
}

void addScanBuffer(const void* begin, std::size_t size)
{
    const auto at = reinterpret_cast<std::uintptr_t>(begin);
    scanBuffers().emplace_back(at, at + size);
}

void removeScanBuffer(const void* begin)
{
    auto& buffers = scanBuffers();
    const auto at = reinterpret_cast<std::uintptr_t>(begin);
    buffers.erase(std::remove_if(buffers.begin(), buffers.end(), [at](const auto& b) { return b.first == at; }),
                  buffers.end());
}

// The mappings to read, less the scans' buffers (the kernel may have joined one to its neighbours).
std::vector<Mapping> readMappings()
{
    std::vector<Mapping> pieces;
    for (Mapping m : scannedMappings()) {
        std::vector<std::pair<std::uintptr_t, std::uintptr_t>> cut;
        for (const auto& b : scanBuffers())
            if (b.first < m.end && m.begin < b.second) cut.push_back(b);
        std::sort(cut.begin(), cut.end());
        std::uintptr_t from = m.begin;
        for (const auto& [begin, end] : cut) {
            if (begin > from) pieces.push_back({from, begin, m.name, m.zeroUnlessWritten});
            from = std::max(from, end);
        }
        if (from < m.end) pieces.push_back({from, m.end, m.name, m.zeroUnlessWritten});
    }
    return pieces;
}

bool isFreed([[maybe_unused]] std::uintptr_t address)
{
#if defined(__SANITIZE_ADDRESS__)
    return __asan_address_is_poisoned(reinterpret_cast<const void*>(address)) != 0;
#else
    return false;
#endif
}

// Reads [at, at + size) of the process as /proc/self/mem gives it. Of a mapping whose unwritten
// pages read as zeros, only the written ones are read and the rest are zeros here: reading
// them would map every page the process has only reserved, and take ten times as long.
class ProcessReader {
public:
    ProcessReader()
        : memory_(::open("/proc/self/mem", O_RDONLY | O_CLOEXEC)),
          pages_(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC)),
          page_(std::size_t(::sysconf(_SC_PAGESIZE)))
    {
        if (memory_ < 0) throw std::runtime_error("cannot read /proc/self/mem");
    }
    ~ProcessReader()
    {
        ::close(memory_);
        if (pages_ >= 0) ::close(pages_);
    }
    ProcessReader(const ProcessReader&) = delete;
    ProcessReader& operator=(const ProcessReader&) = delete;

    struct Read {
        ssize_t got = 0;    // as pread: what was read, 0 or less for a page the kernel will not hand out
        bool zeros = false; // nothing of the range was ever written: `into` is left as it was
    };

    Read read(const Mapping& m, std::uintptr_t at, std::size_t size, unsigned char* into)
    {
        if (!m.zeroUnlessWritten || pages_ < 0) return {::pread(memory_, into, size, off_t(at)), false};
        // `at` lies on a page boundary: mappings begin on one and chunks are whole pages.
        const std::size_t count = (size + page_ - 1) / page_;
        entries_.resize(count);
        const off_t entryAt = off_t(at / page_ * sizeof(std::uint64_t));
        if (::pread(pages_, entries_.data(), count * sizeof(std::uint64_t), entryAt)
            != ssize_t(count * sizeof(std::uint64_t)))
            return {::pread(memory_, into, size, off_t(at)), false};
        const auto written = [&](std::size_t i) { return (entries_[i] >> 62) != 0; }; // in memory or swapped out
        if (std::none_of(entries_.begin(), entries_.end(), [](std::uint64_t e) { return (e >> 62) != 0; }))
            return {0, true};
        for (std::size_t i = 0; i < count;) {
            std::size_t j = i;
            while (j < count && written(j) == written(i)) ++j;
            const std::size_t from = i * page_;
            const std::size_t to = std::min(j * page_, size);
            if (!written(i)) {
                std::memset(into + from, 0, to - from);
            } else if (const ssize_t got = ::pread(memory_, into + from, to - from, off_t(at + from));
                       got != ssize_t(to - from)) {
                return {from == 0 ? got : ssize_t(from + std::size_t(std::max<ssize_t>(got, 0))), false};
            }
            i = j;
        }
        return {ssize_t(size), false};
    }

private:
    int memory_;
    int pages_;
    std::size_t page_;
    std::vector<std::uint64_t> entries_;
};

// A word being read as UTF-16 units, carried from one chunk to the next.
struct WordRun {
    std::size_t length = 0;   // its letters; 9 when too long, 0 when none
    std::uintptr_t at = 0;    // where it begins
    bool afterLetter = false; // the unit before was a letter
};

bool isLower(std::uint16_t unit) { return unsigned(unit - 'a') < 26u; }
bool isLetter(std::uint16_t unit) { return isLower(unit) || unsigned(unit - 'A') < 26u; }

// The first unit from `from` on that is a lower-case letter, or `end`. Most of memory holds
// none: blocks of units are passed over whole.
std::size_t nextLower(const std::uint16_t* units, std::size_t from, std::size_t end)
{
    constexpr std::size_t block = 16;
    while (from + block <= end) {
        bool any = false;
        for (std::size_t k = 0; k < block; ++k) any |= isLower(units[from + k]);
        if (any) break;
        from += block;
    }
    while (from < end && !isLower(units[from])) ++from;
    return from;
}

std::size_t pageRounded(std::size_t size)
{
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

} // namespace

MemoryScan::MemoryScan(const std::vector<std::string_view>& secrets, const std::vector<std::string_view>& words)
{
    std::size_t held = 0;
    for (std::string_view secret : secrets) {
        if (secret.empty()) throw std::invalid_argument("nothing to look for");
        held += 3 * secret.size();
        overlap_ = std::max(overlap_, 2 * secret.size() - 1);
    }
    for (std::string_view word : words) {
        if (word.size() < 3 || word.size() > 8) throw std::invalid_argument("a word of three to eight letters");
        held += word.size();
    }
    // The word being read, then the chunk, which starts on a page of its own so its units are aligned.
    const std::size_t chunkAt = pageRounded(held + 8);
    bufferSize_ = chunkAt + pageRounded(chunkSize + overlap_);
    void* memory = ::mmap(nullptr, bufferSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("no memory for the scan");
    buffer_ = static_cast<unsigned char*>(memory);
    addScanBuffer(buffer_, bufferSize_);
    std::size_t at = 0;
    const auto hold = [&](std::size_t size) {
        const char* begin = reinterpret_cast<const char*>(buffer_ + at);
        at += size;
        return std::string_view(begin, size);
    };
    for (std::string_view secret : secrets) {
        std::memcpy(buffer_ + at, secret.data(), secret.size());
        utf8_.push_back(hold(secret.size()));
        // The secrets are plain ASCII in these tests: the UTF-16LE form is each byte and a zero.
        for (std::size_t i = 0; i < secret.size(); ++i) {
            buffer_[at + 2 * i] = static_cast<unsigned char>(secret[i]);
            buffer_[at + 2 * i + 1] = 0;
        }
        utf16_.push_back(hold(2 * secret.size()));
    }
    for (std::string_view word : words) {
        std::memcpy(buffer_ + at, word.data(), word.size());
        words_.push_back(hold(word.size()));
    }
    run_ = reinterpret_cast<char*>(buffer_ + at);
    chunk_ = buffer_ + chunkAt;
}

MemoryScan::~MemoryScan()
{
    removeScanBuffer(buffer_);
    volatile unsigned char* p = buffer_;
    for (std::size_t i = 0; i < bufferSize_; ++i) p[i] = 0;
    ::munmap(buffer_, bufferSize_);
}

MemoryFindings MemoryScan::find() const
{
    std::unordered_map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < words_.size(); ++i) index.emplace(words_[i], i);
    MemoryFindings found;
    found.secrets.resize(utf8_.size());
    found.words.assign(words_.size(), 0);
    ProcessReader process;
    const auto* units = reinterpret_cast<const std::uint16_t*>(chunk_);
    // The word read so far ends at `unit`: a string of its own if that is its terminating zero.
    const auto endWord = [&](WordRun& word, std::uint16_t unit) {
        if (unit == 0 && word.length >= 3 && word.length <= 8 && !isFreed(word.at))
            if (const auto known = index.find(std::string_view(run_, word.length)); known != index.end())
                ++found.words[known->second];
        word.length = 0;
        word.afterLetter = isLetter(unit);
    };
    for (const Mapping& m : readMappings()) {
        // Words are read as UTF-16 units from the mapping's start, each chunk carrying on where the last stopped.
        WordRun word;
        for (std::uintptr_t at = m.begin; at < m.end; at += chunkSize) {
            const std::size_t wanted = std::min<std::uintptr_t>(chunkSize + overlap_, m.end - at);
            const auto [got, zeros] = process.read(m, at, wanted, chunk_);
            if (zeros) { // holds no secret; its first zero ends the word read so far
                endWord(word, 0);
                continue;
            }
            if (got <= 0) { // a page the kernel will not hand out (a guard page)
                word = WordRun();
                continue;
            }
            // Whole secrets: what lies in the overlap belongs to the next chunk.
            for (std::size_t s = 0; s < utf8_.size(); ++s) {
                for (const bool utf16 : {false, true}) {
                    const std::string_view needle = utf16 ? utf16_[s] : utf8_[s];
                    const unsigned char* from = chunk_;
                    const unsigned char* const last = chunk_ + got;
                    while (const void* hit = ::memmem(from, std::size_t(last - from), needle.data(), needle.size())) {
                        const std::size_t offset = std::size_t(static_cast<const unsigned char*>(hit) - chunk_);
                        if (offset >= chunkSize) break;
                        found.secrets[s].push_back({at + offset, utf16, isFreed(at + offset), m.name});
                        from = static_cast<const unsigned char*>(hit) + 1;
                    }
                }
            }
            if (words_.empty()) continue;
            const std::size_t count = std::min<std::size_t>(std::size_t(got), chunkSize) / 2;
            for (std::size_t i = 0; i < count;) {
                if (word.length == 0) {
                    const std::size_t next = nextLower(units, i, count);
                    if (next > i) word.afterLetter = isLetter(units[next - 1]);
                    if (next == count) break;
                    i = next;
                    if (!word.afterLetter) { // a letter after a letter is not a word's first
                        word.at = at + 2 * i;
                        run_[0] = char(units[i]);
                        word.length = 1;
                    }
                    word.afterLetter = true;
                    ++i;
                    continue;
                }
                const std::uint16_t unit = units[i++];
                if (isLower(unit)) {
                    if (word.length < 8) run_[word.length] = char(unit);
                    word.length = std::min<std::size_t>(word.length + 1, 9);
                    continue;
                }
                endWord(word, unit);
            }
        }
    }
    volatile char* wipe = run_;
    for (int i = 0; i < 8; ++i) wipe[i] = 0;
    return found;
}

std::string describe(const std::vector<MemoryHit>& hits)
{
    std::map<std::string, int> live;
    std::size_t freed = 0;
    for (const MemoryHit& hit : hits) {
        if (hit.freed)
            ++freed;
        else
            ++live[std::string(hit.utf16 ? "UTF-16" : "UTF-8") + " in " + hit.mapping];
    }
    std::ostringstream text;
    text << liveCount(hits) << " found";
    const char* separator = " (";
    for (const auto& [where, count] : live) {
        text << separator << count << ' ' << where;
        separator = ", ";
    }
    if (!live.empty()) text << ')';
    if (freed != 0) text << ", " << freed << " in the sanitizer's quarantine";
    return text.str();
}

std::size_t liveCount(const std::vector<MemoryHit>& hits)
{
    return std::size_t(std::count_if(hits.begin(), hits.end(), [](const MemoryHit& h) { return !h.freed; }));
}

} // namespace tarnwell::testing
