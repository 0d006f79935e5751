/*
 * Implements hierarchical deterministic keys: a seed becomes a master private key, private keys
 * derive children by index, and public keys derive non-hardened children without the private half.
 * Each child step runs HMAC-SHA512 over the parent's chain code and adds the left half to the
 * parent key through the secp256k1 functions. It keeps the right half as the new chain code and
 * records depth, parent fingerprint and index. Extended keys serialise to a 78-byte body under
 * Base58Check and parse back from it, with private material held in wiping buffers. Errors are
 * reported by throwing HdError.
 */
#include "Chains/Hd/Bip32.h"

#include "Chains/Hd/Base58.h"
#include "Chains/Hd/HdError.h"
#include "Chains/Hd/Secp256k1.h"
#include "Platform/Crypto.h"

#include <algorithm>

namespace tarnwell::hd::bip32 {

namespace {

// 4 version bytes, 1 depth byte, 4 parent fingerprint bytes, 4 child number bytes, 32 chain code
// bytes and 33 key bytes.
constexpr std::size_t serializedLength = 78;

// Big-endian, as both the serialised body and the derivation input use.
void appendUint32(SecureBytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A big-endian read of four bytes with no bounds check. The callers pass a 78-byte body or a hash
// digest, so at + 4 stays within range.
std::uint32_t readUint32(ByteView bytes, std::size_t at)
{
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8)
         | std::uint32_t{bytes[at + 3]};
}

// Mainnet and testnet versions are both accepted, and the same holds for the public check below.
bool isPrivateVersion(std::uint32_t v)
{
    return v == static_cast<std::uint32_t>(KeyVersion::xprv) || v == static_cast<std::uint32_t>(KeyVersion::tprv);
}

bool isPublicVersion(std::uint32_t v)
{
    return v == static_cast<std::uint32_t>(KeyVersion::xpub) || v == static_cast<std::uint32_t>(KeyVersion::tpub);
}

// Depth is one byte, so a child of a depth-255 key cannot be recorded. This is the only limit on
// path length.
std::uint8_t childDepth(std::uint8_t depth)
{
    if (depth == 255) throw HdError("Derivation path too deep.");
    return static_cast<std::uint8_t>(depth + 1);
}

// The 78-byte body shared by both serialised forms.
SecureBytes body(std::uint32_t version, std::uint8_t depth, std::uint32_t parentFingerprint, std::uint32_t childNumber,
                 ByteView chainCode, ByteView key33)
{
    SecureBytes out;
    out.reserve(serializedLength);
    appendUint32(out, version);
    out.push_back(depth);
    appendUint32(out, parentFingerprint);
    appendUint32(out, childNumber);
    out.insert(out.end(), chainCode.begin(), chainCode.end());
    out.insert(out.end(), key33.begin(), key33.end());
    return out;
}

struct ParsedBody {
    SecureBytes bytes;
    std::uint32_t version;
};

// Decodes the text, checks the checksum and the 78-byte length, and rejects a depth-0 key whose
// parent fingerprint or child number is non-zero. The version is returned unchecked, and
// parsePrivate and parsePublic decide which kinds they accept.
ParsedBody parseBody(std::string_view text)
{
    auto bytes = base58::decodeCheckSecret(text);
    if (!bytes) throw HdError("Invalid extended key checksum or encoding.");
    if (bytes->size() != serializedLength) throw HdError("Invalid extended key length.");
    const std::uint32_t version = readUint32(*bytes, 0);
    const std::uint8_t depth = (*bytes)[4];
    if (depth == 0 && (readUint32(*bytes, 5) != 0 || readUint32(*bytes, 9) != 0))
        throw HdError("Invalid master extended key.");
    return {std::move(*bytes), version};
}

// Copies depth, fingerprint, child number and the chain code at bytes 13 to 44. The key field is
// left to the caller because its layout differs between private and public keys.
template <class Key>
void fillHeader(Key& key, const SecureBytes& bytes)
{
    key.depth = bytes[4];
    key.parentFingerprint = readUint32(bytes, 5);
    key.childNumber = readUint32(bytes, 9);
    key.chainCode.assign(bytes.begin() + 13, bytes.begin() + 45);
}

} // namespace

std::vector<std::uint32_t> parsePath(std::string_view path)
{
    // The grammar is m followed by zero or more /digits segments, each optionally ended by ', h or
    // H. "m" alone gives an empty path, and "m/44'/0" gives {0x8000002C, 0}.
    if (path.empty() || path[0] != 'm') throw HdError("A derivation path starts with m.");
    std::vector<std::uint32_t> out;
    std::size_t pos = 1;
    while (pos < path.size()) {
        if (path[pos] != '/') throw HdError("Invalid derivation path.");
        ++pos;
        std::uint64_t value = 0;
        std::size_t digits = 0;
        while (pos < path.size() && path[pos] >= '0' && path[pos] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(path[pos] - '0');
            // Checked after every digit, so the 64-bit accumulator cannot overflow and the
            // unhardened index stays below 2^31. "m/2147483648" is rejected, while leading zeros
            // such as "m/007" are accepted.
            if (value >= hardenedBit) throw HdError("Invalid derivation path index.");
            ++pos;
            ++digits;
        }
        // Catches an empty segment, as in "m/" or "m//1", and a hardened marker with no digits
        // before it.
        if (digits == 0) throw HdError("Invalid derivation path.");
        std::uint32_t index = static_cast<std::uint32_t>(value);
        if (pos < path.size() && (path[pos] == '\'' || path[pos] == 'h' || path[pos] == 'H')) {
            index |= hardenedBit;
            ++pos;
        }
        out.push_back(index);
    }
    return out;
}

ExtendedPrivateKey masterKey(ByteView seed)
{
    if (seed.size() < 16 || seed.size() > 64) throw HdError("A seed has 16 to 64 bytes.");
    // The HMAC key is the fixed text "Bitcoin seed". The left 32 bytes become the key and the
    // right 32 the chain code, while depth, fingerprint and child number keep their zero defaults.
    const SecureBytes i = crypto::hmacSha512(asBytes("Bitcoin seed"), seed);
    ExtendedPrivateKey key;
    key.key.assign(i.begin(), i.begin() + 32);
    key.chainCode.assign(i.begin() + 32, i.end());
    if (!secp256k1::isValidPrivateKey(key.key)) throw HdError("Seed gives an invalid master key.");
    return key;
}

ExtendedPrivateKey derivePrivate(const ExtendedPrivateKey& parent, std::uint32_t index)
{
    if (!secp256k1::isValidPrivateKey(parent.key) || parent.chainCode.size() != 32)
        throw HdError("Invalid parent key.");
    // The compressed parent public key is computed even for hardened children because the
    // fingerprint needs it too.
    const Bytes parentPublic = secp256k1::publicKey(parent.key, true);
    SecureBytes data;
    data.reserve(37);
    // A hardened child uses 0x00 plus the 32-byte private key, and a normal child uses the 33-byte
    // compressed public key. Either way that is 33 bytes plus the 4-byte index, hence the 37
    // reserved.
    if (index & hardenedBit) {
        data.push_back(0);
        data.insert(data.end(), parent.key.begin(), parent.key.end());
    } else {
        data.insert(data.end(), parentPublic.begin(), parentPublic.end());
    }
    appendUint32(data, index);
    const SecureBytes i = crypto::hmacSha512(parent.chainCode, data);
    // The left 32 bytes of the HMAC are added to the parent key, and the right 32 become the
    // child's chain code.
    auto child = secp256k1::privateKeyTweakAdd(parent.key, ByteView(i.data(), 32));
    // Probability below 2^-127; the standard says to move on to the next index.
    if (!child) throw HdError("Derivation gives an invalid key at this index.");

    ExtendedPrivateKey out;
    out.key = std::move(*child);
    out.chainCode.assign(i.begin() + 32, i.end());
    out.depth = childDepth(parent.depth);
    // fingerprint() reads only the key field, so the other fields of this temporary are left
    // empty.
    out.parentFingerprint = fingerprint(ExtendedPublicKey{parentPublic, {}, 0, 0, 0});
    out.childNumber = index;
    return out;
}

ExtendedPrivateKey derivePath(const ExtendedPrivateKey& root, const std::vector<std::uint32_t>& path)
{
    // Starts from a copy, so an empty path returns the root unchanged. An error at any step
    // propagates, and no partial result is returned.
    ExtendedPrivateKey key = root;
    for (const std::uint32_t index : path) key = derivePrivate(key, index);
    return key;
}

ExtendedPrivateKey derivePath(const ExtendedPrivateKey& root, std::string_view path)
{
    return derivePath(root, parsePath(path));
}

// Keeps depth, fingerprint and child number, so the public form serialises with the same metadata
// as the private one.
ExtendedPublicKey neuter(const ExtendedPrivateKey& key)
{
    ExtendedPublicKey out;
    out.key = secp256k1::publicKey(key.key, true);
    out.chainCode.assign(key.chainCode.begin(), key.chainCode.end());
    out.depth = key.depth;
    out.parentFingerprint = key.parentFingerprint;
    out.childNumber = key.childNumber;
    return out;
}

ExtendedPublicKey derivePublic(const ExtendedPublicKey& parent, std::uint32_t index)
{
    if (index & hardenedBit) throw HdError("A hardened child needs the private key.");
    if (parent.key.size() != 33 || parent.chainCode.size() != 32) throw HdError("Invalid parent key.");
    // Public derivation data is not secret, so a plain buffer holds the 33-byte key followed by
    // the big-endian index.
    Bytes data(parent.key);
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(index >> shift));
    const SecureBytes i = crypto::hmacSha512(parent.chainCode, data);
    auto child = secp256k1::publicKeyTweakAdd(parent.key, ByteView(i.data(), 32));
    if (!child) throw HdError("Derivation gives an invalid key at this index.");

