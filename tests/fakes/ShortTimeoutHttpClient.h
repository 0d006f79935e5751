#pragma once

#include "Platform/Http.h"

#include <chrono>
#include <string>
#include <utility>

namespace tarnwell::testing {

// The real client, except that requests to a URL ending in `suffix` give up after `timeout`:
// a held answer times out without a test waiting out a production time-out. Every other
// request keeps its own.
class ShortTimeoutHttpClient : public HttpClient {
public:
    ShortTimeoutHttpClient(std::string suffix, std::chrono::milliseconds timeout)
        : suffix_(std::move(suffix)), timeout_(timeout)
    {
    }

    HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) override
    {
        if (!request.url.ends_with(suffix_)) return inner_.send(request, stop);
        HttpRequest shortened = request;
        shortened.timeout = timeout_;
        return inner_.send(shortened, stop);
    }

private:
    CurlHttpClient inner_;
    std::string suffix_;
    std::chrono::milliseconds timeout_;
};

} // namespace tarnwell::testing
