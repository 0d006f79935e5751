#pragma once

#include "Platform/SecureBytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::base64 {

// Standard alphabet with "=" padding, no line breaks.
std::string encode(ByteView data);

// Strict: only the standard alphabet, length a multiple of four, correct padding and
// zero padding bits. White space, URL-safe characters or missing padding give nullopt.
std::optional<Bytes> decode(std::string_view text);

} // namespace tarnwell::base64
