#include "Platform/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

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
struct MultiDeleter {
    void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Keeps the easy handle attached to the multi handle for exactly the transfer's lifetime.
class Attachment {
public:
    Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {}
    ~Attachment() { curl_multi_remove_handle(multi_, easy_); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

private:
    CURLM* multi_;
    CURL* easy_;
};

struct Transfer {
    HttpResponse response;
    std::stop_token stop;
    // A hostile or broken server must not be able to exhaust memory.
    std::size_t maxBodySize = 0;
    bool bodyTooLarge = false;
};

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
        return length;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return length;
    if (transfer->response.headers.size() >= 1000) return length;
    transfer->response.headers.emplace_back(lowerCased(trimmed(line.substr(0, colon))),
                                            std::string(trimmed(line.substr(colon + 1))));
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
    case CURLE_OPERATION_TIMEDOUT:
        throw HttpTransportError(Reason::timedOut, "The request timed out.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw HttpTransportError(Reason::cannotConnect, "A server with the specified hostname could not be found.");
    case CURLE_COULDNT_CONNECT:
        throw HttpTransportError(Reason::cannotConnect, "Could not connect to the server.");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        throw HttpTransportError(Reason::connectionLost, "The network connection was lost.");
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        throw HttpTransportError(Reason::badURL, "The URL is not valid.");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        throw HttpTransportError(Reason::other,
                                 "An SSL error has occurred and a secure connection to the server cannot be made.");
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

} // namespace

std::string HttpResponse::header(std::string_view name) const
{
    const std::string wanted = lowerCased(name);
    for (const auto& [key, value] : headers)
        if (lowerCased(key) == wanted) return value;
    return {};
}

HttpResponse CurlHttpClient::send(const HttpRequest& request, std::stop_token stop)
{
    if (stop.stop_requested()) throw HttpCancelled();
    if (request.method.empty() || hasLineBreakOrNul(request.method) || request.method.find(' ') != std::string::npos)
        throw HttpTransportError(HttpTransportError::Reason::other, "The request method is not valid.");
    if (request.url.empty() || hasLineBreakOrNul(request.url) || request.url.find(' ') != std::string::npos)
        throw HttpTransportError(HttpTransportError::Reason::badURL, "The URL is not valid.");

    // Declared before the handles so they outlive the transfer that points at them.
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
        if (name.empty() || hasLineBreakOrNul(name) || hasLineBreakOrNul(value) ||
            name.find_first_of(": \t") != std::string::npos)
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

    initialiseCurlOnce();
    EasyHandle easy(curl_easy_init());
    MultiHandle multi(curl_multi_init());
    if (!easy || !multi) throw HttpTransportError(HttpTransportError::Reason::other, "The request could not be started.");
    CURL* h = easy.get();

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (!hasUserAgent) curl_easy_setopt(h, CURLOPT_USERAGENT, "Tarnwell/0.1");
    if (request.timeout.count() > 0) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

    if (request.method == "GET" && request.body.empty()) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (!request.body.empty() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
        if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    if (curl_multi_add_handle(multi.get(), h) != CURLM_OK)
        throw HttpTransportError(HttpTransportError::Reason::other, "The request could not be started.");
    Attachment attachment(multi.get(), h);

    // The progress callback alone may run only once a second while the line is quiet;
    // the wake-up makes a stop take effect at once.
    CURLM* m = multi.get();
    std::stop_callback wakeOnStop(stop, [m] { curl_multi_wakeup(m); });

    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished) {
        int running = 0;
        if (curl_multi_perform(m, &running) != CURLM_OK)
            throw HttpTransportError(HttpTransportError::Reason::other, "The request could not be completed.");
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished) break;
        if (stop.stop_requested()) throw HttpCancelled();
        if (curl_multi_poll(m, nullptr, 0, 1000, nullptr) != CURLM_OK)
            throw HttpTransportError(HttpTransportError::Reason::other, "The request could not be completed.");
        if (stop.stop_requested()) throw HttpCancelled();
    }

    if (result == CURLE_ABORTED_BY_CALLBACK || (result != CURLE_OK && stop.stop_requested())) throw HttpCancelled();
    if (transfer.bodyTooLarge) throw HttpTransportError(HttpTransportError::Reason::other, "The response is too large.");
    if (result != CURLE_OK) throwTransportError(result);

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    return std::move(transfer.response);
}

std::shared_ptr<HttpClient> defaultHttpClient()
{
    static const auto client = std::make_shared<CurlHttpClient>();
    return client;
}

} // namespace tarnwell
