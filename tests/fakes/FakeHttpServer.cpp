#include "fakes/FakeHttpServer.h"

#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <optional>
#include <stdexcept>
#include <thread>

namespace tarnwell::testing {
namespace {

constexpr std::size_t kWorkerThreads = 16;

std::string lowerCased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

std::string FakeHttpServer::Request::header(const std::string& lowerName) const
{
    const auto found = headers.find(lowerCased(lowerName));
    return found == headers.end() ? std::string() : found->second;
}

struct FakeHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable shutdownSignal;
    bool shuttingDown = false;
    std::map<std::pair<std::string, std::string>, std::deque<Reply>> queued;
    std::map<std::pair<std::string, std::string>, Handler> handlers;
    std::vector<Request> log;
    int inFlight = 0;
    int maxInFlight = 0;

    void handle(const httplib::Request& in, httplib::Response& out);
    std::optional<Reply> replyFor(const Request& request);
    // Waits out a scripted delay, cut short when the server shuts down.
    void pause(std::chrono::milliseconds delay);
};

std::optional<FakeHttpServer::Reply> FakeHttpServer::Impl::replyFor(const Request& request)
{
    Handler handler;
    {
        std::lock_guard lock(mutex);
        for (const std::string& path : {request.path, std::string("*")}) {
            auto found = queued.find({request.method, path});
            if (found != queued.end() && !found->second.empty()) {
                Reply reply = std::move(found->second.front());
                found->second.pop_front();
                return reply;
            }
        }
        for (const std::string& path : {request.path, std::string("*")}) {
            auto found = handlers.find({request.method, path});
            if (found != handlers.end()) {
                handler = found->second;
                break;
            }
        }
    }
    // Handlers run unlocked so they may call back into the server (enqueue, received).
    if (handler) return handler(request);
    return std::nullopt;
}

void FakeHttpServer::Impl::pause(std::chrono::milliseconds delay)
{
    if (delay <= std::chrono::milliseconds::zero()) return;
    std::unique_lock lock(mutex);
    shutdownSignal.wait_for(lock, delay, [this] { return shuttingDown; });
}

void FakeHttpServer::Impl::handle(const httplib::Request& in, httplib::Response& out)
{
    Request request;
    request.method = in.method;
    request.path = in.path;
    if (const auto mark = in.target.find('?'); mark != std::string::npos) request.query = in.target.substr(mark + 1);
    for (const auto& [name, value] : in.params) request.params.emplace(name, value);
    for (const auto& [name, value] : in.headers) request.headers.emplace(lowerCased(name), value);
    request.body = in.body;
    request.receivedAt = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex);
        log.push_back(request);
        maxInFlight = std::max(maxInFlight, ++inFlight);
    }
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

FakeHttpServer::FakeHttpServer() : impl_(std::make_unique<Impl>())
{
    // Answering a client that already hung up (after its time-out, say) must not kill the
    // test process: the packaged httplib writes without MSG_NOSIGNAL.
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] { ::signal(SIGPIPE, SIG_IGN); });
    Impl* impl = impl_.get();
    // httplib owns and deletes the queue it gets from this factory.
    impl->server.new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(kWorkerThreads).release(); };
    impl->server.set_keep_alive_timeout(1);
    impl->server.set_read_timeout(5);
    impl->server.set_write_timeout(5);
    const auto route = [impl](const httplib::Request& in, httplib::Response& out) { impl->handle(in, out); };
    impl->server.Get(".*", route);
    impl->server.Post(".*", route);
    impl->server.Put(".*", route);
    impl->server.Patch(".*", route);
    impl->server.Delete(".*", route);
    impl->server.Options(".*", route);

    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    if (impl->port <= 0) throw std::runtime_error("FakeHttpServer could not bind 127.0.0.1");
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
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
        impl_->shuttingDown = true;
    }
    impl_->shutdownSignal.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

int FakeHttpServer::port() const
{
    return impl_->port;
}

void FakeHttpServer::on(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[{method, path}] = std::move(handler);
}

void FakeHttpServer::enqueue(const std::string& method, const std::string& path, Reply reply)
{
    std::lock_guard lock(impl_->mutex);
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

} // namespace tarnwell::testing
