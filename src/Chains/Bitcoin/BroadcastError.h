#pragma once

#include "Chains/Bitcoin/BitcoinError.h"

namespace tarnwell::btc {

// A broadcast that did not go through, and how: refused by the server, refused because the
// server already has the transaction, no answer although the request went out (it may have
// been taken), or the server never reached (it was not). inputsSpent: refused because its
// coins are spent already, perhaps by this very transaction. ruledOut: refused for what the
// bytes are (a script fails a consensus check), as every node refuses them.
class BroadcastError : public BitcoinError {
public:
    enum class Reason { refused, alreadyKnown, noAnswer, unreachable, inputsSpent, ruledOut };
    BroadcastError(Reason reason, const std::string& message) : BitcoinError(message), reason_(reason) { }
    Reason reason() const noexcept { return reason_; }

private:
    Reason reason_;
};

} // namespace tarnwell::btc
