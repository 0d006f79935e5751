/*
 * Computes the BIP-143 digest for one segwit v0 input. It first hashes three aggregates over the
 * whole transaction: every input's outpoint, every sequence and every output. It then builds a
 * preimage from the version, those hashes, this input's outpoint, scriptCode, amount and sequence,
 * the lock time and the hash type, and double-SHA256s it. Input witnesses never enter the digest.
 */
#include "Chains/Bitcoin/Sighash.h"

#include "Chains/Bitcoin/BitcoinError.h"
#include "Platform/Crypto.h"

namespace tarnwell::btc {

Bytes segwitV0Sighash(const Transaction& tx, std::size_t inputIndex, ByteView scriptCode, std::uint64_t amount,
                      std::uint32_t hashType)
{
    if (inputIndex >= tx.inputs.size()) throw BitcoinError("Input index out of range.");
    // Only SIGHASH_ALL is ever signed here; the other modes are not needed by this wallet.
    if (hashType != sighashAll) throw BitcoinError("Unsupported signature hash type.");
    Bytes prevouts, sequences, outputs;
    for (const TxIn& in : tx.inputs) {
        // txidBytes turns the displayed hex id into internal byte order and throws BitcoinError on
        // a malformed id.
        Bytes id = txidBytes(in.prevout.txid);
        prevouts.insert(prevouts.end(), id.begin(), id.end());
        putU32(prevouts, in.prevout.vout);
        putU32(sequences, in.sequence);
    }
    for (const TxOut& o : tx.outputs) {
        putU64(outputs, o.value);
        putVarBytes(outputs, o.scriptPubKey);
    }
    const TxIn& in = tx.inputs[inputIndex];
    Bytes pre;
    putU32(pre, static_cast<std::uint32_t>(tx.version));
    Bytes h = crypto::doubleSha256(prevouts);
    pre.insert(pre.end(), h.begin(), h.end());
    h = crypto::doubleSha256(sequences);
    pre.insert(pre.end(), h.begin(), h.end());
    Bytes id = txidBytes(in.prevout.txid);
    pre.insert(pre.end(), id.begin(), id.end());
    putU32(pre, in.prevout.vout);
    // Length-prefixed. For P2WPKH the signer passes the P2PKH script of the same hash.
    putVarBytes(pre, scriptCode);
    // The spent output's value comes from the caller, since the transaction itself does not carry
    // it; committing to it binds the signature to that amount.
    putU64(pre, amount);
    putU32(pre, in.sequence);
    h = crypto::doubleSha256(outputs);
    pre.insert(pre.end(), h.begin(), h.end());
    putU32(pre, tx.lockTime);
    putU32(pre, hashType);
    return crypto::doubleSha256(pre);
}

} // namespace tarnwell::btc
