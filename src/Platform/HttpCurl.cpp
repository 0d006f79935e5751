#include "Platform/Http.h"
#include "Platform/HttpModule.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace tarnwell {
namespace {

std::string lowerCased(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool hasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

struct Transfer {
    HttpResponse response;
    std::stop_token stop;
    // A hostile or broken server must not be able to exhaust memory.
    std::size_t maxBodySize = 0;
    bool bodyTooLarge = false;
    // The request body, handed to curl through a read callback that cannot rewind: curl
    // replays a request on a new connection when a reused one dies, and a body that may
    // already have reached the server (a broadcast) must never go out twice.
    const std::string* upload = nullptr;
    std::size_t uploaded = 0;
    bool replayRefused = false;
    // Between a status line and the blank line that ends its headers.
    bool readingHeaders = false;
    bool sawStatusLine = false;
    // The final answer's head, counted by us: curl's own limit on it reads as a lost connection.
    std::size_t headerBytes = 0;
    bool tooManyHeaders = false;
    // The answer's length as its Content-Length headers give it; two different ones are refused.
    std::optional<std::string> contentLength;
    bool conflictingLengths = false;
};

// Far above any real answer's head, below curl's own limit (300 KB) so that it is ours that ends it.
constexpr std::size_t kMaxHeaderBytes = 256 * 1024;

size_t onUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::string& body = *transfer->upload;
    if (transfer->uploaded >= body.size()) {
        // curl stops asking once the announced length is out; asking again means it is
        // starting the request over.
        transfer->replayRefused = true;
        return CURL_READFUNC_ABORT;
    }
    const size_t length = std::min(size * count, body.size() - transfer->uploaded);
    std::memcpy(buffer, body.data() + transfer->uploaded, length);
    transfer->uploaded += length;
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer->response.body.size() + length > transfer->maxBodySize) {
        transfer->bodyTooLarge = true;
        return 0;
    }
    transfer->response.body.append(data, length);
    return length;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new status line (after a 100 Continue, say): only the final answer's headers count.
        transfer->response.headers.clear();
        transfer->readingHeaders = true;
        transfer->sawStatusLine = true;
        transfer->headerBytes = length;
        transfer->contentLength.reset();
        return length;
    }
    transfer->headerBytes += length;
    if (transfer->headerBytes > kMaxHeaderBytes) {
        transfer->tooManyHeaders = true;
        return 0;
    }
    if (line == "\r\n" || line == "\n") {
        transfer->readingHeaders = false;
        return length;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    // Judged after trimming: a name of blanks or a lone CR is no name.
    const std::string_view name = trimmed(line.substr(0, colon));
    if (name.empty() || hasLineBreakOrNul(name)) return length;
    const std::string lowerName = lowerCased(name);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (lowerName == "content-length") {
        // A list of one repeated length counts as that length; any other difference is refused.
        std::string_view rest = value;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string_view item = trimmed(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (!transfer->contentLength) transfer->contentLength = std::string(item);
            if (*transfer->contentLength != item) {
                transfer->conflictingLengths = true;
                return 0;
            }
        }
    }
    if (transfer->response.headers.size() >= 1000) return length;
    transfer->response.headers.emplace_back(lowerName, std::string(value));
    return length;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* transfer = static_cast<const Transfer*>(user);
    return transfer->stop.stop_requested() ? 1 : 0;
}

[[noreturn]] void throwTransportError(CURLcode code)
{
    using Reason = HttpTransportError::Reason;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: throw HttpTransportError(Reason::timedOut, "The request timed out.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw HttpTransportError(Reason::cannotConnect, "A server with the specified hostname could not be found.");
    case CURLE_COULDNT_CONNECT: throw HttpTransportError(Reason::cannotConnect, "Could not connect to the server.");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: throw HttpTransportError(Reason::connectionLost, "The network connection was lost.");
    case CURLE_URL_MALFORMAT: throw HttpTransportError(Reason::badURL, "The URL is not valid.");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        throw HttpTransportError(Reason::secureConnectionFailed,
                                 "An SSL error has occurred and a secure connection to the server cannot be made.");
    // The URL was checked before the transfer: an unsupported protocol here is the answer's
    // (no status line, an unknown HTTP version), not the address's.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        throw HttpTransportError(Reason::other, "The server sent a reply that is not valid HTTP.");
    default:
        throw HttpTransportError(Reason::other, std::string("The request failed: ") + curl_easy_strerror(code) + ".");
    }
}

// Loopback addresses never go through a proxy from the environment.
std::string noProxyList()
{
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value && *value) {
            list += ',';
            list += value;
            break;
        }
    }
    return list;
}

