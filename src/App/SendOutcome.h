#pragma once

#include "Models/SendOutcomeUnknown.h"
#include "Services/KeyManager.h"

#include <functional>
#include <optional>
#include <string>

namespace tarnwell {

// How signed work ended on its worker: the send's identifier, or a send that may still go through.
struct SignedEnd {
    std::optional<std::string> identifier;
    std::optional<SendOutcomeUnknown> unknown;
};

// Opens the vault with the password, empties the password once the vault is open, and runs
// `work` (the signature and the submission) with the opened wallet; on a worker thread, so
// the wallet's secrets live only inside this call. A send that may still go through ends as
// such; any other failure is thrown.
template <class Work>
SignedEnd signOpened(const KeyManager& keys, KeyManager::Password& password, Work&& work)
{
    const KeyManager::UnlockedWallet wallet = keys.unlock(password);
    password = KeyManager::Password();
    try {
        return {work(wallet), std::nullopt};
    } catch (const SendOutcomeUnknown& unknown) {
        return {std::nullopt, unknown}; // its identifier is what the person looks up
    }
}

// The network a send goes to, taken when "Sign & send" is pressed: what its sent view shows
// of a network comes from here, whatever is chosen by the time it went through.
struct SendTarget {
    bool testNetwork = true;
    // The explorer's page for the send's identifier; none where the chain has none.
    std::function<std::optional<std::string>(const std::string& identifier)> link;
};

// What became of a signed send, the EVM's as every chain's: it went through, it failed (the
// vault did not open, a node refused it), or it may still go through.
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

    // The outcome of signed work that ended with `end`, or with none and the failure's `error`,
    // sent to `target`.
    static SendOutcome of(const std::optional<SignedEnd>& end, const std::string& error, const SendTarget& target)
    {
        SendOutcome outcome;
        outcome.testNetwork = target.testNetwork;
        if (end && end->identifier) {
            outcome.kind = Kind::Sent;
            outcome.identifier = *end->identifier;
            outcome.link = target.link ? target.link(outcome.identifier) : std::nullopt;
        } else if (end && end->unknown) {
            outcome.kind = Kind::Unknown;
            outcome.message = end->unknown->what();
            outcome.identifier = end->unknown->identifier();
            outcome.link = target.link ? target.link(outcome.identifier) : std::nullopt;
        } else {
            outcome.message = error;
        }
        return outcome;
    }
};

} // namespace tarnwell
