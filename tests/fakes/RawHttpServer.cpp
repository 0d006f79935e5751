#include "fakes/RawHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwell::testing {

RawHttpServer::RawHttpServer(std::string answer) : answer_(std::move(answer))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks bind for any free port; getsockname then writes the chosen port back
    // into address, which is why length must start at sizeof address.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("RawHttpServer: cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer()
{
    // Nothing ever reads the pipe, so this one byte keeps its read end readable: every pending and
    // later readable() call returns false, and serve() ends before join.
    static_cast<void>(::write(wake_[1], "x", 1));
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string RawHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Waits until `fd` can be read; false when the server is shutting down.
bool RawHttpServer::readable(int fd) const
{
    for (;;) {
        pollfd waiting[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A failed poll, for example one interrupted by a signal, is retried and not taken as
        // shutdown.
        if (::poll(waiting, 2, -1) < 0) continue;
        // The pipe wins: even when fd is also ready, any event on the wake end means stop.
        return waiting[1].revents == 0;
    }
}

void RawHttpServer::serve()
{
    while (readable(listener_)) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The request's head, so that the client is reading when the answer comes.
        std::string head;
        char buffer[4096];
        bool open = true;
        // Reads until the blank line that ends the head; a closed or failed read, or a shutdown,
        // sets open to false, and then no answer is sent.
        while (open && head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = readable(fd) ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
            if (got <= 0)
                open = false;
            else
                head.append(buffer, std::size_t(got));
        }
        // Partial sends resume at offset sent; a failed send stops writing and also skips the
        // drain below.
        for (std::size_t sent = 0; open && sent < answer_.size();) {
            const ssize_t put = ::send(fd, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
            if (put <= 0)
                open = false; // the client gave up
            else
                sent += std::size_t(put);
        }
        ::shutdown(fd, SHUT_WR);
        // Until the client closes, so that it reads everything before a reset could reach it.
        while (open && readable(fd) && ::recv(fd, buffer, sizeof buffer, 0) > 0) { }
        ::close(fd);
    }
}

} // namespace tarnwell::testing