bool isLoopbackHost(std::string host)
{
    host = lowerCased(host);
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8 written as a dotted quad.
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return dots == 3;
}

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
};

std::optional<UrlParts> urlParts(const std::string& url, unsigned int flags = 0)
{
    CURLU* handle = curl_url();
    if (!handle) return std::nullopt;
    std::optional<UrlParts> parts;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), flags) == CURLUE_OK) {
        const auto part = [handle](CURLUPart which, unsigned flags) -> std::optional<std::string> {
            char* text = nullptr;
            if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
            std::string value(text);
            curl_free(text);
            return value;
        };
        const auto scheme = part(CURLUPART_SCHEME, 0);
        const auto host = part(CURLUPART_HOST, 0);
        const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
        if (scheme && host && port) parts = UrlParts{lowerCased(*scheme), lowerCased(*host), *port};
    }
    curl_url_cleanup(handle);
    return parts;
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Reads go out again by themselves when a reused connection turns out closed; anything else
// could have changed something on the server.
bool isRead(const HttpRequest& request)
{
    return request.body.empty() && (request.method == "GET" || request.method == "HEAD" || request.method == "OPTIONS");
}

// One multi handle driven by one thread: every transfer of the client runs in it, so they share
// its connection cache (kept-alive connections), its name cache and its cached CA store. The
// callers block on their own transfer only.
class Engine {
public:
    Engine()
    {
        initialiseCurlOnce();
        multi_ = curl_multi_init();
        share_ = curl_share_init();
        if (!multi_ || !share_) {
            if (multi_) curl_multi_cleanup(multi_);
            if (share_) curl_share_cleanup(share_);
            throw HttpTransportError(HttpTransportError::Reason::other, "The request could not be started.");
        }
        // Enough idle connections for every server one poll cycle talks to.
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 32L);
        // TLS sessions live in the easy handles unless shared: resume them on new connections.
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        thread_ = std::thread([this] { loop(); });
    }

    ~Engine()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        curl_multi_cleanup(multi_);
        curl_share_cleanup(share_);
    }

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    CURLSH* share() const { return share_; }

    // Runs `easy` to its end. Returns curl's result; nullopt when `stop` ended it first.
    std::optional<CURLcode> run(CURL* easy, std::stop_token stop)
    {
        Job job(easy);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &job);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return CURLE_FAILED_INIT;
            pending_.push_back(&job);
        }
        curl_multi_wakeup(multi_);
        {
            std::stop_callback onStop(stop, [this, &job] {
                {
                    std::lock_guard lock(mutex_);
                    if (job.done) return;
                    cancelling_.push_back(&job);
                }
                curl_multi_wakeup(multi_);
            });
            std::unique_lock lock(mutex_);
            job.finished.wait(lock, [&job] { return job.done; });
        }
        if (job.cancelled) return std::nullopt;
        return job.result;
    }

private:
    struct Job {
        explicit Job(CURL* handle) : easy(handle) { }
        CURL* easy;
        bool done = false;
        bool cancelled = false;
        CURLcode result = CURLE_OK;
        // Its own, so that a finished transfer wakes only its caller.
        std::condition_variable finished;
    };

    static void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user)
    {
        static_cast<Engine*>(user)->shareLocks_[static_cast<std::size_t>(data) % kShareLocks].lock();
    }
    static void unlockShare(CURL*, curl_lock_data data, void* user)
    {
        static_cast<Engine*>(user)->shareLocks_[static_cast<std::size_t>(data) % kShareLocks].unlock();
    }

    void finish(Job* job, CURLcode result, bool cancelled)
    {
        std::lock_guard lock(mutex_);
        job->result = result;
        job->cancelled = cancelled;
        job->done = true;
        std::erase(cancelling_, job);
        // Under the lock: once `done` is seen the caller may return and destroy the job.
        job->finished.notify_one();
    }

    void detach(Job* job)
    {
        curl_multi_remove_handle(multi_, job->easy);
        std::erase(active_, job);
    }

    void loop()
    {
        for (;;) {
            std::vector<Job*> adds;
            std::vector<Job*> cancels;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                adds.swap(pending_);
                cancels = cancelling_;
            }
            for (Job* job : adds) {
                if (curl_multi_add_handle(multi_, job->easy) == CURLM_OK)
                    active_.push_back(job);
                else
                    finish(job, CURLE_FAILED_INIT, false);
            }
            for (Job* job : cancels) {
                // Removing a transfer midway closes its connection, so nothing of it reaches the next.
                detach(job);
                finish(job, CURLE_ABORTED_BY_CALLBACK, true);
            }

            int running = 0;
            const CURLMcode performed = curl_multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                Job* job = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&job));
                const CURLcode result = message->data.result;
                detach(job);
                finish(job, result, false);
            }
            if (performed != CURLM_OK) {
                for (Job* job : std::vector<Job*>(active_)) {
                    detach(job);
                    finish(job, CURLE_FAILED_INIT, false);
                }
            }
            // curl shortens the wait to its own next time-out; a new request or a stop wakes it.
            curl_multi_poll(multi_, nullptr, 0, active_.empty() ? 60000 : 1000, nullptr);
        }
        std::vector<Job*> left;
        {
            std::lock_guard lock(mutex_);
            left.swap(pending_);
        }
        left.insert(left.end(), active_.begin(), active_.end());
        for (Job* job : std::vector<Job*>(active_)) detach(job);
        for (Job* job : left) finish(job, CURLE_FAILED_INIT, false);
    }

    static constexpr std::size_t kShareLocks = 8;

    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    std::array<std::mutex, kShareLocks> shareLocks_;
    std::mutex mutex_;
    std::vector<Job*> pending_;    // guarded by mutex_
    std::vector<Job*> cancelling_; // guarded by mutex_; only jobs not yet done
    bool stopping_ = false;        // guarded by mutex_
    std::vector<Job*> active_;     // the loop thread's
    std::thread thread_;
};

