/*
 * Starts a node process running bankrun-rpc.mjs from tests/interop/solana, with its standard input
 * and output on pipes, and reads its first output line to learn the port it serves on. Any setup
 * failure is stored in error_ and url_ is never set; on success url_ points at that local port.
 * The destructor closes the node's input, which makes the node exit, then reaps it, killing it if
 * it lingers.
 */
#include "BankrunNode.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarnwell::testing {

BankrunNode::BankrunNode(const std::vector<std::string>& arguments)
{
    const std::filesystem::path folder = std::filesystem::path(TARNWELL_TEST_DIR) / "interop" / "solana";
    if (!std::filesystem::exists(folder / "node_modules" / "solana-bankrun")) {
        error_ = "node_modules missing in tests/interop/solana: run scripts/install-deps (npm ci there)";
        return;
    }
    int in[2], out[2];
    // O_CLOEXEC keeps the original pipe ends out of the child. The two dup2 actions give it fresh
    // copies as stdin and stdout, which do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    std::vector<std::string> argv = {"node", "bankrun-rpc.mjs"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, "node", &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    // The write end stays open for the node's lifetime, because closing it is how the destructor
    // stops the node. It is kept even when the spawn fails, so it is still closed then.
    input_ = in[1];
    if (spawned != 0) {
        close(out[0]);
        error_ = "could not start node";
        return;
    }
    pid_ = pid;

    // The first line is {"port":N}. Starting bankrun takes a second or two.
    std::string line;
    pollfd watch{out[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    // poll waits at most a second at a time, so the 90-second deadline is checked at least once a
    // second. A read of zero or an error means the node closed its output.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (poll(&watch, 1, 1000) <= 0) continue;
        char buffer[256];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    auto reply = nlohmann::json::parse(line.substr(0, line.find('\n')), nullptr, false);
    if (!reply.is_object() || !reply.value("port", nlohmann::json()).is_number_integer()) {
        error_ = "the bankrun node did not report its port";
        return;
    }
    url_ = "http://127.0.0.1:" + std::to_string(reply["port"].get<int>()) + "/";
}

BankrunNode::~BankrunNode()
{
    if (input_ >= 0) close(input_); // the node exits when its input closes
    if (pid_ <= 0) return;
    // Up to 50 checks 100 ms apart give the node about five seconds to exit before SIGKILL; the
    // final waitpid reaps it either way.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

} // namespace tarnwell::testing
