#pragma once

// A case that needs a process of its own (what it turns on stays on for the process) runs
// this test program again, limited to itself.

#include <cerrno>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarnwell::testing {

// Runs this program with `gtestFilter` ("--gtest_filter=Suite.Case") in a child whose
// environment is this one's with `settings` ("NAME=value" each; "NAME=" takes NAME out) in
// place of any entry of the same name; true when the child passed.
inline bool passesInAChild(const std::string& gtestFilter, const std::vector<std::string>& settings)
{
    // The child's environment is made before the fork: the child only calls execve.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        bool replaced = false;
        for (const std::string& setting : settings)
            replaced = replaced || text.starts_with(setting.substr(0, setting.find('=') + 1));
        if (!replaced) environment.emplace_back(text);
    }
    for (const std::string& setting : settings)
        if (!setting.ends_with('=')) environment.push_back(setting);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = program_invocation_short_name;
    std::string filter = gtestFilter;
    char* args[] = {program.data(), filter.data(), nullptr};

    const pid_t child = ::fork();
    if (child == 0) {
        ::execve("/proc/self/exe", args, envp.data());
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace tarnwell::testing
