/*
 * Holds the wallet's key material. It generates and normalizes BIP-39 phrases, derives the
 * account's private key and checksummed Ethereum address along derivationPath, and seals the
 * phrase with a password into a JSON vault file. write runs derive, encodes the payload, seals it
 * with VaultCrypto and then creates or replaces the file with owner-only permissions. unlock reads
 * the file back, opens it, decodes the payload and derives again from the stored phrase. The only
 * state is the vault path and the seal iteration count, so every call works from the file as it is
 * now.
 */
#include "Services/KeyManager.h"

#include "Chains/Ethereum/Eip55.h"
#include "Chains/Hd/Bip32.h"
#include "Chains/Hd/Bip39.h"
#include "Chains/Hd/HdError.h"
#include "Chains/Hd/Secp256k1.h"
#include "Models/WalletError.h"
#include "Platform/AtomicFile.h"
#include "Platform/Crypto.h"
#include "Platform/FileError.h"
#include "Platform/JsonWriter.h"
#include "Platform/Paths.h"
#include "Platform/Random.h"
#include "Services/VaultPayload.h"
#include "Utils/Text.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwell {

namespace {

// 16 bytes of entropy give a 12-word phrase (128 bits plus 4 checksum bits, 11 bits per word).
constexpr std::size_t entropyBytes = 16;
// A vault is well under a kilobyte; anything this large is not one.
constexpr std::size_t maximumVaultSize = 1 << 20;

using SecureUChars = std::vector<UChar, WipingAllocator<UChar>>;

// Unicode default lower-casing (root locale), every buffer wiped. Invalid UTF-8 becomes
// U+FFFD, which no word list entry contains.
SecureString lowerCase(std::string_view text)
{
    // Input over 16 MiB yields an empty string, which normalize passes on and isAcceptedPhrase
    // refuses.
    if (text.size() > (1u << 24)) return {};
    UErrorCode status = U_ZERO_ERROR;
    // A UTF-8 byte never yields more than one UTF-16 unit, so the input length plus a terminator
    // always suffices.
    SecureUChars utf16(text.size() + 1);
    int32_t utf16Length = 0;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16Length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};

    // Lower-casing can lengthen text, so three units per input unit are tried first; on overflow
    // ICU reports the needed length and the call is repeated with exactly that.
    SecureUChars lower(static_cast<std::size_t>(utf16Length) * 3 + 1);
    int32_t lowerLength =
        u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), utf16.data(), utf16Length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        lower.assign(static_cast<std::size_t>(lowerLength) + 1, 0);
        lowerLength =
            u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), utf16.data(), utf16Length, "", &status);
    }
    if (U_FAILURE(status)) return {};

    // A UTF-16 unit becomes at most three UTF-8 bytes; the extra room is slack.
    SecureString out(static_cast<std::size_t>(lowerLength) * 3 + 16, '\0');
    int32_t outLength = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, lower.data(), lowerLength, &status);
    if (U_FAILURE(status)) return {};
    // Trimmed to the bytes ICU wrote.
    out.resize(static_cast<std::size_t>(outLength));
    return out;
}

bool isAcceptedPhrase(std::string_view normalized)
{
    if (normalized.empty()) return false;
    // Counting spaces gives words only because normalize leaves single spaces between words: "a b
    // c" has 2 spaces, so 3 words.
    const std::size_t words = static_cast<std::size_t>(std::count(normalized.begin(), normalized.end(), ' ')) + 1;
    if (words != 12 && words != 24) return false; // 15, 18 and 21 words are refused too
    return hd::bip39::isValid(normalized);
}

// The whole file, or vaultCorrupted for anything that cannot be read as one.
std::string readVaultFile(const std::filesystem::path& path)
{
    // O_CLOEXEC keeps the descriptor out of any process started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw WalletError::vaultCorrupted();
    std::string contents;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is simply retried.
        if (got < 0 && errno == EINTR) continue;
        // The size check comes before the append, so memory stays bounded; a file of exactly
        // maximumVaultSize is still read.
        if (got < 0 || contents.size() + static_cast<std::size_t>(got) > maximumVaultSize) {
            ::close(fd);
            throw WalletError::vaultCorrupted();
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return contents;
}

// The refusal to take the place of a wallet that is there.
FileError walletExists(const std::filesystem::path& vault)
{
    // Carries errc::file_exists, so it can be told apart from other file errors.
    return FileError(std::string(KeyManager::walletExistsMessage), vault, std::make_error_code(std::errc::file_exists));
}

} // namespace

