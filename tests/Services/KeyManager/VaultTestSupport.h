/*
 * Shared helpers for the vault tests: a temporary folder that deletes itself, whole-file reads and
 * writes in binary mode, and failureOf, which turns an action's WalletError into its kind so tests
 * can compare kinds.
 */
#pragma once

#include "Models/WalletError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace tarnwell::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwell-vault-XXXXXX").string();
        // mkdtemp replaces the six X's in place and creates the folder with owner-only access,
        // which is why it is given the string's own writable buffer.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code error;
        // Permissions are restored first so that a folder a test left read-only does not stop
        // remove_all. Both calls report into error, so the destructor never throws.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// The kind of WalletError an action raises (a test failure when it raises none).
inline WalletError::Kind failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const WalletError& error) {
        return error.kind();
    }
    // Reached only when the action threw no WalletError; other exception types pass through.
    // internalError is only a value to return after the recorded failure.
    ADD_FAILURE() << "no WalletError";
    return WalletError::Kind::internalError;
}

} // namespace tarnwell::testing
