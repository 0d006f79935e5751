#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// Overwrites memory in a way the optimiser cannot remove.
void secureWipe(void* data, std::size_t size) noexcept;

// Allocator that wipes every block before handing it back, so reallocation and
// destruction never leave copies of a secret behind.
template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept
    {
        secureWipe(p, n * sizeof(T));
        std::allocator<T>{}.deallocate(p, n);
    }
    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept
    {
        return true;
    }
};

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Bytes of a secret (seed, key, decrypted vault): wiped when freed.
using SecureBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// Text of a secret (phrase, password). Also wipes the inline small-string buffer,
// which the allocator never sees.
class SecureString : public std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> {
    using Base = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

public:
    using Base::Base;
    SecureString() = default;
    SecureString(std::string_view text) : Base(text.data(), text.size()) { }
    SecureString(const SecureString&) = default;
    SecureString(SecureString&& other) noexcept : Base(std::move(static_cast<Base&>(other))) { other.wipe(); }
    SecureString& operator=(const SecureString&) = default;
    SecureString& operator=(SecureString&& other) noexcept
    {
        wipe();
        Base::operator=(std::move(static_cast<Base&>(other)));
        other.wipe();
        return *this;
    }
    ~SecureString()
    {
        wipe();
        // Growing past the inline buffer leaves its tail inside the object (only the first
        // word is reused for the capacity): bring the empty text back inline and wipe that too.
        Base::clear();
        Base::shrink_to_fit();
        wipe();
    }

    std::string_view view() const noexcept { return {data(), size()}; }
    ByteView bytes() const noexcept { return {reinterpret_cast<const std::uint8_t*>(data()), size()}; }

private:
    void wipe() noexcept { secureWipe(data(), capacity()); }
};

inline ByteView asBytes(std::string_view text) noexcept
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline SecureBytes toSecure(ByteView bytes) { return SecureBytes(bytes.begin(), bytes.end()); }

} // namespace tarnwell