// What CurlHttpClient (Platform/Http.h) promises, done with libcurl.
class CurlTransport final : public HttpClient {
public:
    CurlTransport(std::size_t maxBodySize, std::string caFile)
        : maxBodySize_(maxBodySize), caFile_(std::move(caFile)), engine_(std::make_unique<Engine>())
    {
    }

    HttpResponse send(const HttpRequest& request, std::stop_token stop) override;

private:
    HttpResponse sendOnce(const HttpRequest& request, std::chrono::milliseconds timeout, std::stop_token stop,
                          std::string& redirectUrl);

    std::size_t maxBodySize_;
    std::string caFile_;
    std::unique_ptr<Engine> engine_;
};

// The CA store is cached (in the multi handle) only when it comes from one bundle file and not
// also from a directory; the system bundle holds the same certificates as the directory.
bool systemBundleSuffices()
{
    static const bool suffices = [] {
        initialiseCurlOnce();
        EasyHandle probe(curl_easy_init());
        if (!probe) return false;
        char* bundle = nullptr;
        if (curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &bundle) != CURLE_OK || !bundle) return false;
        std::error_code error;
        return std::filesystem::is_regular_file(bundle, error);
    }();
    return suffices;
}

HttpResponse CurlTransport::send(const HttpRequest& request, std::stop_token stop)
{
    if (stop.stop_requested()) throw HttpCancelled();
    if (request.method.empty() || hasLineBreakOrNul(request.method) || request.method.find(' ') != std::string::npos)
        throw HttpTransportError(HttpTransportError::Reason::other, "The request method is not valid.");

    using Clock = std::chrono::steady_clock;
    const bool limited = request.timeout.count() > 0;
    const Clock::time_point deadline = Clock::now() + request.timeout;

    HttpRequest current = request;
    for (int redirects = 0;; ++redirects) {
        std::chrono::milliseconds left = request.timeout;
        if (limited) {
            left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                throw HttpTransportError(HttpTransportError::Reason::timedOut, "The request timed out.");
        }
        std::string target;
        HttpResponse response = sendOnce(current, left, stop, target);
        if (!isRedirectStatus(response.status) || target.empty()) return response;

        if (redirects == CurlHttpClient::kMaxRedirects)
            throw HttpTransportError(HttpTransportError::Reason::other,
                                     "The server redirected the request too many times.");
        const auto from = urlParts(current.url);
        const auto to = urlParts(target);
        const bool allowed = from && to
                          && (to->scheme == "https"
                              || (to->scheme == "http" && isLoopbackHost(to->host) && isLoopbackHost(from->host)));
        if (!allowed)
            throw HttpTransportError(HttpTransportError::Reason::other,
                                     "The server redirected the request to an address that is not secure.");

        const bool toGet = (response.status == 303 && current.method != "HEAD")
                        || ((response.status == 301 || response.status == 302) && current.method == "POST");
        if (toGet) {
            current.method = "GET";
            current.body.clear();
            std::erase_if(current.headers, [](const auto& header) {
                const std::string name = lowerCased(header.first);
                return name == "content-type" || name == "content-length" || name == "content-encoding"
                    || name == "content-language" || name == "content-location";
            });
        }
        if (from->scheme != to->scheme || from->host != to->host || from->port != to->port) {
            // Credentials are for the server they were given to.
            std::erase_if(current.headers, [](const auto& header) {
                const std::string name = lowerCased(header.first);
                return name == "authorization" || name == "cookie" || name == "proxy-authorization";
            });
        }
        current.url = std::move(target);
    }
}