    ExtendedPublicKey out;
    out.key = std::move(*child);
    out.chainCode.assign(i.begin() + 32, i.end());
    out.depth = childDepth(parent.depth);
    out.parentFingerprint = fingerprint(parent);
    out.childNumber = index;
    return out;
}

std::uint32_t fingerprint(const ExtendedPublicKey& key)
{
    // HASH160 of the 33-byte compressed key, of which the first four digest bytes are read
    // big-endian.
    const Bytes id = crypto::hash160(key.key);
    return readUint32(id, 0);
}

SecureString serialize(const ExtendedPrivateKey& key, KeyVersion version)
{
    if (!isPrivateVersion(static_cast<std::uint32_t>(version))) throw HdError("Not a private key version.");
    if (key.key.size() != 32 || key.chainCode.size() != 32) throw HdError("Invalid extended key.");
    // The 33-byte key field of a private key is a zero byte followed by the 32-byte secret, and
    // parsePrivate checks that zero.
    SecureBytes key33(1, 0);
    key33.insert(key33.end(), key.key.begin(), key.key.end());
    const SecureBytes bytes = body(static_cast<std::uint32_t>(version), key.depth, key.parentFingerprint,
                                   key.childNumber, key.chainCode, key33);
    return base58::encodeCheckSecret(bytes);
}

