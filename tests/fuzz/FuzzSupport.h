#pragma once
// What the harnesses share: outside answers cut from the fuzzer's bytes, a clock that never waits.

#include "../support/TestPhrase.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace tarnwell::fuzz {

// The input as the answers to successive requests: pieces separated by a NUL byte, each the
// body of a 200 answer; a piece that starts with "!" and three digits and a blank has that status.
// Once the pieces run out every request fails as a lost connection.
class CannedHttpClient : public HttpClient {
public:
    CannedHttpClient(const std::uint8_t* data, std::size_t size)
    {
        std::string_view rest(reinterpret_cast<const char*>(data), size);
        while (true) {
            const auto cut = rest.find('\0');
            pieces_.emplace_back(rest.substr(0, cut));
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
    }
    HttpResponse send(const HttpRequest&, std::stop_token = {}) override
    {
        std::lock_guard lock(mutex_);
        if (next_ >= pieces_.size())
            throw HttpTransportError(HttpTransportError::Reason::connectionLost, "The network connection was lost.");
        std::string piece = pieces_[next_++];
        HttpResponse response;
        response.status = 200;
        if (piece.size() >= 5 && piece[0] == '!' && piece[4] == ' ' && isDigits(std::string_view(piece).substr(1, 3))) {
            response.status = std::stoi(piece.substr(1, 3));
            piece.erase(0, 5);
        }
        response.headers.emplace_back("content-type", "application/json");
        response.body = std::move(piece);
        return response;
    }

private:
    static bool isDigits(std::string_view text)
    {
        for (const char c : text)
            if (c < '0' || c > '9') return false;
        return true;
    }
    std::mutex mutex_;
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
};

// A service built once (deriving its keys is slow) answered from each new input in turn.
class SwitchableHttpClient : public HttpClient {
public:
    void answerFrom(const std::uint8_t* data, std::size_t size)
    {
        std::lock_guard lock(mutex_);
        current_ = std::make_shared<CannedHttpClient>(data, size);
    }
    HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) override
    {
        std::shared_ptr<CannedHttpClient> current;
        {
            std::lock_guard lock(mutex_);
            current = current_;
        }
        if (!current) throw HttpTransportError(HttpTransportError::Reason::cannotConnect, "No answer.");
        return current->send(request, stop);
    }

private:
    std::mutex mutex_;
    std::shared_ptr<CannedHttpClient> current_;
};

// Runs one read; the failures it is allowed to report are exceptions of the standard kind.
template <typename Read>
void tolerate(Read&& read)
{
    try {
        read();
    } catch (const std::exception&) {
    }
}

// Back-off and spacing pass at once.
class InstantClock : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    std::chrono::system_clock::time_point wallNow() const override
    {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    }
    bool sleepFor(std::chrono::steady_clock::duration duration, std::stop_token stop = {}) override
    {
        std::lock_guard lock(mutex_);
        now_ += duration;
        return !stop.stop_requested();
    }

private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};
};

// A private folder for the process, removed at exit.
inline const std::filesystem::path& scratchFolder()
{
    struct Folder {
        std::filesystem::path path;
        Folder()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "tarnwell-fuzz-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) std::abort();
            path = pattern;
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// The chains' services derive their address from the test wallet's phrase.
using tarnwell::testing::testPhrase;

// One round over a chain service whose answers come from `data`: the balances, then an
// estimate to its own address of the coin and of the token, and that estimate's send (left out
// where deriving the key each time is too slow to fuzz).
template <class Service>
void driveAccountService(Service& service, SwitchableHttpClient& http, const std::uint8_t* data, std::size_t size,
                         bool sends)
{
    http.answerFrom(data, size);
    const std::string self = service.publicAddress().value_or("");
    tolerate([&] { static_cast<void>(service.fetchBalances()); });
    for (const bool token : {false, true})
        tolerate([&] {
            const auto prepared = service.estimateSend(self, 1000, token);
            if (sends) static_cast<void>(service.send(prepared, testPhrase));
        });
}

} // namespace tarnwell::fuzz
