#pragma once

// A local EVM node for tests: anvil from this folder's npm package, on a free loopback port
// with a given chain id, started by the constructor and killed by the destructor.
// Header-only so that every EVM test folder can use it.

#include "Platform/Http.h"
#include "interop/evm/EthersOracle.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarnwell::testing {

class AnvilNode {
public:
    static std::filesystem::path binary()
    {
        return evmInteropDir() / "node_modules" / "@foundry-rs" / "anvil-linux-amd64" / "bin" / "anvil";
    }
    // Empty when anvil is installed; otherwise what to run.
    static std::string missing()
    {
        if (std::filesystem::exists(binary())) return {};
        return "anvil missing: run scripts/install-deps (npm ci in tests/interop/evm)";
    }

    explicit AnvilNode(std::uint64_t chainID)
    {
        port_ = freePort();
        const std::string bin = binary().string();
        std::vector<std::string> args{
            bin,          "--host", "127.0.0.1", "--port", std::to_string(port_), "--chain-id", std::to_string(chainID),
            "--accounts", "1",      "--silent"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("cannot start anvil");
        if (pid_ == 0) {
            // The node goes with the test, also when the test crashes.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execv(bin.c_str(), argv.data());
            ::_exit(127);
        }

        // Start-up takes a moment; this is the only real wait, and it ends as soon as it answers.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            try {
                call("eth_chainId", nlohmann::json::array());
                return;
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        stop();
        throw std::runtime_error("anvil did not answer");
    }
    ~AnvilNode() { stop(); }
    AnvilNode(const AnvilNode&) = delete;
    AnvilNode& operator=(const AnvilNode&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // One JSON-RPC call; throws with the node's message on an error.
    nlohmann::json call(const std::string& method, nlohmann::json params) const
    {
        CurlHttpClient http;
        HttpRequest request;
        request.method = "POST";
        request.url = url();
        request.headers = {{"Content-Type", "application/json"}};
        request.body =
            nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", std::move(params)}}.dump();
        request.timeout = std::chrono::milliseconds(5000);
        const auto response = http.send(request);
        const auto body = nlohmann::json::parse(response.body, nullptr, false);
        if (!body.is_object()) throw std::runtime_error(method + ": no JSON answer");
        if (body.contains("error")) throw std::runtime_error(method + ": " + body["error"].dump());
        return body.value("result", nlohmann::json());
    }

    void setBalance(const std::string& address, const std::string& weiQuantity) const
    {
        call("anvil_setBalance", {address, weiQuantity});
    }
    void setCode(const std::string& address, const std::string& codeHex) const
    {
        call("anvil_setCode", {address, codeHex});
    }
    void setStorage(const std::string& address, const std::string& slot32, const std::string& value32) const
    {
        call("anvil_setStorageAt", {address, slot32, value32});
    }

private:
    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }
    void stop()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int port_ = 0;
};

// The contents of a fixture file of this folder, without surrounding white space.
inline std::string evmFixture(const std::string& name)
{
    std::ifstream in(evmInteropDir() / name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

} // namespace tarnwell::testing
