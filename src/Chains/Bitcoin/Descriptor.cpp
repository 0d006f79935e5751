/*
 * Parses, prints and derives from single-key wpkh descriptors, and builds their private
 * counterpart from a seed. A Descriptor derives its branch key once at construction, so each
 * address index costs one public derivation plus the hash and script. Scripts are stored in a
 * mutex-guarded cache that copies share. SecretDescriptor::bip84 derives the master, account and
 * branch keys privately, then pairs the private branch key with a public Descriptor built from the
 * neutered account key.
 */
#include "Chains/Bitcoin/Descriptor.h"

#include "Chains/Bitcoin/Address.h"
#include "Chains/Bitcoin/BitcoinError.h"
#include "Chains/Bitcoin/DescriptorChecksum.h"
#include "Chains/Bitcoin/Script.h"
#include "Chains/Hd/HdError.h"
#include "Platform/Crypto.h"
#include "Utils/Hex.h"

#include <cstdio>
#include <mutex>

namespace tarnwell::btc {
namespace {

// Accepts at most ten digits, summed in 64 bits so that 9999999999 cannot wrap. A value with the
// hardened bit set is refused, so the result is always a plain index.
std::optional<std::uint32_t> parseIndex(std::string_view text)
{
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v >= hd::hardenedBit) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// A trailing ' or h marks a hardened step: "44h" gives 44 | hardenedBit, and "44" gives 44.
std::optional<std::uint32_t> parseStep(std::string_view step)
{
    bool hardened = !step.empty() && (step.back() == '\'' || step.back() == 'h');
    if (hardened) step.remove_suffix(1);
    auto index = parseIndex(step);
    if (!index) return std::nullopt;
    return hardened ? (*index | hd::hardenedBit) : *index;
}

[[noreturn]] void invalid(const char* why) { throw BitcoinError(std::string("Invalid descriptor: ") + why); }

} // namespace

std::string formatPath(const std::vector<std::uint32_t>& path)
{
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i) out += '/';
        // Example: {84 | hardenedBit, 1} prints as "84'/1".
        out += std::to_string(path[i] & ~hd::hardenedBit);
        if (path[i] & hd::hardenedBit) out += '\'';
    }
    return out;
}

struct Descriptor::ScriptCache {
    // Indices past this are derived each time: no caller goes near it, and it bounds the memory.
    static constexpr std::uint32_t limit = 1u << 17;
    std::mutex mutex;
    std::vector<Bytes> byIndex; // empty: not derived yet
};

Descriptor::Descriptor(Network network, hd::ExtendedPublicKey accountKey, std::uint32_t fingerprint,
                       std::vector<std::uint32_t> originPath, std::uint32_t branch)
    : network_(network),
      account_(std::move(accountKey)),
      fingerprint_(fingerprint),
      originPath_(std::move(originPath)),
      branch_(branch),
      branchKey_(hd::bip32::derivePublic(account_, branch)),
      scripts_(std::make_shared<ScriptCache>())
{
}

