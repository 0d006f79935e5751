#pragma once

#include "Chains/Bitcoin/Network.h"
#include "Chains/Hd/Bip32.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::btc {

enum class Keychain { external = 0, internal = 1 };

// A BIP-84 output descriptor in public form: wpkh([fingerprint/84'/coin'/0']xpub/<branch>/*).
class Descriptor {
public:
    Descriptor(Network network, hd::ExtendedPublicKey accountKey, std::uint32_t fingerprint,
               std::vector<std::uint32_t> originPath, std::uint32_t branch);

    // Reads the public text form, "#checksum" optional but checked when present; the key
    // prefix must belong to `network`. Throws BitcoinError.
    static Descriptor parse(std::string_view text, Network network);

    // The text form with public keys only and its checksum.
    std::string toString() const;

    Network network() const { return network_; }
    std::uint32_t branch() const { return branch_; }
    std::uint32_t fingerprint() const { return fingerprint_; }
    const std::vector<std::uint32_t>& originPath() const { return originPath_; }
    const hd::ExtendedPublicKey& accountKey() const { return account_; }

    Bytes publicKey(std::uint32_t index) const;
    Bytes scriptPubKey(std::uint32_t index) const;
    std::string address(std::uint32_t index) const;

    bool operator==(const Descriptor& other) const { return toString() == other.toString(); }

private:
    Network network_;
    hd::ExtendedPublicKey account_;
    std::uint32_t fingerprint_;
    std::vector<std::uint32_t> originPath_;
    std::uint32_t branch_;
    hd::ExtendedPublicKey branchKey_;
    // Scripts derived so far, by index. Copies share it (they derive the same scripts) and it is
    // safe from several threads, so what a scan derives serves the wallet that applies the scan.
    struct ScriptCache;
    std::shared_ptr<ScriptCache> scripts_;
};

// The same descriptor with the account's private key: what signing needs. Lives only for
// the duration of one signature.
class SecretDescriptor {
public:
    // The BIP-84 template for account 0 of the seed's master key.
    static SecretDescriptor bip84(ByteView seed, Keychain keychain, Network network);

    // Public keys only; parsing this text gives the watch-only descriptor.
    std::string publicText() const { return public_.toString(); }
    const Descriptor& publicDescriptor() const { return public_; }
    // The private key of one address of this keychain.
    SecureBytes privateKey(std::uint32_t index) const;

private:
    SecretDescriptor(hd::ExtendedPrivateKey branchKey, Descriptor publicDescriptor);
    hd::ExtendedPrivateKey branch_;
    Descriptor public_;
};

// "84'/0'/0'" style text of a path.
std::string formatPath(const std::vector<std::uint32_t>& path);

} // namespace tarnwell::btc
