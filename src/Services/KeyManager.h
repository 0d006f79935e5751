#pragma once

#include "Platform/SecureBytes.h"
#include "Services/VaultCrypto.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwell {

// Owns the vault file and turns a recovery phrase into the wallet's EVM account. Holds
// nothing but the file's location: every unlock reads and decrypts the file again.
// Immutable, so it may be used from several threads at once.
class KeyManager {
public:
    struct UnlockedWallet {
        std::string address;    // EIP-55 form
        SecureBytes privateKey; // 32 bytes, secp256k1
        SecureString mnemonic;  // normalised phrase
    };

    static constexpr std::string_view derivationPath = "m/44'/60'/0'/0/0";

    // Without a location the vault lives in the data folder as "vault.json".
    // `sealIterations` exists for tests; the application always seals with the default.
    explicit KeyManager(std::optional<std::filesystem::path> vaultURL = std::nullopt,
                        std::uint32_t sealIterations = VaultCrypto::defaultIterations);

    const std::filesystem::path& vaultURL() const noexcept { return vaultURL_; }
    bool hasVault() const;

    // 12 lower-case words from 128 bits of secure randomness.
    SecureString generateMnemonic() const;

    // Lower-cased, split at Unicode white space, joined by single blanks.
    static SecureString normalize(std::string_view mnemonic);
    // A valid 12- or 24-word English phrase once normalised. Never throws.
    static bool validate(std::string_view mnemonic);
    // The account at m/44'/60'/0'/0/0. Throws WalletError.
    static UnlockedWallet derive(std::string_view mnemonic);

    // Derives, seals and writes the vault atomically (mode 0600), replacing any vault there. A
    // missing folder is made private (0700). File-system failures are FileErrors, in our words.
    UnlockedWallet saveWallet(std::string_view mnemonic, std::string_view password) const;
    // As saveWallet for a first wallet, which never takes the place of another: a vault that is
    // there, or appears while this seals, is left as it is and the refusal is a FileError with
    // errc::file_exists. With `cancel` requested before the file is written nothing is written
    // and none is returned.
    std::optional<UnlockedWallet> createWallet(std::string_view mnemonic, std::string_view password,
                                               std::stop_token cancel = {}) const;
    static constexpr std::string_view walletExistsMessage =
        "A wallet already exists on this computer. Unlock it instead.";
    // A password as its field gave it: `text` without the line breaks a paste may bring, and
    // `asTyped`, the field's text with them, only when it held one. Builds before such breaks
    // were left out sealed the text as typed, so it is tried when `text` is refused.
    struct Password {
        Password() = default;
        Password(SecureString text, SecureString asTyped = {}) : text(std::move(text)), asTyped(std::move(asTyped)) { }
        bool empty() const noexcept { return text.empty() && asTyped.empty(); }

        SecureString text;
        SecureString asTyped;
    };
    UnlockedWallet unlock(std::string_view password) const;
    // Every opening of the vault with a typed password: the unlock, signing, the phrase's export.
    UnlockedWallet unlock(const Password& password) const;
    SecureString exportMnemonic(std::string_view password) const;
    // Removes the vault file if there is one, and every copy that a save cut short left beside
    // it (each one a complete sealed vault); its folder stays. Failures are FileErrors.
    void deleteVault() const;
    // At start: removes what saves cut short by a crash left beside the vault. Never throws.
    void removeLeftoverFiles() const noexcept;

private:
    std::optional<UnlockedWallet> write(std::string_view mnemonic, std::string_view password, bool replace,
                                        const std::stop_token& cancel) const;

    std::filesystem::path vaultURL_;
    std::uint32_t sealIterations_;
};

} // namespace tarnwell
