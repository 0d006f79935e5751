#pragma once

#include "Platform/SecureBytes.h"
#include "Utils/BigUInt.h"

#include <stdexcept>

namespace tarnwell::eth {

class TransactionEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A type-2 (EIP-1559) transaction with an empty access list, as this wallet sends them.
struct Eip1559Transaction {
    BigUInt chainID;
    BigUInt nonce;
    BigUInt maxPriorityFeePerGas;
    BigUInt maxFeePerGas;
    BigUInt gasLimit;
    Bytes to; // 20 bytes
    BigUInt value;
    Bytes data;

    // 0x02 || rlp([chainId, nonce, tip, maxFee, gasLimit, to, value, data, accessList]).
    // Throws TransactionEncodingError when `to` is not 20 bytes or a number is wider than
    // 256 bits (the nonce: 64 bits).
    Bytes signingPayload() const;
    // Keccak-256 of the signing payload: what the key signs.
    Bytes signingHash() const;
};

struct SignedEip1559Transaction {
    Bytes encoding; // 0x02 || rlp([... nine fields, yParity, r, s])
    Bytes hash;     // Keccak-256 of the encoding: the transaction hash every node reports
    int yParity = 0;
    Bytes r; // 32 bytes
    Bytes s; // 32 bytes, low-S
};

// Deterministic (RFC 6979) recoverable signature. Throws hd::HdError for an invalid key
// and TransactionEncodingError when the transaction cannot be encoded.
SignedEip1559Transaction sign(const Eip1559Transaction& transaction, ByteView privateKey);

// The signed encoding from a transaction and its signature parts.
Bytes signedEncoding(const Eip1559Transaction& transaction, int yParity, ByteView r, ByteView s);

} // namespace tarnwell::eth
