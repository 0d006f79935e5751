// Whatever a server answers on the wire, read by the real client over 127.0.0.1: status line,
// headers, chunked or sized bodies, cut-off answers.
#include "Platform/Http.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tarnwell;

namespace {

// Answers every connection with the current input, then closes it.
class WireServer {
public:
    // Binds a loopback port chosen by the kernel and serves it from a detached thread; any setup
    // failure aborts the process.
    WireServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 16) != 0)
            std::abort();
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The server is a function-local static, so this thread outlives every input and is never
        // joined.
        std::thread([this] { serve(); }).detach();
    }
    int port() const { return port_; }
    // Replaces the bytes under the mutex; serve() copies them once per connection, so a connection
    // already being answered keeps its old bytes.
    void answerWith(std::string bytes)
    {
        std::lock_guard lock(mutex_);
        answer_ = std::move(bytes);
    }

private:
    void serve()
    {
        while (true) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            // The request ends with its blank line (the harness sends no body).
            std::string request;
            char buffer[4096];
            // Reads up to the blank line, or until the client closes or fails; what was read only
            // decides when to answer.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            std::string answer;
            {
                std::lock_guard lock(mutex_);
                answer = answer_;
            }
            // Partial sends resume at offset sent; a failed send just stops, and the connection is
            // still closed.
            for (std::size_t sent = 0; sent < answer.size();) {
                const ssize_t put = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (put <= 0) break;
                sent += static_cast<std::size_t>(put);
            }
            ::shutdown(connection, SHUT_WR);
            ::close(connection);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string answer_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built on the first call and reused for every input, so only its answer changes from run to
    // run.
    static WireServer server;
    // Small limit so that size checks are reached.
    static CurlHttpClient client(64 * 1024);
    server.answerWith(std::string(reinterpret_cast<const char*>(data), size));
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/fuzz";
    request.timeout = std::chrono::seconds(10);
    // Any standard exception is an allowed outcome; anything else escapes and ends the run.
    try {
        const HttpResponse response = client.send(request);
        // Looking up a header also exercises the parsed header list of answers that got through.
        static_cast<void>(response.header("content-type"));
    } catch (const std::exception&) {
    }
    return 0;
}
