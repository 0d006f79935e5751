#pragma once

#include <string>
#include <string_view>

namespace tarnwell::AddressValidator {

struct Verdict {
    enum class Kind { valid, validNoChecksum, invalid };
    Kind kind = Kind::invalid;
    // The EIP-55 form, without surrounding white space (empty for invalid).
    std::string checksummed;

    static Verdict valid(std::string checksummed) { return {Kind::valid, std::move(checksummed)}; }
    static Verdict validNoChecksum(std::string checksummed) { return {Kind::validNoChecksum, std::move(checksummed)}; }
    static Verdict invalid() { return {}; }
    bool isValid() const noexcept { return kind != Kind::invalid; }
    bool operator==(const Verdict&) const = default;
};

// An all-lower or all-upper address carries no checksum and is accepted with its EIP-55
// form; mixed case must match EIP-55 exactly.
Verdict validate(std::string_view text);

} // namespace tarnwell::AddressValidator
