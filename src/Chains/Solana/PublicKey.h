#pragma once

#include "Platform/SecureBytes.h"

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::sol {

// A 32-byte account address: an ed25519 public key or a program-derived address.
class PublicKey {
public:
    static constexpr std::size_t length = 32;
    using Array = std::array<std::uint8_t, length>;

    PublicKey() = default; // all zeros: the System Program
    explicit constexpr PublicKey(const Array& bytes) : bytes_(bytes) { }

    static std::optional<PublicKey> fromBytes(ByteView bytes);
    // nullopt for text that is not Base58 of exactly 32 bytes.
    static std::optional<PublicKey> fromBase58(std::string_view text);
    // Throws SolanaError(invalidPublicKey).
    static PublicKey parse(std::string_view text);

    std::string toBase58() const;
    const Array& bytes() const noexcept { return bytes_; }
    ByteView view() const noexcept { return {bytes_.data(), bytes_.size()}; }

    auto operator<=>(const PublicKey&) const = default;

private:
    Array bytes_{};
};

} // namespace tarnwell::sol
