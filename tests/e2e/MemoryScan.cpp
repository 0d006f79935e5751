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
                  name.empty() ? std::string("[anon]") : name};
        if (perms.size() < 4 || perms[0] != 'r') continue;
        if (!self.empty() && name == self) continue;                       // the literals the test types from
        if (name.starts_with("[v") || name.starts_with("/dev/")) continue; // kernel pages, devices
        const bool anonymous =
            name.empty() || name.starts_with("[anon") || name.starts_with("/memfd:") || name.starts_with("/SYSV");
        if (perms[3] != 'p' && !anonymous) continue; // a shared file is the file's, not this process's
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
            if (begin > from) pieces.push_back({from, begin, m.name});
            from = std::max(from, end);
        }
        if (from < m.end) pieces.push_back({from, m.end, m.name});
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

} // namespace

MemoryScan::MemoryScan(std::string_view secret) : utf8Size_(secret.size())
{
    if (secret.empty()) throw std::invalid_argument("nothing to look for");
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t wanted = 3 * secret.size() + chunkSize + 2 * secret.size();
    bufferSize_ = (wanted + std::size_t(page) - 1) / std::size_t(page) * std::size_t(page);
    void* memory = ::mmap(nullptr, bufferSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("no memory for the scan");
    buffer_ = static_cast<unsigned char*>(memory);
    addScanBuffer(buffer_, bufferSize_);
    // The secret is plain ASCII in these tests: its UTF-16LE form is each byte and a zero.
    std::memcpy(buffer_, secret.data(), secret.size());
    for (std::size_t i = 0; i < secret.size(); ++i) {
        buffer_[utf8Size_ + 2 * i] = static_cast<unsigned char>(secret[i]);
        buffer_[utf8Size_ + 2 * i + 1] = 0;
    }
}

MemoryScan::~MemoryScan()
{
    removeScanBuffer(buffer_);
    volatile unsigned char* p = buffer_;
    for (std::size_t i = 0; i < bufferSize_; ++i) p[i] = 0;
    ::munmap(buffer_, bufferSize_);
}

std::vector<MemoryHit> MemoryScan::find() const
{
    const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read /proc/self/mem");
    const unsigned char* needles[2] = {buffer_, buffer_ + utf8Size_};
    const std::size_t sizes[2] = {utf8Size_, 2 * utf8Size_};
    const std::size_t overlap = sizes[1] - 1;
    unsigned char* chunk = buffer_ + 3 * utf8Size_;
    std::vector<MemoryHit> hits;
    for (const Mapping& m : readMappings()) {
        for (std::uintptr_t at = m.begin; at < m.end; at += chunkSize) {
            const std::size_t wanted = std::min<std::uintptr_t>(chunkSize + overlap, m.end - at);
            const ssize_t got = ::pread(fd, chunk, wanted, off_t(at));
            if (got <= 0) continue; // a page the kernel will not hand out (a guard page)
            for (int kind = 0; kind < 2; ++kind) {
                const unsigned char* from = chunk;
                const unsigned char* const last = chunk + got;
                while (const void* found = ::memmem(from, std::size_t(last - from), needles[kind], sizes[kind])) {
                    const auto* hit = static_cast<const unsigned char*>(found);
                    const std::size_t offset = std::size_t(hit - chunk);
                    if (offset < chunkSize) // the overlap belongs to the next chunk
                        hits.push_back({at + offset, kind == 1, isFreed(at + offset), m.name});
                    from = hit + 1;
                }
            }
        }
    }
    ::close(fd);
    return hits;
}

WordScan::WordScan(const std::vector<std::string_view>& words)
{
    std::size_t letters = 0;
    for (std::string_view word : words) {
        if (word.size() < 3 || word.size() > 8) throw std::invalid_argument("a word of three to eight letters");
        letters += word.size();
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t wanted = letters + chunkSize;
    bufferSize_ = (wanted + std::size_t(page) - 1) / std::size_t(page) * std::size_t(page);
    void* memory = ::mmap(nullptr, bufferSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("no memory for the scan");
    buffer_ = static_cast<unsigned char*>(memory);
    addScanBuffer(buffer_, bufferSize_);
    chunk_ = buffer_ + letters;
    std::size_t at = 0;
    for (std::string_view word : words) {
        std::memcpy(buffer_ + at, word.data(), word.size());
        words_.emplace_back(reinterpret_cast<const char*>(buffer_ + at), word.size());
        at += word.size();
    }
}

WordScan::~WordScan()
{
    removeScanBuffer(buffer_);
    volatile unsigned char* p = buffer_;
    for (std::size_t i = 0; i < bufferSize_; ++i) p[i] = 0;
    ::munmap(buffer_, bufferSize_);
}

std::vector<std::size_t> WordScan::find() const
{
    std::unordered_map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < words_.size(); ++i) index.emplace(words_[i], i);
    std::vector<std::size_t> counts(words_.size(), 0);
    const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read /proc/self/mem");
    // The word being read, in the scan's own buffer, so no copy is left on the stack.
    char* run = reinterpret_cast<char*>(chunk_ + chunkSize - 16);
    for (const Mapping& m : readMappings()) {
        // Read as UTF-16 units from the mapping's start, each chunk carrying on where the last stopped.
        std::size_t length = 0;    // letters of the current word; 9 when too long, 0 when none
        std::uintptr_t wordAt = 0; // where it begins
        bool afterLetter = false;
        for (std::uintptr_t at = m.begin; at < m.end; at += chunkSize - 16) {
            const std::size_t wanted = std::min<std::uintptr_t>(chunkSize - 16, m.end - at);
            const ssize_t got = ::pread(fd, chunk_, wanted, off_t(at));
            if (got <= 0) {
                length = 0;
                afterLetter = false;
                continue;
            }
            for (std::size_t i = 0; i + 1 < std::size_t(got); i += 2) {
                const unsigned unit = unsigned(chunk_[i]) | unsigned(chunk_[i + 1]) << 8;
                const bool lower = unit >= 'a' && unit <= 'z';
                if (lower && (length > 0 || !afterLetter)) {
                    if (length == 0) wordAt = at + i;
                    if (length < 8) run[length] = char(unit);
                    length = std::min<std::size_t>(length + 1, 9);
                } else {
                    if (unit == 0 && length >= 3 && length <= 8 && !isFreed(wordAt))
                        if (const auto found = index.find(std::string_view(run, length)); found != index.end())
                            ++counts[found->second];
                    length = 0;
                }
                afterLetter = lower || (unit >= 'A' && unit <= 'Z');
            }
        }
    }
    ::close(fd);
    volatile char* wipe = run;
    for (int i = 0; i < 8; ++i) wipe[i] = 0;
    return counts;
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
