#pragma once

#include "App/Screens/Chains/Confirmation.h"
#include "App/SendOutcome.h"

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

class AppState;
class ChainScreenController;

// A chain screen's prepared send as ChainScreenController's flow sees it: without its type.
// A chain screen holds it as PreparedSend<Prepared> (below).
class AnyPreparedSend {
public:
    // Work for a worker thread: it holds copies only, never the screen.
    using EstimateWork = std::function<std::any()>;
    using SignedWork = std::function<std::string(std::string_view phrase)>;

    // The network a send goes to, with its explorer link (App/SendOutcome.h).
    using SendTarget = tarnwell::SendTarget;

protected:
    AnyPreparedSend() = default;
    virtual ~AnyPreparedSend() = default;

private:
    friend class ChainScreenController;

    virtual bool holdsSend() const = 0;
    virtual EstimateWork estimateWork(AppState& app) const = 0;
    virtual SignedWork broadcastWork(AppState& app) const = 0;
    virtual void keepSend(std::any prepared) = 0;
    // Whether there was one to drop.
    virtual bool dropSend() = 0;
    // The raw value of the network the prepared send was made for; none while there is none.
    virtual std::optional<std::string_view> sendNetwork() const = 0;
    virtual SendTarget sendTarget(const AppState& app) const = 0;
    virtual Confirmation sendConfirmation() const = 0;
};

// The send a chain screen's "Review" yields from the chain's service, of the chain's own type.
// A chain screen derives from ChainScreenController and from this: it gives the estimate and
// the send as work for a worker thread, and the confirmation's rows; the flow around them is
// ChainScreenController's.
template <class Prepared>
class PreparedSend : public AnyPreparedSend {
public:
    const std::optional<Prepared>& prepared() const { return prepared_; }

protected:
    PreparedSend() = default;

    // Called on the interface thread from "Review"; empty while the form holds no amount to price.
    virtual std::function<Prepared()> estimateSend(AppState& app) const = 0;
    // Called on the interface thread from "Sign & send"; the work gets the phrase and returns the identifier.
    virtual SignedWork send(AppState& app, const Prepared& prepared) const = 0;
    virtual Confirmation confirmationRows(const Prepared& prepared) const = 0;
    // The network the prepared send goes to, with its explorer link.
    virtual SendTarget target(const AppState& app, const Prepared& prepared) const = 0;

private:
    bool holdsSend() const final { return prepared_.has_value(); }
    EstimateWork estimateWork(AppState& app) const final
    {
        std::function<Prepared()> work = estimateSend(app);
        if (!work) return {};
        return [work]() { return std::any(work()); };
    }
    SignedWork broadcastWork(AppState& app) const final { return prepared_ ? send(app, *prepared_) : SignedWork(); }
    void keepSend(std::any prepared) final { prepared_ = std::any_cast<Prepared>(std::move(prepared)); }
    bool dropSend() final
    {
        if (!prepared_) return false;
        prepared_.reset();
        return true;
    }
    std::optional<std::string_view> sendNetwork() const final
    {
        if (!prepared_) return std::nullopt;
        // A chain's prepared send names its network as a member or (TON) through an accessor.
        if constexpr (requires { prepared_->network(); })
            return prepared_->network().rawValue();
        else
            return prepared_->network.rawValue();
    }
    SendTarget sendTarget(const AppState& app) const final
    {
        return prepared_ ? target(app, *prepared_) : SendTarget();
    }
    Confirmation sendConfirmation() const final { return prepared_ ? confirmationRows(*prepared_) : Confirmation(); }

    std::optional<Prepared> prepared_;
};

} // namespace tarnwell
