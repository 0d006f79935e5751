#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace tarnwell {

// A submission went out and nothing settled it: no verdict came back, or a server said it holds
// the send and the look-up by the send's own identifier did not find it. The send may still go
// through. Reporting it as a plain failure would invite the same payment again, so the message
// says what happened and names what the person can look up first.
class SendOutcomeUnknown : public std::runtime_error {
public:
    // What left it open.
    enum class Reason {
        noAnswer,     // no verdict came back, and the look-up got no answer either
        heldByServer, // a server said it holds the send or one in its place, the look-up did not find it
        notKnownYet,  // no verdict came back, and the look-up answered that it does not know it
    };

    // `what` names the send as the person can find it: "transaction 5f3a…", or on TON
    // "the wallet's message with sequence number 12"; `identifier` is the bare identifier in
    // it that an explorer looks up ("5f3a…"), empty where there is none.
    explicit SendOutcomeUnknown(std::string what, std::string identifier = {}, Reason why = Reason::noAnswer)
        : std::runtime_error(opening(why) + " Check " + what + " on the explorer before sending again."),
          subject_(std::move(what)),
          identifier_(std::move(identifier)),
          why_(why)
    {
    }

    const std::string& subject() const noexcept { return subject_; }
    const std::string& identifier() const noexcept { return identifier_; }
    Reason why() const noexcept { return why_; }

private:
    static std::string opening(Reason why)
    {
        switch (why) {
        case Reason::heldByServer:
            return "A server said it already holds this send or one in its place, but the look-up could not find "
                   "it yet, and it may still go through.";
        case Reason::notKnownYet:
            return "No answer came back for this send and the network does not know it yet, but it may still go "
                   "through.";
        case Reason::noAnswer: break;
        }
        return "No answer came back for this send, and it may still go through.";
    }

    std::string subject_;
    std::string identifier_;
    Reason why_;
};

} // namespace tarnwell
