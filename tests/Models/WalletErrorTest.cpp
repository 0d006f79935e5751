/*
 * Pins the exact user-facing text of every `WalletError` factory, for both `what()` and
 * `errorDescription()`. It also checks that equality compares the kind of error together with its
 * text arguments. Empty arguments are included to show they are inserted as given.
 */
#include "Models/WalletError.h"

#include <gtest/gtest.h>

using tarnwell::WalletError;

TEST(WalletError, MessagesAreExact)
{
    // `rpc` puts "Network error: " in front of its argument, while `internalError` returns its
    // argument unchanged, so an empty argument gives an empty message.
    const std::pair<WalletError, std::string> cases[] = {
        {WalletError::noVault(), "No wallet exists on this computer yet."},
        {WalletError::vaultCorrupted(), "The vault file is damaged and cannot be read."},
        {WalletError::wrongPassword(), "Incorrect password."},
        {WalletError::invalidMnemonic(), "This recovery phrase is not valid. Check the words and their order."},
        {WalletError::invalidAddress(), "This is not a valid Ethereum address."},
        {WalletError::insufficientTokenBalance(), "Amount exceeds your token balance."},
        {WalletError::signingFailed(), "The transaction could not be signed."},
        {WalletError::rpc("timeout"), "Network error: timeout"},
        {WalletError::rpc(""), "Network error: "},
        {WalletError::internalError("Key derivation failed."), "Key derivation failed."},
        {WalletError::internalError(""), ""},
        {WalletError::insufficientETHForGas("0.0021", "0.001"),
         "Not enough of the chain's native coin to pay gas (need ~0.0021, have 0.001). Gas is always paid in the "
         "native coin, never in stablecoins."},
        {WalletError::insufficientETHForGas("", ""),
         "Not enough of the chain's native coin to pay gas (need ~, have ). Gas is always paid in the native coin, "
         "never in stablecoins."},
    };
    // Both accessors must return identical text for every case.
    for (const auto& [error, message] : cases) {
        EXPECT_EQ(error.what(), message);
        EXPECT_EQ(error.errorDescription(), message);
    }
}

TEST(WalletError, EqualityComparesCaseAndPayloads)
{
    EXPECT_EQ(WalletError::rpc("a"), WalletError::rpc("a"));
    // The same text from different factories must still compare unequal, so equality cannot rest
    // on the message alone.
    EXPECT_NE(WalletError::rpc("a"), WalletError::internalError("a"));
    EXPECT_NE(WalletError::rpc("a"), WalletError::rpc("b"));
    EXPECT_EQ(WalletError::noVault(), WalletError::noVault());
    // Changing only the second argument breaks equality, so every payload is compared, not just
    // the first.
    EXPECT_NE(WalletError::insufficientETHForGas("1", "2"), WalletError::insufficientETHForGas("1", "3"));
    EXPECT_EQ(WalletError::insufficientETHForGas("1", "2"), WalletError::insufficientETHForGas("1", "2"));
}
