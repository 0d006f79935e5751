#pragma once

#include "Platform/Http.h"

#include <mutex>
#include <vector>

namespace tarnwell::testing {

// The real client, remembering what it was asked to send (what a server cannot see:
// time-outs, the exact headers handed over).
class RecordingHttpClient : public HttpClient {
public:
    HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) override
    {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        return inner_.send(request, stop);
    }
    std::vector<HttpRequest> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    CurlHttpClient inner_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

} // namespace tarnwell::testing
