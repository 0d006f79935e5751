#include "fakes/FakeHttpServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace tarnwell::testing {

FakeHttpServer::Reply FakeHttpServer::json(const nlohmann::json& body, int status) { return {status, body.dump()}; }
namespace {

// Kept-alive connections each hold a worker while they are open.
constexpr std::size_t kWorkerThreads = 64;
// Bounds each wait for request bytes in read and is_readable, and sets the socket's receive and
// send time-outs: 5000 ms gives 5 s.
constexpr int kReadTimeoutMs = 5000;

std::string lowerCased(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// One accepted connection, plain or TLS, as httplib's request parser reads and writes it.
class ConnectionStream : public httplib::Stream {
public:
    // The stream neither closes fd nor frees ssl; serve does both after its loop.
    ConnectionStream(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) { }

    // Waits for the next request; false when the peer is gone or nothing came in time.
    bool awaitRequest(int timeoutMs) const { return buffered() || waitReadable(timeoutMs); }

    // buffered is checked first because bytes already in buffer_ or decrypted inside OpenSSL do
    // not show on the socket, so a poll could wait for data already here.
    bool is_readable() const override { return buffered() || waitReadable(kReadTimeoutMs); }
    // Once a handler silences the connection, httplib sees it as unwritable and writes nothing
    // more.
    bool is_writable() const override { return !silenced; }

    // Refills the 4096-byte buffer only when it is empty and hands out at most what it holds:
    // asked for 10000 bytes after a 4096-byte receive, it returns 4096 and httplib reads again.
    // Returns 0 when the peer closed and -1 on time-out or error.
    ssize_t read(char* ptr, size_t size) override
    {
        if (begin_ == end_) {
            if (!(ssl_ && SSL_pending(ssl_) > 0) && !waitReadable(kReadTimeoutMs)) return -1;
            const ssize_t n =
                ssl_ ? SSL_read(ssl_, buffer_, int(sizeof buffer_)) : ::recv(fd_, buffer_, sizeof buffer_, 0);
            if (n <= 0) return n == 0 ? 0 : -1;
            begin_ = 0;
            end_ = std::size_t(n);
        }
        const std::size_t length = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, length);
        begin_ += length;
        return ssize_t(length);
    }

    // Loops over partial sends until all bytes are out, so the caller sees the full size or -1;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE on plain sockets.
    ssize_t write(const char* ptr, size_t size) override
    {
        if (silenced) return -1;
        std::size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ssl_ ? SSL_write(ssl_, ptr + sent, int(size - sent))
                                   : ::send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) return -1;
            sent += std::size_t(n);
        }
        return ssize_t(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return fd_; }

    // Set by the handler of the request being answered.
    bool silenced = false;      // nothing more is written
    bool closeAfter = false;    // the connection ends after this answer
    std::string acceptEncoding; // the request's, when the server answers uncompressed

private:
    bool buffered() const { return begin_ != end_ || (ssl_ && SSL_pending(ssl_) > 0); }

    // EINTR retries with the full time-out again; a time-out or other error returns false. poll
    // also reports a hung-up peer as ready, and the next read then returns 0.
    bool waitReadable(int timeoutMs) const
    {
        pollfd entry{fd_, POLLIN, 0};
        for (;;) {
            const int ready = ::poll(&entry, 1, timeoutMs);
            if (ready < 0 && errno == EINTR) continue;
            return ready > 0;
        }
    }

    // Reads an IPv4 address through getpeername or getsockname; on failure ip and port stay as the
    // caller passed them.
    template <class Query>
    void address(Query query, std::string& ip, int& port) const
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (query(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(address.sin_port);
    }

    int fd_;
    SSL* ssl_;
    char buffer_[4096];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// Set by serve on the worker thread that also runs handle inside processRequest, so handle reaches
// the stream of its own connection; null outside that loop.
thread_local ConnectionStream* currentConnection = nullptr;

} // namespace

// The name is lower-cased here too, so any case finds the header; an absent header gives an empty
// string.
std::string FakeHttpServer::Request::header(const std::string& lowerName) const
{
    const auto found = headers.find(lowerCased(lowerName));
    return found == headers.end() ? std::string() : found->second;
}

struct FakeHttpServer::Impl {
    // httplib parses and routes; the connections (keep-alive, TLS, counting) are ours.
    class Server : public httplib::Server {
    public:
        explicit Server(Impl& impl) : impl_(impl) { }
        // Exposes httplib's protected request processing on our stream, passing false for closing
        // so serve's loop alone decides when the connection ends.
        bool processRequest(httplib::Stream& stream, bool& closed, const std::function<void(httplib::Request&)>& setup)
        {
            return process_request(stream, false, closed, setup);
        }

