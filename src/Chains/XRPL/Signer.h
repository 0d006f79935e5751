#pragma once

#include "Chains/XRPL/KeyPair.h"
#include "Chains/XRPL/StObject.h"
#include "Platform/SecureBytes.h"

#include <string>

namespace tarnwell::xrpl {

// Hash prefixes: "STX\0" for single signing, "TXN\0" for a transaction's id.
inline constexpr std::uint32_t signingPrefix = 0x5354'5800;
inline constexpr std::uint32_t transactionIdPrefix = 0x5458'4E00;

struct SignedTransaction {
    Bytes blob;
    std::string blobHex; // upper case, no prefix: the form "submit" takes
    std::string hash;    // 64 upper-case hex digits
};

// First 32 bytes of SHA-512.
Bytes sha512Half(ByteView data);
// The bytes the signature covers: prefix and the signing fields.
Bytes signingData(const StObject& transaction);
// The transaction id of a signed blob.
std::string transactionHash(ByteView blob);

// Adds SigningPubKey and a canonical (low-S, strict DER) TxnSignature. Throws XRPLError
// (or the key layer's HdError) when signing fails.
SignedTransaction signTransaction(StObject transaction, const KeyPair& key);

} // namespace tarnwell::xrpl
