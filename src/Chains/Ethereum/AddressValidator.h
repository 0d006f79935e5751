#pragma once

#include <string>
#include <string_view>

namespace tarnwell::AddressValidator {

struct Validity {
    enum class Kind { valid, validNoChecksum, invalid };
    Kind kind = Kind::invalid;
    // The EIP-55 form, without surrounding white space (empty for invalid).
    std::string checksummed;

    static Validity valid(std::string checksummed) { return {Kind::valid, std::move(checksummed)}; }
    static Validity validNoChecksum(std::string checksummed) { return {Kind::validNoChecksum, std::move(checksummed)}; }
    static Validity invalid() { return {}; }
    bool isValid() const noexcept { return kind != Kind::invalid; }
    bool operator==(const Validity&) const = default;
};

// An all-lower or all-upper address carries no checksum and is accepted with its EIP-55
// form; mixed case must match EIP-55 exactly.
Validity validate(std::string_view text);

} // namespace tarnwell::AddressValidator
