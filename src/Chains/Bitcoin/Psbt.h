#pragma once

#include "Chains/Bitcoin/Descriptor.h"
#include "Chains/Bitcoin/Transaction.h"

#include <optional>
#include <vector>

namespace tarnwell::btc {

// An unsigned transaction with what signing needs for each input: the output it spends and
// where in our keychains its key sits. Our in-memory stand-in for a BIP-174 PSBT; it is
// never serialised.
struct Psbt {
    struct Input {
        TxOut witnessUtxo;
        Keychain keychain;
        std::uint32_t index;
        bool operator==(const Input&) const = default;
    };
    Transaction unsignedTx;
    std::vector<Input> inputs;
    std::optional<std::size_t> changeOutput;
    Network network = Network::signet;
    std::size_t estimatedVsize = 0; // with signatures of the largest size

    // Inputs less outputs; throws BitcoinError when the outputs exceed the inputs.
    std::uint64_t fee() const;
    bool operator==(const Psbt&) const = default;
};

} // namespace tarnwell::btc
