/*
 * Reads and writes payment addresses for one network's parameters. parse sends text that starts
 * with the network's human-readable part and '1' to the segwit decoder, and anything else to
 * Base58Check; it returns the address kind with its output script. fromScript goes the other way:
 * it matches the two hash-script byte patterns and the witness-program pattern, and encodes each
 * back to text.
 */
#include "Chains/Bitcoin/Address.h"

#include "Chains/Bitcoin/Bech32.h"
#include "Chains/Bitcoin/Script.h"
#include "Chains/Hd/Base58.h"

#include <cctype>

namespace tarnwell::btc {
namespace {

// The prefix match ignores case, so upper-case segwit text takes this path too; hrp itself is
// compared as given, in lower case. Text that matches here never falls back to Base58.
bool looksBech32(std::string_view text, std::string_view hrp)
{
    if (text.size() <= hrp.size() || text[hrp.size()] != '1') return false;
    for (std::size_t i = 0; i < hrp.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != hrp[i]) return false;
    return true;
}

} // namespace

std::optional<Address> Address::parse(std::string_view text, Network network)
{
    const NetworkParams& p = params(network);
    if (looksBech32(text, p.hrp)) {
        auto wp = bech32::decodeSegwit(p.hrp, text);
        if (!wp) return std::nullopt;
        AddressKind kind = AddressKind::futureWitness;
        // decodeSegwit lets version 0 through only with 20 or 32 bytes, so the non-20 case of
        // version 0 is always the 32-byte script-hash kind; version 1 with another length is
        // futureWitness.
        if (wp->version == 0)
            kind = wp->program.size() == 20 ? AddressKind::p2wpkh : AddressKind::p2wsh;
        else if (wp->version == 1 && wp->program.size() == 32)
            kind = AddressKind::p2tr;
        return Address{kind, script::witness(wp->version, wp->program), std::string(text)};
    }
    // Base58Check forms are at most 35 characters; anything else is not an address.
    if (text.size() < 26 || text.size() > 35) return std::nullopt;
    auto payload = hd::base58::decodeCheck(text);
    // The payload is one version byte and then a 20-byte hash. The version byte picks the kind,
    // and a version byte of another network gives nothing.
    if (!payload || payload->size() != 21) return std::nullopt;
    ByteView hash(payload->data() + 1, 20);
    if ((*payload)[0] == p.pubkeyHashVersion)
        return Address{AddressKind::p2pkh, script::p2pkh(hash), std::string(text)};
    if ((*payload)[0] == p.scriptHashVersion) return Address{AddressKind::p2sh, script::p2sh(hash), std::string(text)};
    return std::nullopt;
}

std::optional<std::string> Address::fromScript(ByteView s, Network network)
{
    const NetworkParams& p = params(network);
    if (s.size() == 25 && s[0] == 0x76 && s[1] == 0xa9 && s[2] == 0x14 && s[23] == 0x88 && s[24] == 0xac) {
        Bytes payload{p.pubkeyHashVersion};
        payload.insert(payload.end(), s.begin() + 3, s.begin() + 23);
        return hd::base58::encodeCheck(payload);
    }
    if (s.size() == 23 && s[0] == 0xa9 && s[1] == 0x14 && s[22] == 0x87) {
        Bytes payload{p.scriptHashVersion};
        payload.insert(payload.end(), s.begin() + 2, s.begin() + 22);
        return hd::base58::encodeCheck(payload);
    }
    // The first byte is 0, or 0x51 to 0x60, which is version 1 to 16 after subtracting 0x50. The
    // push length s[1] must cover the rest, so programs are 2 to 40 bytes. encodeSegwit may still
    // refuse, for example a version-0 program of 25 bytes.
    if (s.size() >= 4 && s.size() <= 42 && (s[0] == 0x00 || (s[0] >= 0x51 && s[0] <= 0x60)) && s[1] + 2u == s.size()) {
        int version = s[0] == 0 ? 0 : s[0] - 0x50;
        return bech32::encodeSegwit(p.hrp, version, s.subspan(2));
    }
    return std::nullopt;
}

} // namespace tarnwell::btc