KeyManager::KeyManager(std::optional<std::filesystem::path> vaultURL, std::uint32_t sealIterations)
    : vaultURL_(vaultURL ? std::move(*vaultURL) : paths::dataFolder() / "vault.json"), sealIterations_(sealIterations)
{
}

bool KeyManager::hasVault() const
{
    std::error_code error;
    return std::filesystem::exists(vaultURL_, error);
}

SecureString KeyManager::generateMnemonic() const
{
    SecureString phrase;
    try {
        const SecureBytes entropy = secureRandomBytes(entropyBytes);
        phrase = hd::bip39::mnemonicFromEntropy(entropy);
    } catch (const std::exception&) {
        // Failures from the random source or the word encoding both become internalError, as does
        // an empty phrase below.
        throw WalletError::internalError("Mnemonic generation failed.");
    }
    if (phrase.empty()) throw WalletError::internalError("Mnemonic generation failed.");
    return phrase;
}

SecureString KeyManager::normalize(std::string_view mnemonic)
{
    // Lower-cases, then joins the whitespace-separated words with single spaces: "  Abandon\tABOUT
    // " becomes "abandon about".
    const SecureString lower = lowerCase(mnemonic);
    SecureString out;
    out.reserve(lower.size() + 16); // grown once, no partial copies while it lives
    for (const std::string_view word : text::splitWhitespace(lower.view())) {
        if (!out.empty()) out.push_back(' ');
        out.append(word);
    }
    return out;
}

bool KeyManager::validate(std::string_view mnemonic)
{
    try {
        // Never throws: any failure, including allocation, counts as an invalid phrase.
        return isAcceptedPhrase(normalize(mnemonic).view());
    } catch (...) {
        return false;
    }
}

KeyManager::UnlockedWallet KeyManager::derive(std::string_view mnemonic)
{
    // The phrase is normalized before the checks and returned that way, so the vault always stores
    // the normalized form.
    SecureString phrase = normalize(mnemonic);
    if (!isAcceptedPhrase(phrase.view())) throw WalletError::invalidMnemonic();

    SecureBytes privateKey;
    Bytes address20;
    try {
        const SecureBytes seed = hd::bip39::seed(phrase.view());
        const hd::ExtendedPrivateKey master = hd::bip32::masterKey(seed);
        hd::ExtendedPrivateKey account = hd::bip32::derivePath(master, derivationPath);
        privateKey = std::move(account.key);
        // Uncompressed public key: 65 bytes with a leading prefix byte, which subspan(1) drops
        // before hashing; the address is the last 20 bytes of the Keccak-256 hash.
        const Bytes publicKey = hd::secp256k1::publicKey(privateKey, false);
        const Bytes hash = crypto::keccak256(ByteView(publicKey).subspan(1));
        address20.assign(hash.end() - 20, hash.end());
    } catch (const hd::HdError&) {
        // HD and crypto failures during derivation are reported as an invalid phrase.
        throw WalletError::invalidMnemonic();
    } catch (const crypto::CryptoError&) {
        throw WalletError::invalidMnemonic();
    }
    if (privateKey.size() != 32) throw WalletError::invalidMnemonic();

    std::string address;
    try {
        address = eth::checksumAddress(ByteView(address20));
    } catch (const std::exception&) {
        throw WalletError::internalError("Address derivation failed.");
    }
    // A checksummed address is "0x" plus 40 hex digits, 42 characters.
    if (address.size() != 42) throw WalletError::internalError("Address derivation failed.");
    return {std::move(address), std::move(privateKey), std::move(phrase)};
}

KeyManager::UnlockedWallet KeyManager::saveWallet(std::string_view mnemonic, std::string_view password) const
{
    // A default stop_token can never be requested, so write cannot return nullopt here and the
    // dereference holds.
    return *write(mnemonic, password, true, {});
}

std::optional<KeyManager::UnlockedWallet> KeyManager::createWallet(std::string_view mnemonic, std::string_view password,
                                                                   std::stop_token cancel) const
{
    // Empty when `cancel` was requested; nothing is written then.
    return write(mnemonic, password, false, cancel);
}