Descriptor Descriptor::parse(std::string_view text, Network network)
{
    auto bodyOpt = verifyDescriptorChecksum(text, false);
    if (!bodyOpt) invalid("bad checksum.");
    std::string_view body = *bodyOpt;
    // Only wpkh(...) is accepted. Cutting the five characters of "wpkh(" and the closing ")"
    // leaves the key expression.
    if (body.substr(0, 5) != "wpkh(" || body.back() != ')') invalid("only wpkh() is supported.");
    body = body.substr(5, body.size() - 6);

    std::uint32_t fingerprint = 0;
    std::vector<std::uint32_t> origin;
    // The origin "[fingerprint/step/...]" is optional. The fingerprint is eight hex digits read
    // big-endian, so "0a0b0c0d" gives 0x0a0b0c0d; it is followed by zero or more steps, each led
    // by '/'.
    if (!body.empty() && body[0] == '[') {
        auto close = body.find(']');
        if (close == std::string_view::npos) invalid("unterminated key origin.");
        std::string_view inner = body.substr(1, close - 1);
        body = body.substr(close + 1);
        std::string_view fp = inner.substr(0, inner.find('/'));
        auto fpBytes = fp.size() == 8 ? Hex::data(fp) : std::nullopt;
        // Both tests must pass: eight characters that Hex::data reads, and nothing but hex digits.
        if (!fpBytes || fp.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
            invalid("bad fingerprint.");
        fingerprint = (std::uint32_t((*fpBytes)[0]) << 24) | (std::uint32_t((*fpBytes)[1]) << 16)
                    | (std::uint32_t((*fpBytes)[2]) << 8) | (*fpBytes)[3];
        inner.remove_prefix(fp.size());
        while (!inner.empty()) {
            inner.remove_prefix(1); // '/'
            auto step = inner.substr(0, inner.find('/'));
            auto index = parseStep(step);
            if (!index) invalid("bad origin path.");
            origin.push_back(*index);
            inner.remove_prefix(step.size());
        }
    }
    auto slash = body.find('/');
    if (slash == std::string_view::npos) invalid("missing derivation steps.");
    std::string_view keyText = body.substr(0, slash);
    std::string_view rest = body.substr(slash + 1);
    auto slash2 = rest.find('/');
    if (slash2 == std::string_view::npos || rest.substr(slash2 + 1) != "*")
        invalid("expected /<branch>/* after the key.");
    auto branch = parseIndex(rest.substr(0, slash2));
    if (!branch) invalid("bad branch.");

    hd::KeyVersion version{};
    hd::ExtendedPublicKey key;
    try {
        key = hd::bip32::parsePublic(keyText, &version);
    } catch (const hd::HdError&) {
        invalid("bad extended public key.");
    }
    // The version read from the key's prefix must be the network's public version, so a
    // well-formed key of another network is still refused.
    if (version != params(network).publicVersion) invalid("the key belongs to another network.");
    return Descriptor(network, std::move(key), fingerprint, std::move(origin), *branch);
}

std::string Descriptor::toString() const
{
    std::string body = "wpkh(";
    // The origin block is printed only when there is a path or a non-zero fingerprint. The
    // checksum is computed over the body and appended after '#'.
    if (!originPath_.empty() || fingerprint_ != 0) {
        char fp[9];
        std::snprintf(fp, sizeof fp, "%08x", fingerprint_);
        body += '[';
        body += fp;
        if (!originPath_.empty()) body += "/" + formatPath(originPath_);
        body += ']';
    }
    body += hd::bip32::serialize(account_, params(network_).publicVersion);
    body += "/" + std::to_string(branch_) + "/*)";
    return body + "#" + *descriptorChecksum(body);
}

Bytes Descriptor::publicKey(std::uint32_t index) const { return hd::bip32::derivePublic(branchKey_, index).key; }

Bytes Descriptor::scriptPubKey(std::uint32_t index) const
{
    // Without a cache, or at an index at or past the limit, the script is derived each time and
    // not stored.
    if (!scripts_ || index >= ScriptCache::limit) return script::p2wpkh(crypto::hash160(publicKey(index)));
    {
        std::lock_guard lock(scripts_->mutex);
        if (index < scripts_->byIndex.size() && !scripts_->byIndex[index].empty()) return scripts_->byIndex[index];
    }
    // Derived outside the lock: other threads keep reading and deriving meanwhile.
    Bytes script = script::p2wpkh(crypto::hash160(publicKey(index)));
    std::lock_guard lock(scripts_->mutex);
    // Two threads may derive the same index meanwhile; both then store equal bytes. Growing the
    // vector fills the gap with empty entries, which mean not derived yet.
    if (scripts_->byIndex.size() <= index) scripts_->byIndex.resize(index + 1);
    scripts_->byIndex[index] = script;
    return script;
}

std::string Descriptor::address(std::uint32_t index) const
{
    // The dereference relies on fromScript turning the script built by scriptPubKey into an
    // address.
    return *Address::fromScript(scriptPubKey(index), network_);
}

SecretDescriptor::SecretDescriptor(hd::ExtendedPrivateKey branchKey, Descriptor publicDescriptor)
    : branch_(std::move(branchKey)), public_(std::move(publicDescriptor))
{
}

SecretDescriptor SecretDescriptor::bip84(ByteView seed, Keychain keychain, Network network)
{
    // The fingerprint is taken from the neutered master key. The origin is 84'/coin'/0', with the
    // coin type taken from the network's parameters.
    hd::ExtendedPrivateKey master = hd::bip32::masterKey(seed);
    std::uint32_t fingerprint = hd::bip32::fingerprint(hd::bip32::neuter(master));
    std::vector<std::uint32_t> origin{84 | hd::hardenedBit, params(network).coinType | hd::hardenedBit,
                                      0 | hd::hardenedBit};
    hd::ExtendedPrivateKey account = hd::bip32::derivePath(master, origin);
    // The keychain's value is the branch, 0 external and 1 internal. It is derived privately here
    // and publicly by the Descriptor built from the neutered account key.
    auto branch = static_cast<std::uint32_t>(keychain);
    hd::ExtendedPrivateKey branchKey = hd::bip32::derivePrivate(account, branch);
    Descriptor pub(network, hd::bip32::neuter(account), fingerprint, origin, branch);
    return SecretDescriptor(std::move(branchKey), std::move(pub));
}

SecureBytes SecretDescriptor::privateKey(std::uint32_t index) const
{
    return hd::bip32::derivePrivate(branch_, index).key;
}

} // namespace tarnwell::btc
