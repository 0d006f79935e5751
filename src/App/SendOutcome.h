#pragma once

#include "Models/SendOutcomeUnknown.h"

#include <functional>
#include <optional>
#include <string>

namespace tarnwell {

// The network a send goes to, taken when "Sign & send" is pressed: what its sent view shows
// of a network comes from here, whatever is chosen by the time it went through.
struct SendTarget {
    bool testNetwork = true;
    // The explorer's page for the send's identifier; none where the chain has none.
    std::function<std::optional<std::string>(const std::string& identifier)> link;
};

// What became of a signed send, the EVM's as every chain's: it went through, it failed (the
// vault did not open, a node refused it), or it may still go through. The one value a send's
// worker hands its flow (signOffThread, App/SignOffThread.h).
struct SendOutcome {
    enum class Kind { Sent, Failed, Unknown };
    Kind kind = Kind::Failed;
    // Sent: the send's identifier; Unknown: its own identifier to look up, "" where none is
    // known; Failed: "".
    std::string identifier;
    // Failed and Unknown: the message the person reads; Sent: "".
    std::string message;
    // The explorer's page of the send (Sent, Unknown) and whether it went to a test network.
    std::optional<std::string> link;
    bool testNetwork = true;

    static SendOutcome sent(std::string identifier, const SendTarget& target)
    {
        return linked({Kind::Sent, std::move(identifier), {}, std::nullopt, target.testNetwork}, target);
    }
    // Its sentence says why it is unknown; its identifier is what the person looks up.
    static SendOutcome unknown(const SendOutcomeUnknown& unknown, const SendTarget& target)
    {
        return linked({Kind::Unknown, unknown.identifier(), unknown.what(), std::nullopt, target.testNetwork}, target);
    }
    static SendOutcome failed(std::string message, const SendTarget& target)
    {
        return {Kind::Failed, {}, std::move(message), std::nullopt, target.testNetwork};
    }

private:
    static SendOutcome linked(SendOutcome outcome, const SendTarget& target)
    {
        if (target.link) outcome.link = target.link(outcome.identifier);
        return outcome;
    }
};

} // namespace tarnwell
