#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace tarnwell {

// A file-system failure told in the wallet's own words: what() is the message shown to the
// user, without the library's "filesystem error:" prefix or the paths involved. It stays a
// filesystem_error, so callers that handle those keep working; code() and path1() say more.
class FileError : public std::filesystem::filesystem_error {
public:
    FileError(std::string message, const std::filesystem::path& path, std::error_code code)
        : std::filesystem::filesystem_error(message, path, code), message_(std::move(message))
    {
    }
    const char* what() const noexcept override { return message_.c_str(); }

    // "<what failed>: <the system's reason>." for one of our files, e.g.
    // "The wallet could not be saved: No space left on device."
    static std::string describe(std::string_view whatFailed, const std::error_code& code)
    {
        std::string out(whatFailed);
        if (code) out += ": " + code.message();
        out += '.';
        return out;
    }

private:
    std::string message_;
};

} // namespace tarnwell