std::string serialize(const ExtendedPublicKey& key, KeyVersion version)
{
    if (!isPublicVersion(static_cast<std::uint32_t>(version))) throw HdError("Not a public key version.");
    if (key.key.size() != 33 || key.chainCode.size() != 32) throw HdError("Invalid extended key.");
    const SecureBytes bytes = body(static_cast<std::uint32_t>(version), key.depth, key.parentFingerprint,
                                   key.childNumber, key.chainCode, key.key);
    // A plain string, because a public key holds nothing secret.
    return base58::encodeCheck(bytes);
}

ExtendedPrivateKey parsePrivate(std::string_view text, KeyVersion* version)
{
    const ParsedBody parsed = parseBody(text);
    if (!isPrivateVersion(parsed.version)) throw HdError("Not an extended private key.");
    // Byte 45 must be the zero marker written by serialize, and the secret is bytes 46 to 77.
    if (parsed.bytes[45] != 0) throw HdError("Invalid extended private key.");
    ExtendedPrivateKey key;
    fillHeader(key, parsed.bytes);
    key.key.assign(parsed.bytes.begin() + 46, parsed.bytes.end());
    if (!secp256k1::isValidPrivateKey(key.key)) throw HdError("Invalid extended private key.");
    // The out-parameter is written only after every check has passed.
    if (version) *version = static_cast<KeyVersion>(parsed.version);
    return key;
}

ExtendedPublicKey parsePublic(std::string_view text, KeyVersion* version)
{
    const ParsedBody parsed = parseBody(text);
    if (!isPublicVersion(parsed.version)) throw HdError("Not an extended public key.");
    // Only compressed points are accepted, marked by 0x02 or 0x03 at byte 45.
    const std::uint8_t prefix = parsed.bytes[45];
    if (prefix != 2 && prefix != 3) throw HdError("Invalid extended public key.");
    ExtendedPublicKey key;
    fillHeader(key, parsed.bytes);
    key.key.assign(parsed.bytes.begin() + 45, parsed.bytes.end());
    // Called only for its check, and the returned bytes are discarded.
    secp256k1::serializePublicKey(key.key, true); // throws when not on the curve
    if (version) *version = static_cast<KeyVersion>(parsed.version);
    return key;
}

} // namespace tarnwell::hd::bip32
