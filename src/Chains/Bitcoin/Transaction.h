#pragma once

#include "Platform/SecureBytes.h"

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell::btc {

// txid in its usual (byte-reversed) hex form.
struct OutPoint {
    std::string txid;
    std::uint32_t vout = 0;
    auto operator<=>(const OutPoint&) const = default;
};

struct TxIn {
    OutPoint prevout;
    Bytes scriptSig;
    std::uint32_t sequence = 0xffffffff;
    std::vector<Bytes> witness;
    bool operator==(const TxIn&) const = default;
};

struct TxOut {
    std::uint64_t value = 0;
    Bytes scriptPubKey;
    bool operator==(const TxOut&) const = default;
};

struct Transaction {
    std::int32_t version = 2;
    std::vector<TxIn> inputs;
    std::vector<TxOut> outputs;
    std::uint32_t lockTime = 0;
    bool operator==(const Transaction&) const = default;

    bool hasWitness() const;
    // BIP-144 form when withWitness and any input carries a witness.
    Bytes serialize(bool withWitness = true) const;
    // Throws BitcoinError on truncated or trailing bytes.
    static Transaction parse(ByteView bytes);

    std::string txid() const;
    std::string wtxid() const;
    std::size_t weight() const;
    std::size_t vsize() const; // weight / 4, rounded up
};

// Little-endian helpers shared by serialisation and sighash.
void putU32(Bytes& out, std::uint32_t v);
void putU64(Bytes& out, std::uint64_t v);
void putCompactSize(Bytes& out, std::uint64_t v);
void putVarBytes(Bytes& out, ByteView bytes);
// The 32 bytes of a txid in serialisation order; throws BitcoinError on a malformed id.
Bytes txidBytes(const std::string& txid);

} // namespace tarnwell::btc
