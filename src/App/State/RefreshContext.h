#pragma once

#include <stop_token>

namespace tarnwell {

// What a piece of background work was started for (a wallet session, an EVM network, a
// fiat currency, one chain's network). Work takes the current token when it starts; a
// change of what it was for renews the source, which cancels the work where its service
// takes the token and tells its continuation to publish nothing, neither values nor error.
class RefreshContext {
public:
    RefreshContext() = default;
    RefreshContext(const RefreshContext&) = delete;
    RefreshContext& operator=(const RefreshContext&) = delete;
    ~RefreshContext() { source_.request_stop(); }

    std::stop_token token() const { return source_.get_token(); }
    // Counts renewals, so work that outlives its own steps can tell whether a later change came.
    unsigned long long generation() const { return generation_; }
    void renew()
    {
        source_.request_stop();
        source_ = std::stop_source();
        ++generation_;
    }

private:
    std::stop_source source_;
    unsigned long long generation_ = 0;
};

} // namespace tarnwell
