/*
 * Serialises and parses Bitcoin transactions in wire format: little-endian integers, CompactSize
 * lengths, and the segwit marker, flag and per-input witness stacks when any input has a witness.
 * txid and wtxid are double-SHA256 of the serialisation without and with witnesses, shown as
 * byte-reversed hex, and txidBytes undoes that reversal when outpoints are written. Weight and
 * vsize come from the two serialisation lengths. Parsing goes through a bounds-checked Reader that
 * throws BitcoinError on truncated input.
 */
#include "Chains/Bitcoin/Transaction.h"

#include "Chains/Bitcoin/BitcoinError.h"
#include "Platform/Crypto.h"
#include "Utils/Hex.h"

#include <algorithm>

namespace tarnwell::btc {

void putU32(Bytes& out, std::uint32_t v)
{
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putU64(Bytes& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putCompactSize(Bytes& out, std::uint64_t v)
{
    // Examples: 252 takes one byte; 253 becomes fd fd 00; 70000 becomes fe followed by its four
    // little-endian bytes.
    if (v < 0xfd) {
        out.push_back(static_cast<std::uint8_t>(v));
    } else if (v <= 0xffff) {
        out.push_back(0xfd);
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    } else if (v <= 0xffffffff) {
        out.push_back(0xfe);
        putU32(out, static_cast<std::uint32_t>(v));
    } else {
        out.push_back(0xff);
        putU64(out, v);
    }
}

void putVarBytes(Bytes& out, ByteView bytes)
{
    putCompactSize(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

Bytes txidBytes(const std::string& txid)
{
    // Only exactly 64 hex digits, in either case, are accepted.
    bool hex = txid.size() == 64 && std::all_of(txid.begin(), txid.end(), [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
               });
    auto bytes = hex ? Hex::data(txid) : std::nullopt;
    if (!bytes) throw BitcoinError("Malformed transaction id.");
    // Displayed ids are byte-reversed relative to the order that is hashed and serialised.
    std::reverse(bytes->begin(), bytes->end());
    return *bytes;
}

namespace {

std::string reversedHex(Bytes hash)
{
    std::reverse(hash.begin(), hash.end());
    return Hex::bare(hash);
}

// A cursor over a byte view. Every read first checks the remaining length and throws "Truncated
// transaction." instead of reading past the end.
class Reader {
public:
    explicit Reader(ByteView bytes) : bytes_(bytes) { }
    bool done() const { return pos_ == bytes_.size(); }
    std::uint8_t peek() const
    {
        need(1);
        return bytes_[pos_];
    }
    std::uint8_t u8()
    {
        need(1);
        return bytes_[pos_++];
    }
    std::uint32_t u32()
    {
        need(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes_[pos_++]) << (8 * i);
        return v;
    }
    std::uint64_t u64()
    {
        need(8);
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(bytes_[pos_++]) << (8 * i);
        return v;
    }
    std::uint64_t compactSize()
    {
        std::uint8_t first = u8();
        if (first < 0xfd) return first;
        if (first == 0xfd) {
            // A two-byte little-endian value follows the 0xfd prefix.
            std::uint64_t v = u8();
            return v | (static_cast<std::uint64_t>(u8()) << 8);
        }
        if (first == 0xfe) return u32();
        return u64();
    }
    Bytes take(std::uint64_t n)
    {
        need(n);
        Bytes out(bytes_.begin() + pos_, bytes_.begin() + pos_ + n);
        pos_ += n;
        return out;
    }
    Bytes varBytes() { return take(compactSize()); }

private:
    void need(std::uint64_t n) const
    {
        // This compares against the remaining count rather than computing pos_ + n, so a huge n
        // cannot overflow; pos_ never exceeds the size.
        if (n > bytes_.size() - pos_) throw BitcoinError("Truncated transaction.");
    }
    ByteView bytes_;
    std::size_t pos_ = 0;
};

} // namespace

bool Transaction::hasWitness() const
{
    // This decides whether serialize writes the segwit form.
    return std::any_of(inputs.begin(), inputs.end(), [](const TxIn& in) { return !in.witness.empty(); });
}

Bytes Transaction::serialize(bool withWitness) const
{
    // Without any witness the legacy form is written even when withWitness is true, so txid and
    // wtxid then agree.
    bool segwit = withWitness && hasWitness();
    Bytes out;
    putU32(out, static_cast<std::uint32_t>(version));
    if (segwit) {
        out.push_back(0x00);
        out.push_back(0x01);
    }
    putCompactSize(out, inputs.size());
    for (const TxIn& in : inputs) {
        Bytes id = txidBytes(in.prevout.txid);
        out.insert(out.end(), id.begin(), id.end());
        putU32(out, in.prevout.vout);
        putVarBytes(out, in.scriptSig);
        putU32(out, in.sequence);
    }
    putCompactSize(out, outputs.size());
    for (const TxOut& o : outputs) {
        putU64(out, o.value);
        putVarBytes(out, o.scriptPubKey);
    }
    if (segwit) {
        for (const TxIn& in : inputs) {
            putCompactSize(out, in.witness.size());
            for (const Bytes& item : in.witness) putVarBytes(out, item);
        }
    }
    putU32(out, lockTime);
    return out;
}

Transaction Transaction::parse(ByteView bytes)
{
    Reader r(bytes);
    Transaction tx;
    tx.version = static_cast<std::int32_t>(r.u32());
    bool segwit = false;
    // A zero byte where the input count would be is read as the segwit marker, and the next byte
    // must be the flag.
    if (r.peek() == 0x00) {
        r.u8();
        if (r.u8() != 0x01) throw BitcoinError("Unknown transaction serialisation flag.");
        segwit = true;
    }
    std::uint64_t inCount = r.compactSize();
    // Each input needs at least one byte, so a count above the total length cannot be genuine.
    // Rejecting it up front avoids looping on a huge declared count.
    if (inCount > bytes.size()) throw BitcoinError("Truncated transaction.");
    for (std::uint64_t i = 0; i < inCount; ++i) {
        TxIn in;
        Bytes id = r.take(32);
        in.prevout.txid = reversedHex(id);
        in.prevout.vout = r.u32();
        in.scriptSig = r.varBytes();
        in.sequence = r.u32();
        tx.inputs.push_back(std::move(in));
    }
    std::uint64_t outCount = r.compactSize();
    if (outCount > bytes.size()) throw BitcoinError("Truncated transaction.");
    for (std::uint64_t i = 0; i < outCount; ++i) {
        TxOut o;
        o.value = r.u64();
        o.scriptPubKey = r.varBytes();
        tx.outputs.push_back(std::move(o));
    }
    if (segwit) {
        for (TxIn& in : tx.inputs) {
            std::uint64_t items = r.compactSize();
            if (items > bytes.size()) throw BitcoinError("Truncated transaction.");
            // Witness stacks follow all outputs, one per input in input order.
            for (std::uint64_t k = 0; k < items; ++k) in.witness.push_back(r.varBytes());
        }
    }
    tx.lockTime = r.u32();
    // Trailing bytes are rejected, so the buffer must hold exactly one transaction.
    if (!r.done()) throw BitcoinError("Unexpected bytes after the transaction.");
    return tx;
}

std::string Transaction::txid() const { return reversedHex(crypto::doubleSha256(serialize(false))); }

std::string Transaction::wtxid() const { return reversedHex(crypto::doubleSha256(serialize(true))); }

std::size_t Transaction::weight() const
{
    std::size_t base = serialize(false).size();
    std::size_t total = serialize(true).size();
    // Base bytes count four times and witness bytes once. Example: base 110 and total 220 give
    // weight 550.
    return base * 3 + total;
}

// This rounds up: weight 550 gives (550 + 3) / 4 = 138.
std::size_t Transaction::vsize() const { return (weight() + 3) / 4; }

} // namespace tarnwell::btc