    private:
        // httplib calls this on a pool worker for each accepted socket; serve runs the whole
        // connection and closes the socket itself.
        bool process_and_close_socket(socket_t sock) override
        {
            impl_.serve(sock);
            return true;
        }
        Impl& impl_;
    };

    // options is declared before server, so it is built first.
    explicit Impl(Options options) : options(std::move(options)), server(*this) { }

    Options options;
    Server server;
    // Null means plain HTTP; only setUpTls sets it.
    SSL_CTX* tls = nullptr;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool shuttingDown = false;
    // One-shot replies per method and path, served oldest first and before any handler.
    std::map<std::pair<std::string, std::string>, std::deque<Reply>> queued;
    std::map<std::pair<std::string, std::string>, Handler> handlers;
    std::vector<Request> log;
    // Requests inside handle now, and the most at once since start; clearLog resets neither.
    int inFlight = 0;
    int maxInFlight = 0;
    // Lets the destructor shut down sockets that workers are waiting on.
    std::set<int> openSockets;
    std::size_t connections = 0;
    std::size_t closedConnections = 0;

    void serve(int fd);
    void handle(const httplib::Request& in, httplib::Response& out);
    std::optional<Reply> replyFor(const Request& request);
    // Waits out a scripted delay, cut short when the server shuts down.
    void pause(std::chrono::milliseconds delay);
    void setUpTls();
};

// The first PEM certificate is the leaf and any later ones in certificatePem become the chain; TLS
// 1.2 is the lowest version offered.
void FakeHttpServer::Impl::setUpTls()
{
    tls = SSL_CTX_new(TLS_server_method());
    if (!tls) throw std::runtime_error("FakeHttpServer: no TLS context");
    SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION);
    BIO* certificates = BIO_new_mem_buf(options.certificatePem.data(), int(options.certificatePem.size()));
    BIO* key = BIO_new_mem_buf(options.privateKeyPem.data(), int(options.privateKeyPem.size()));
    X509* leaf = PEM_read_bio_X509(certificates, nullptr, nullptr, nullptr);
    EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
    bool ok =
        leaf && privateKey && SSL_CTX_use_certificate(tls, leaf) == 1 && SSL_CTX_use_PrivateKey(tls, privateKey) == 1;
    // Extra chain certificates belong to the context once added, so only a refused one is freed
    // here.
    while (ok) { // the rest of the chain
        X509* extra = PEM_read_bio_X509(certificates, nullptr, nullptr, nullptr);
        if (!extra) break;
        if (SSL_CTX_add_extra_chain_cert(tls, extra) != 1) {
            X509_free(extra);
            ok = false;
        }
    }
    // The loop stops when no PEM block is left, which leaves an error on OpenSSL's per-thread
    // queue; clearing it keeps later calls on this thread from seeing it.
    ERR_clear_error();
    // The context holds its own references to leaf and key, so these can be freed.
    X509_free(leaf);
    EVP_PKEY_free(privateKey);
    BIO_free(certificates);
    BIO_free(key);
    if (!ok) throw std::runtime_error("FakeHttpServer: unusable certificate or key");
}

