#pragma once

#include <optional>
#include <string>
#include <string_view>

// What may stand in a URL as it is (RFC 3986), for the links and endpoints the wallet builds
// from text a server or a person gave it.
namespace tarnwell::url {

// Letters, digits and "-._~".
bool isUnreserved(char c) noexcept;

// The places a piece of text goes in a URL.
enum class Part {
    // An identifier that must read the same everywhere: unreserved characters only.
    identifier,
    // A path: unreserved, "!$&'()*+,;=:@" and "/"; no "%".
    path,
    // A fragment: a path's characters, "?" and %-escapes.
    fragment,
};

// Whether `text` can be put in `part` without escaping. Empty text fits.
bool fits(std::string_view text, Part part) noexcept;

// Every byte but the unreserved ones as %XX (upper-case hex): a query value.
std::string percentEncode(std::string_view text);

// The scheme of an absolute URL written only in URL characters (unreserved, reserved and
// "%"), or nothing: "https" of "https://host/path".
std::optional<std::string_view> scheme(std::string_view text) noexcept;

} // namespace tarnwell::url
