#pragma once

#include "Platform/SecureBytes.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace tarnwell {

// Writes the whole file or nothing: a temporary file in the same folder, created with
// `mode` from the start, written, fsynced, renamed over the target, folder fsynced.
// A given `mode` is the file's exactly, whatever the umask; none gives it the system's
// default for a new file (0666 less the umask). Throws std::filesystem::filesystem_error
// on failure, naming the target (never the hidden temporary file); the target is then untouched.
void writeFileAtomically(const std::filesystem::path& target, ByteView contents,
                         std::optional<mode_t> mode = std::nullopt);
inline void writeFileAtomically(const std::filesystem::path& target, std::string_view contents,
                                std::optional<mode_t> mode = std::nullopt)
{
    writeFileAtomically(target, asBytes(contents), mode);
}

// As writeFileAtomically, but never replaces a file: when `target` exists, also when it appears
// while this writes, it throws filesystem_error with errc::file_exists and leaves it as it is.
void createFileAtomically(const std::filesystem::path& target, ByteView contents,
                          std::optional<mode_t> mode = std::nullopt);
inline void createFileAtomically(const std::filesystem::path& target, std::string_view contents,
                                 std::optional<mode_t> mode = std::nullopt)
{
    createFileAtomically(target, asBytes(contents), mode);
}

// Removes the temporary files that writes to `target` left behind when the process died
// between creating one and renaming it (".<name>.tmp-" and 12 lower-case hex digits, beside the
// target). Other files, and anything that is not a regular file, are never touched. Tries every
// one; the first failure is reported (the throwing form: as filesystem_error). A missing folder
// holds none.
void removeTemporaryFiles(const std::filesystem::path& target);
void removeTemporaryFiles(const std::filesystem::path& target, std::error_code& error) noexcept;
// Whether `name` is the name of such a temporary file of `target`.
bool isTemporaryFileName(const std::filesystem::path& target, std::string_view name) noexcept;

namespace detail {
// Test seam: runs after the temporary file is written and synced, before the rename.
// A hook may throw (the write then fails cleanly) or end the process (a crash).
using AtomicWriteHook = void (*)(const std::filesystem::path& temporary);
void setAtomicWriteHookForTesting(AtomicWriteHook hook) noexcept;
} // namespace detail

} // namespace tarnwell
