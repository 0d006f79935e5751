/*
 * Implements the test file helpers: a uniquely named folder made with mkdtemp and removed
 * recursively on destruction, a mode reader, a umask guard, and whole-file binary read and write.
 */
#include "fakes/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tarnwell::testing {

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwell-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern ends up holding the created folder's name;
    // on failure, errno is carried in the exception.
    if (!::mkdtemp(pattern.data()))
        throw std::filesystem::filesystem_error("Could not create a temporary folder", pattern,
                                                std::error_code(errno, std::system_category()));
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // Every step below reports into error instead of throwing; a step that fails does not stop
    // remove_all from being tried.
    std::error_code error;
    // A test may have taken permissions away; give them back so everything can go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Only folders get owner rights back, because removing an entry depends on its folder's
        // permissions, not on its own.
        if (it->is_directory(error))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
    }
    std::filesystem::remove_all(path_, error);
}

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits: a
    // folder with mode 040755 gives 0755.
    return info.st_mode & 07777;
}

// umask returns the previous mask, and the destructor restores it.
ScopedUmask::ScopedUmask(mode_t mask) : old_(::umask(mask)) { }
ScopedUmask::~ScopedUmask() { ::umask(old_); }

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary) << contents;
}

} // namespace tarnwell::testing