std::optional<KeyManager::UnlockedWallet> KeyManager::write(std::string_view mnemonic, std::string_view password,
                                                            bool replace, const std::stop_token& cancel) const
{
    // Before the long key derivation: a wallet that is there is refused at once.
    if (!replace && hasVault()) throw walletExists(vaultURL_);
    UnlockedWallet wallet = derive(mnemonic);
    // The payload keeps the normalized phrase and the derivation path.
    const VaultPayload payload{wallet.mnemonic, SecureString(derivationPath)};
    const SecureString plaintext = payload.encode();
    const VaultCrypto::VaultFile sealed = VaultCrypto::seal(plaintext.bytes(), password, sealIterations_);
    // Checked after sealing and before any file work, so a cancelled create leaves the disk
    // untouched.
    if (cancel.stop_requested()) return std::nullopt;

    const std::string text = json::pretty(VaultCrypto::toJson(sealed));
    try {
        if (vaultURL_.has_parent_path()) paths::createPrivateFolders(vaultURL_.parent_path());
    } catch (const std::filesystem::filesystem_error& error) {
        throw FileError(
            FileError::describe("The wallet could not be saved: its folder could not be created", error.code()),
            vaultURL_, error.code());
    }
    try {
        // Created 0600, so the sealed phrase is never readable by others, not even for an instant.
        if (replace)
            writeFileAtomically(vaultURL_, text, 0600);
        else
            createFileAtomically(vaultURL_, text, 0600);
    } catch (const std::filesystem::filesystem_error& error) {
        // A vault that appeared after the early check is refused just like one that was there at
        // the start.
        if (error.code() == std::errc::file_exists) throw walletExists(vaultURL_);
        throw FileError(FileError::describe("The wallet could not be saved", error.code()), vaultURL_, error.code());
    }
    std::error_code error;
    // Owner read and write are applied explicitly; if that fails, the error is reported even
    // though the file is saved.
    std::filesystem::permissions(vaultURL_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, error);
    if (error)
        throw FileError(FileError::describe("The wallet was saved, but its file could not be made private", error),
                        vaultURL_, error);
    return wallet;
}

KeyManager::UnlockedWallet KeyManager::unlock(std::string_view password) const
{
    return unlock(Password(SecureString(password)));
}

KeyManager::UnlockedWallet KeyManager::unlock(const Password& password) const
{
    // A missing file is noVault, kept apart from a file that is there but unreadable.
    if (!hasVault()) throw WalletError::noVault();
    const auto file = VaultCrypto::fromJson(readVaultFile(vaultURL_));
    // A file that does not parse as a vault counts as corrupted, like a failed read.
    if (!file) throw WalletError::vaultCorrupted();
    // The phrase is opened with password.text first; only wrongPassword with a non-empty asTyped
    // leads to a second try with asTyped, and every other error is rethrown.
    const auto open = [&] {
        try {
            return VaultCrypto::open(*file, password.text.view());
        } catch (const WalletError& error) {
            if (error.kind() != WalletError::Kind::wrongPassword || password.asTyped.empty()) throw;
        }
        // Opened as it is; the vault is not sealed again.
        return VaultCrypto::open(*file, password.asTyped.view());
    };
    const SecureBytes plaintext = open();
    const auto payload = VaultPayload::decode({reinterpret_cast<const char*>(plaintext.data()), plaintext.size()});
    // A plaintext that is not a payload counts as corrupted too.
    if (!payload) throw WalletError::vaultCorrupted();
    // Whatever path the file names, the account is always the first one.
    return derive(payload->mnemonic.view());
}

SecureString KeyManager::exportMnemonic(std::string_view password) const
{
    // The phrase comes back normalized, as derive produced it.
    return std::move(unlock(password).mnemonic);
}

void KeyManager::deleteVault() const
{
    // The leftovers first: each is as much the wallet as the vault itself.
    std::error_code error;
    removeTemporaryFiles(vaultURL_, error);
    // A vault already gone is not an error; when clearing the leftovers failed, the vault is left
    // in place and the error is thrown below.
    if (!error && hasVault()) std::filesystem::remove(vaultURL_, error);
    if (error) throw FileError(FileError::describe("The wallet could not be deleted", error), vaultURL_, error);
}

void KeyManager::removeLeftoverFiles() const noexcept
{
    std::error_code ignored; // what cannot go now goes with the next start or the deletion
    removeTemporaryFiles(vaultURL_, ignored);
}

} // namespace tarnwell
