#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::btc {

// BIP-380: the eight-character checksum of a descriptor body, or nothing when the body
// holds a character outside the descriptor character set.
std::optional<std::string> descriptorChecksum(std::string_view body);

// The body of "body#checksum" when the checksum matches; a text without "#" is accepted
// only when `requireChecksum` is false.
std::optional<std::string> verifyDescriptorChecksum(std::string_view text, bool requireChecksum);

} // namespace tarnwell::btc