HttpResponse CurlTransport::sendOnce(const HttpRequest& request, std::chrono::milliseconds timeout,
                                     std::stop_token stop, std::string& redirectUrl)
{
    if (request.url.empty() || hasLineBreakOrNul(request.url) || request.url.find(' ') != std::string::npos)
        throw HttpTransportError(HttpTransportError::Reason::badURL, "The URL is not valid.");
    // Only http and https: what curl refuses later is the server's answer, not the URL.
    // A URL without a scheme is read as curl reads it.
    if (const auto parts = urlParts(request.url, CURLU_GUESS_SCHEME);
        !parts || (parts->scheme != "http" && parts->scheme != "https"))
        throw HttpTransportError(HttpTransportError::Reason::badURL, "The URL is not valid.");

    // Declared before the handle so they outlive the transfer that points at them.
    Transfer transfer;
    transfer.stop = stop;
    transfer.maxBodySize = maxBodySize_;
    HeaderList headerList;
    const auto appendHeader = [&headerList](const std::string& line) {
        curl_slist* extended = curl_slist_append(headerList.get(), line.c_str());
        if (!extended) throw HttpTransportError(HttpTransportError::Reason::other, "The request could not be started.");
        static_cast<void>(headerList.release());
        headerList.reset(extended);
    };
    bool hasExpect = false;
    bool hasUserAgent = false;
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || hasLineBreakOrNul(name) || hasLineBreakOrNul(value)
            || name.find_first_of(": \t") != std::string::npos)
            throw HttpTransportError(HttpTransportError::Reason::other, "The request headers are not valid.");
        const std::string lower = lowerCased(name);
        hasExpect = hasExpect || lower == "expect";
        hasUserAgent = hasUserAgent || lower == "user-agent";
        // "Name;" is curl's way of sending a header with an empty value.
        appendHeader(value.empty() ? name + ";" : name + ": " + value);
    }
    // No 100-continue round trip: the servers we talk to answer straight away.
    if (!hasExpect) appendHeader("Expect:");
    const std::string noProxy = noProxyList();

    EasyHandle easy(curl_easy_init());
    if (!easy) throw HttpTransportError(HttpTransportError::Reason::other, "The request could not be started.");
    CURL* h = easy.get();

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_SHARE, engine_->share());
    if (!caFile_.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile_.c_str());
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    } else if (systemBundleSuffices()) {
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 86400L);
    if (!hasUserAgent) curl_easy_setopt(h, CURLOPT_USERAGENT, "Tarnwell/0.1");
    if (timeout.count() > 0) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

    if (request.method == "GET" && request.body.empty()) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (!request.body.empty() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
            transfer.upload = &request.body;
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_READFUNCTION, onUpload);
            curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
        if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // With no body bytes to refuse, only a connection of its own keeps such a request from being
    // sent again after a reused connection died under it.
    if (request.body.empty() && !isRead(request)) curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);

    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const std::optional<CURLcode> outcome = engine_->run(h, stop);
    if (!outcome || (*outcome == CURLE_ABORTED_BY_CALLBACK && !transfer.replayRefused)) throw HttpCancelled();
    const CURLcode result = *outcome;
    if (result != CURLE_OK && stop.stop_requested()) throw HttpCancelled();
    if (transfer.bodyTooLarge)
        throw HttpTransportError(HttpTransportError::Reason::other, "The response is too large.");
    if (transfer.replayRefused) throwTransportError(CURLE_SEND_FAIL_REWIND);
    if (transfer.tooManyHeaders)
        throw HttpTransportError(HttpTransportError::Reason::other, "The server sent too many headers.");
    if (transfer.conflictingLengths)
        throw HttpTransportError(HttpTransportError::Reason::other,
                                 "The server sent conflicting lengths for its answer (Content-Length).");
    // curl reports a line of the head past its limit as running out of memory.
    if (result == CURLE_OUT_OF_MEMORY && !transfer.sawStatusLine)
        throw HttpTransportError(HttpTransportError::Reason::other, "The server sent a status line that is too long.");
    if (result == CURLE_OUT_OF_MEMORY && transfer.readingHeaders)
        throw HttpTransportError(HttpTransportError::Reason::other, "The server sent a header that is too large.");
    if (result != CURLE_OK) throwTransportError(result);

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    if (isRedirectStatus(transfer.response.status)) {
        char* location = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) redirectUrl = location;
    }
    return std::move(transfer.response);
}

} // namespace
} // namespace tarnwell

extern "C" tarnwell::HttpClient* tarnwell_make_curl_client(std::size_t maxBodySize, const char* caFile)
{
    return new tarnwell::CurlTransport(maxBodySize, caFile ? caFile : "");
}
