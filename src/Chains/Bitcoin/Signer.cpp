/*
 * Signs a copy of the unsigned transaction one input at a time. Any check that fails returns
 * nothing, so no partly signed transaction escapes. Witnesses set on earlier inputs leave later
 * sighashes unchanged, because segwitV0Sighash reads no witness data.
 */
#include "Chains/Bitcoin/Signer.h"

#include "Chains/Bitcoin/Script.h"
#include "Chains/Bitcoin/Sighash.h"
#include "Chains/Hd/Secp256k1.h"
#include "Platform/Crypto.h"

namespace tarnwell::btc {

std::optional<Transaction> signPsbt(const Psbt& psbt, const SecretDescriptor& external,
                                    const SecretDescriptor& internal)
{
    // Both descriptors must be on the PSBT's network.
    if (psbt.network != external.publicDescriptor().network() || psbt.network != internal.publicDescriptor().network())
        return std::nullopt;
    // There must be exactly one signing record per transaction input, and at least one input.
    if (psbt.inputs.size() != psbt.unsignedTx.inputs.size() || psbt.inputs.empty()) return std::nullopt;
    Transaction tx = psbt.unsignedTx;
    for (std::size_t i = 0; i < psbt.inputs.size(); ++i) {
        const Psbt::Input& input = psbt.inputs[i];
        const SecretDescriptor& secret = input.keychain == Keychain::external ? external : internal;
        Bytes publicKey = secret.publicDescriptor().publicKey(input.index);
        // The key derived at the recorded keychain and index must hash to the very script being
        // spent. Otherwise the index is wrong or the coin is not ours, and nothing is signed.
        if (script::p2wpkh(crypto::hash160(publicKey)) != input.witnessUtxo.scriptPubKey) return std::nullopt;
        Bytes sighash =
            segwitV0Sighash(tx, i, script::p2wpkhScriptCode(input.witnessUtxo.scriptPubKey), input.witnessUtxo.value);
        SecureBytes key = secret.privateKey(input.index);
        Bytes signature = hd::secp256k1::signDer(sighash, key);
        // The hash-type byte goes after the DER signature.
        signature.push_back(static_cast<std::uint8_t>(sighashAll));
        // The P2WPKH witness stack is the signature, then the public key.
        tx.inputs[i].witness = {std::move(signature), std::move(publicKey)};
    }
    return tx;
}

} // namespace tarnwell::btc
