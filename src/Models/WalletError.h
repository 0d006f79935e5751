#pragma once

#include <exception>
#include <string>

namespace tarnwell {

// The wallet's own refusals and network failures. what() is the message shown to the user.
class WalletError : public std::exception {
public:
    enum class Kind {
        insufficientETHForGas,
        rpc,
        internalError,
        noVault,
        vaultCorrupted,
        wrongPassword,
        invalidMnemonic,
        invalidAddress,
        insufficientTokenBalance,
        signingFailed,
    };

    // needCoins and haveCoins are whole-coin decimal texts ("0.0021").
    static WalletError insufficientETHForGas(std::string needCoins, std::string haveCoins);
    static WalletError rpc(std::string message);
    static WalletError internalError(std::string message);
    static WalletError noVault() { return WalletError(Kind::noVault); }
    static WalletError vaultCorrupted() { return WalletError(Kind::vaultCorrupted); }
    static WalletError wrongPassword() { return WalletError(Kind::wrongPassword); }
    static WalletError invalidMnemonic() { return WalletError(Kind::invalidMnemonic); }
    static WalletError invalidAddress() { return WalletError(Kind::invalidAddress); }
    // For a chain other than Ethereum: its own message.
    static WalletError invalidAddress(std::string message)
    {
        return WalletError(Kind::invalidAddress, std::move(message));
    }
    static WalletError insufficientTokenBalance() { return WalletError(Kind::insufficientTokenBalance); }
    static WalletError signingFailed() { return WalletError(Kind::signingFailed); }

    Kind kind() const noexcept { return kind_; }
    // The payload text of rpc, internalError and a chain's invalidAddress, needCoins for insufficientETHForGas.
    const std::string& text() const noexcept { return first_; }
    const std::string& haveCoins() const noexcept { return second_; }

    const std::string& errorDescription() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const WalletError& other) const noexcept
    {
        return kind_ == other.kind_ && first_ == other.first_ && second_ == other.second_;
    }

private:
    explicit WalletError(Kind kind, std::string first = {}, std::string second = {});

    Kind kind_;
    std::string first_;
    std::string second_;
    std::string message_;
};

} // namespace tarnwell
