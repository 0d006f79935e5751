#pragma once

#include "Chains/Bitcoin/Network.h"
#include "Platform/SecureBytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::btc {

enum class AddressKind { p2pkh, p2sh, p2wpkh, p2wsh, p2tr, futureWitness };

// A payment address read for one network, with the output script it stands for.
struct Address {
    AddressKind kind;
    Bytes scriptPubKey;
    std::string text; // as given

    // Exact text only: no trimming. An address of another network does not parse.
    static std::optional<Address> parse(std::string_view text, Network network);
    // The address of a standard output script, or nothing (bare scripts, OP_RETURN).
    static std::optional<std::string> fromScript(ByteView scriptPubKey, Network network);
};

} // namespace tarnwell::btc
