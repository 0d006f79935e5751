#pragma once

#include <string>
#include <thread>

namespace tarnwell::testing {

// A server on 127.0.0.1 (random port) that answers every connection with the same bytes,
// exactly as given, once it has read the request's head; then it closes the connection.
// For answers no HTTP library would send: garbage, broken status lines, giant headers.
class RawHttpServer {
public:
    explicit RawHttpServer(std::string answer);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    // "http://127.0.0.1:PORT"
    std::string baseUrl() const;

private:
    void serve();
    bool readable(int fd) const;
    std::string answer_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
};

} // namespace tarnwell::testing
