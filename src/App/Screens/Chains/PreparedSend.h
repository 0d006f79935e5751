#pragma once

#include "App/Confirmation.h"
#include "App/SendOutcome.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace tarnwell {

class WalletContext;

// A chain screen's prepared send, from "Review" until it is sent or dropped: the chain's own
// value (the service's) with what the shared flow reads of it. Made where "Review" priced it, of
// `Chain`, the chain's controller, which words it: `confirmationRows(value)` for the
// confirmation, and, once "Sign & send" is pressed, `target(app, value)` for the network it goes
// to and `send(app, value)` for the work that signs and sends it.
class PreparedSend {
public:
    // Work for a worker thread, holding copies only, never the screen: it gets the phrase and
    // returns the send's identifier.
    using SignedWork = std::function<std::string(std::string_view phrase)>;

    template <class Chain, class Prepared>
    static PreparedSend of(Prepared value)
    {
        auto held = std::make_shared<const Prepared>(std::move(value));
        PreparedSend send;
        // A chain's prepared send names its network as a member or (TON) through an accessor.
        if constexpr (requires { held->network(); })
            send.network_ = held->network().rawValue();
        else
            send.network_ = held->network.rawValue();
        send.confirmation_ = Chain::confirmationRows(*held);
        send.target_ = [held](const WalletContext& app) { return Chain::target(app, *held); };
        send.work_ = [held](WalletContext& app) { return Chain::send(app, *held); };
        send.type_ = &typeid(Prepared);
        send.value_ = std::move(held);
        return send;
    }

    // The raw value of the network it was made for.
    std::string_view network() const { return network_; }
    const Confirmation& confirmation() const { return confirmation_; }
    SendTarget target(const WalletContext& app) const { return target_(app); }
    SignedWork work(WalletContext& app) const { return work_(app); }
    // The chain's own value; none when asked as another type than it was made of.
    template <class Prepared>
    const Prepared* value() const
    {
        return *type_ == typeid(Prepared) ? static_cast<const Prepared*>(value_.get()) : nullptr;
    }

private:
    PreparedSend() = default;

    std::shared_ptr<const void> value_;
    const std::type_info* type_ = nullptr;
    std::string network_;
    Confirmation confirmation_;
    std::function<SendTarget(const WalletContext&)> target_;
    std::function<SignedWork(WalletContext&)> work_;
};

} // namespace tarnwell
