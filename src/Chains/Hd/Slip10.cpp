/*
 * Derives ed25519 keys by SLIP-10. The master node is HMAC-SHA512 keyed with "ed25519 seed" over
 * the seed, and each child is HMAC-SHA512 keyed with the parent's chain code. Every 64-byte HMAC
 * output is split into a 32-byte key and a 32-byte chain code. Path derivation rejects any
 * unhardened index before it hashes anything.
 */
#include "Chains/Hd/Slip10.h"

#include "Chains/Hd/Bip32.h"
#include "Chains/Hd/HdError.h"
#include "Platform/Crypto.h"

namespace tarnwell::hd::slip10 {

namespace {

// The first 32 bytes of the 64-byte HMAC become the private seed and the last 32 the chain code.
Ed25519Node split(const SecureBytes& i)
{
    Ed25519Node node;
    node.key.assign(i.begin(), i.begin() + 32);
    node.chainCode.assign(i.begin() + 32, i.end());
    return node;
}

} // namespace

Ed25519Node masterEd25519(ByteView seed)
{
    if (seed.size() < 16 || seed.size() > 64) throw HdError("A seed has 16 to 64 bytes.");
    // Every 256-bit string is a valid ed25519 seed, so no retry is ever needed.
    return split(crypto::hmacSha512(asBytes("ed25519 seed"), seed));
}

Ed25519Node deriveEd25519(const Ed25519Node& parent, std::uint32_t index)
{
    if (!(index & hardenedBit)) throw HdError("ed25519 derivation supports hardened indices only.");
    if (parent.key.size() != 32 || parent.chainCode.size() != 32) throw HdError("Invalid parent key.");
    SecureBytes data;
    // 37 bytes: a 0x00 byte, the 32-byte parent key and the 4-byte index.
    data.reserve(37);
    data.push_back(0);
    data.insert(data.end(), parent.key.begin(), parent.key.end());
    // Writes the index big-endian: 44' (0x8000002C) becomes 80 00 00 2C.
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(index >> shift));
    return split(crypto::hmacSha512(parent.chainCode, data));
}

Ed25519Node derivePathEd25519(ByteView seed, std::string_view path)
{
    const auto indices = bip32::parsePath(path);
    // Checking every index up front makes a bad path fail before the master node is computed.
    for (const std::uint32_t index : indices)
        if (!(index & hardenedBit)) throw HdError("ed25519 derivation supports hardened indices only.");
    Ed25519Node node = masterEd25519(seed);
    for (const std::uint32_t index : indices) node = deriveEd25519(node, index);
    return node;
}

} // namespace tarnwell::hd::slip10
