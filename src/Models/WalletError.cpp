/*
 * Builds each WalletError's user-facing message once, at construction, from its kind and up to two
 * payload texts. The static factories only pick the kind and payload, and what() returns the
 * stored text.
 */
#include "Models/WalletError.h"

namespace tarnwell {
namespace {

std::string messageFor(WalletError::Kind kind, const std::string& first, const std::string& second)
{
    using K = WalletError::Kind;
    switch (kind) {
    case K::insufficientETHForGas:
        // first is the amount needed and second the amount held, in the order
        // insufficientETHForGas passes them.
        return "Not enough of the chain's native coin to pay gas (need ~" + first + ", have " + second
             + "). Gas is always paid in the native coin, never in stablecoins.";
    case K::rpc: return "Network error: " + first;
    case K::internalError: return first;
    case K::noVault: return "No wallet exists on this computer yet.";
    case K::vaultCorrupted: return "The vault file is damaged and cannot be read.";
    case K::wrongPassword: return "Incorrect password.";
    case K::invalidMnemonic: return "This recovery phrase is not valid. Check the words and their order.";
    // With no payload this gives the generic Ethereum text; a chain's own message passed as
    // payload is shown as it is.
    case K::invalidAddress: return first.empty() ? "This is not a valid Ethereum address." : first;
    case K::insufficientTokenBalance: return "Amount exceeds your token balance.";
    case K::signingFailed: return "The transaction could not be signed.";
    }
    // Reached only for a value outside the enumerators, which gets an empty message.
    return {};
}

} // namespace

WalletError::WalletError(Kind kind, std::string first, std::string second)
    : kind_(kind), first_(std::move(first)), second_(std::move(second)), message_(messageFor(kind_, first_, second_))
{
}

WalletError WalletError::insufficientETHForGas(std::string needCoins, std::string haveCoins)
{
    return WalletError(Kind::insufficientETHForGas, std::move(needCoins), std::move(haveCoins));
}
WalletError WalletError::rpc(std::string message) { return WalletError(Kind::rpc, std::move(message)); }
WalletError WalletError::internalError(std::string message)
{
    return WalletError(Kind::internalError, std::move(message));
}

} // namespace tarnwell
