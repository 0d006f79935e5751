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
    // The secret is plain ASCII in these tests: its UTF-16LE form is each byte and a zero.
    std::memcpy(buffer_, secret.data(), secret.size());
    for (std::size_t i = 0; i < secret.size(); ++i) {
        buffer_[utf8Size_ + 2 * i] = static_cast<unsigned char>(secret[i]);
        buffer_[utf8Size_ + 2 * i + 1] = 0;
    }
}

MemoryScan::~MemoryScan()
{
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
    const auto own = reinterpret_cast<std::uintptr_t>(buffer_);
    std::vector<MemoryHit> hits;
    for (const Mapping& m : scannedMappings()) {
        if (m.begin < own + bufferSize_ && own < m.end) continue; // this scan's own buffer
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