void FakeHttpServer::Impl::serve(int fd)
{
    {
        std::lock_guard lock(mutex);
        ++connections;
        openSockets.insert(fd);
        // A connection accepted during shutdown is shut at once, so its loop ends at the first
        // wait.
        if (shuttingDown) ::shutdown(fd, SHUT_RDWR);
    }
    // A client that stalls must not hold the worker for ever.
    const timeval limit{kReadTimeoutMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Headers and body go out in separate writes: without this the body waits for the
    // client's delayed acknowledgement (40 ms) on every kept-alive request.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Runs before the TLS handshake, so the client gets no byte until it ends; shutdown cuts it
    // short.
    pause(options.connectionDelay);

    SSL* ssl = nullptr;
    bool ready = true;
    if (tls) {
        ssl = SSL_new(tls);
        ready = ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1;
    }
    if (ready) {
        ConnectionStream stream(fd, ssl);
        currentConnection = &stream;
        // With compression off, Accept-Encoding is removed so httplib answers uncompressed, and
        // its value is kept on the stream for handle to put back into the logged request.
        const auto setup = [this, &stream](httplib::Request& request) {
            if (options.compress) return;
            stream.acceptEncoding = request.get_header_value("Accept-Encoding");
            request.headers.erase("Accept-Encoding");
        };
        // Each wait between requests lasts keepAlive; an idle connection ends after it.
        const int keepAliveMs = int(options.keepAlive.count());
        while (stream.awaitRequest(keepAliveMs)) {
            {
                std::lock_guard lock(mutex);
                if (shuttingDown) break;
            }
            // Cleared so a value from the previous request never reaches the next one.
            stream.acceptEncoding.clear();
            bool closed = false;
            const bool answered = server.processRequest(stream, closed, setup);
            // Ends the connection when httplib could not answer or closed it, or when the reply
            // asked to close or to drop.
            if (!answered || closed || stream.closeAfter || stream.silenced) break;
        }
        currentConnection = nullptr;
    }
    if (ssl) SSL_free(ssl);
    ERR_clear_error();
    {
        // The socket leaves openSockets under the lock before close, so the destructor never shuts
        // down an fd number that close has released and a new socket may reuse.
        std::lock_guard lock(mutex);
        openSockets.erase(fd);
        ::close(fd);
        ++closedConnections;
    }
    // Wakes waitForClosedConnections.
    changed.notify_all();
}

std::optional<FakeHttpServer::Reply> FakeHttpServer::Impl::replyFor(const Request& request)
{
    // The exact path, then each folder above it from the nearest ("/a/b/*", "/a/*", "/*"), then "*".
    std::vector<std::string> paths{request.path};
    for (std::size_t slash = request.path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = request.path.rfind('/', slash - 1))
        paths.push_back(request.path.substr(0, slash) + "/*");
    if (request.path.starts_with('/')) paths.emplace_back("/*");
    paths.emplace_back("*");
    Handler handler;
    {
        std::lock_guard lock(mutex);
        // A queued reply on any of these paths beats every handler; empty queues are skipped.
        for (const std::string& path : paths) {
            auto found = queued.find({request.method, path});
            if (found != queued.end() && !found->second.empty()) {
                Reply reply = std::move(found->second.front());
                found->second.pop_front();
                return reply;
            }
        }
        for (const std::string& path : paths) {
            auto found = handlers.find({request.method, path});
            if (found != handlers.end()) {
                handler = found->second;
                break;
            }
        }
    }
    // Handlers run unlocked so they may call back into the server (enqueue, received).
    if (handler) return handler(request);
    // With neither, handle answers 404.
    return std::nullopt;
}

void FakeHttpServer::Impl::pause(std::chrono::milliseconds delay)
{
    // The predicate returns at once when shutdown has begun and ignores spurious wake-ups.
    if (delay <= std::chrono::milliseconds::zero()) return;
    std::unique_lock lock(mutex);
    changed.wait_for(lock, delay, [this] { return shuttingDown; });
}

void FakeHttpServer::Impl::handle(const httplib::Request& in, httplib::Response& out)
{
    Request request;
    request.method = in.method;
    request.path = in.path;
    // query is the raw text after '?', while params holds httplib's parsed values.
    if (const auto mark = in.target.find('?'); mark != std::string::npos) request.query = in.target.substr(mark + 1);
    for (const auto& [name, value] : in.params) request.params.emplace(name, value);
    for (const auto& [name, value] : in.headers) request.headers.emplace(lowerCased(name), value);
    if (currentConnection && !currentConnection->acceptEncoding.empty())
        request.headers.emplace("accept-encoding", currentConnection->acceptEncoding);
    request.body = in.body;
    request.receivedAt = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex);
        // Logged before a reply is chosen, so unmatched, delayed and dropped requests all appear.
        log.push_back(request);
        // Counts requests inside handle at once, delays included: two requests pausing together
        // make it 2.
        maxInFlight = std::max(maxInFlight, ++inFlight);
    }
    // Decrements inFlight on every return below.
    struct Leave {
        Impl* impl;
        ~Leave()
        {
            std::lock_guard lock(impl->mutex);
            --impl->inFlight;
        }
    } leave{this};

    const std::optional<Reply> reply = replyFor(request);
    if (!reply) {
        out.status = 404;
        return;
    }
    pause(reply->delay);
    // The silenced stream refuses httplib's writes and serve then ends the connection, so the
    // client gets no answer.
    if (reply->dropWithoutAnswer && currentConnection) {
        currentConnection->silenced = true;
        return;
    }
    if (reply->closeAfterAnswer && currentConnection) currentConnection->closeAfter = true;
    out.status = reply->status;
    for (const auto& [name, value] : reply->headers) out.set_header(name, value);
    if (reply->closeConnection) {
        // Promise a body, send the headers, then fail the write so the connection drops.
        const std::size_t length = std::max<std::size_t>(reply->body.size(), 16);
        out.set_content_provider(length, reply->contentType,
                                 [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
    }
    out.set_content(reply->body, reply->contentType);
}

FakeHttpServer::FakeHttpServer() : FakeHttpServer(Options{}) { }

FakeHttpServer::FakeHttpServer(Options options) : impl_(std::make_unique<Impl>(std::move(options)))
{
    // Answering a client that already hung up (after its time-out, say) must not kill the
    // test process: TLS writes go through write(2).
    static std::once_flag ignorePipe;
    // Ignored once per process, however many servers are built.
    std::call_once(ignorePipe, [] { ::signal(SIGPIPE, SIG_IGN); });
    Impl* impl = impl_.get();
    if (!impl->options.certificatePem.empty()) impl->setUpTls();
    // httplib owns and deletes the queue it gets from this factory.
    // What the answers announce; the connections themselves are kept by `serve`.
    impl->server.set_keep_alive_max_count(1000);
    impl->server.set_payload_max_length(std::size_t(64) << 20);
    // httplib takes whole seconds: 500 ms would give 0, so at least 1 is announced.
    impl->server.set_keep_alive_timeout(std::max<time_t>(1, time_t(impl->options.keepAlive.count() / 1000)));
    // Workers come from a pool of 64; each kept-alive connection holds one.
    impl->server.new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(kWorkerThreads).release(); };
    const auto route = [impl](const httplib::Request& in, httplib::Response& out) { impl->handle(in, out); };
    // The ".*" pattern on every method sends all requests to handle, where replyFor does the
    // matching.
    impl->server.Get(".*", route);
    impl->server.Post(".*", route);
    impl->server.Put(".*", route);
    impl->server.Patch(".*", route);
    impl->server.Delete(".*", route);
    impl->server.Options(".*", route);

    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    if (impl->port <= 0) throw std::runtime_error("FakeHttpServer could not bind 127.0.0.1");
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // Waits up to 10 s for the listener, checking each millisecond; on time-out it stops and joins
    // the thread before throwing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!impl->server.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            impl->server.stop();
            impl->thread.join();
            throw std::runtime_error("FakeHttpServer did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeHttpServer::~FakeHttpServer()
{
    {
        std::lock_guard lock(impl_->mutex);
        // serve checks this flag before each request and on accept, so a worker woken by the
        // shutdown below ends its loop.
        impl_->shuttingDown = true;
        // Wakes the workers waiting on kept-alive connections.
        for (int fd : impl_->openSockets) ::shutdown(fd, SHUT_RDWR);
    }
    // Cuts short pauses in serve and handle.
    impl_->changed.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    // Freed only after the listening thread has joined.
    if (impl_->tls) SSL_CTX_free(impl_->tls);
}

std::string FakeHttpServer::baseUrl() const
{
    return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

int FakeHttpServer::port() const { return impl_->port; }

void FakeHttpServer::on(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard lock(impl_->mutex);
    // A later handler for the same method and path replaces the earlier one.
    impl_->handlers[{method, path}] = std::move(handler);
}

void FakeHttpServer::enqueue(const std::string& method, const std::string& path, Reply reply)
{
    std::lock_guard lock(impl_->mutex);
    // Appended, so replies for one method and path go out in the order queued.
    impl_->queued[{method, path}].push_back(std::move(reply));
}

std::vector<FakeHttpServer::Request> FakeHttpServer::received() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::size_t FakeHttpServer::receivedCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->log.size();
}

void FakeHttpServer::clearLog()
{
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

int FakeHttpServer::maxConcurrent() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->maxInFlight;
}

std::size_t FakeHttpServer::connectionCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

std::size_t FakeHttpServer::closedConnectionCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->closedConnections;
}

bool FakeHttpServer::waitForClosedConnections(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex);
    // count is cumulative since the server started, not since the call; serve notifies after each
    // close.
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->closedConnections >= count; });
}

} // namespace tarnwell::testing
