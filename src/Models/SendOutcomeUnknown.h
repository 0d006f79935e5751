#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace tarnwell {

// A submission went out and its answer was lost, and a look-up by the send's own identifier
// did not find it either: the send may still go through. Reporting it as a plain failure would
// invite the same payment again, so the message names what the person can look up first.
class SendOutcomeUnknown : public std::runtime_error {
public:
    // `what` names the send as the person can find it: "transaction 5f3a…", or on TON
    // "the wallet's message with sequence number 12"; `identifier` is the bare identifier in
    // it that an explorer looks up ("5f3a…"), empty where there is none.
    explicit SendOutcomeUnknown(std::string what, std::string identifier = {})
        : std::runtime_error("No answer came back for this send, and it may still go through. Check " + what
                             + " on the explorer before sending again."),
          subject_(std::move(what)),
          identifier_(std::move(identifier))
    {
    }

    const std::string& subject() const noexcept { return subject_; }
    const std::string& identifier() const noexcept { return identifier_; }

private:
    std::string subject_;
    std::string identifier_;
};

} // namespace tarnwell
