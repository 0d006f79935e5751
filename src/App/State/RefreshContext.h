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
    // Orders overlapping runs of the same work (a poll's refresh and a button's): each takes a
    // ticket when it starts, and a result that ends after a later-started one was published is
    // stale, its success and its failure alike.
    unsigned long long begin() { return ++begun_; }
    // Whether the run holding `ticket` may publish; if so, later results of earlier runs may not.
    bool admit(unsigned long long ticket)
    {
        if (ticket < admitted_) return false;
        admitted_ = ticket;
        return true;
    }
    void renew()
    {
        source_.request_stop();
        source_ = std::stop_source();
        ++generation_;
    }

private:
    std::stop_source source_;
    unsigned long long generation_ = 0;
    unsigned long long begun_ = 0;
    unsigned long long admitted_ = 0;
};

} // namespace tarnwell
