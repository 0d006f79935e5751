#pragma once

#include "Chains/Bitcoin/Descriptor.h"
#include "Chains/Bitcoin/Psbt.h"

#include <optional>

namespace tarnwell::btc {

// Signs every P2WPKH input of `psbt` (BIP-143, SIGHASH_ALL) with keys of the two secret
// descriptors. Nothing when an input is not ours on the descriptors' network (another
// network's transaction, a foreign coin): such a transaction is never half-signed.
std::optional<Transaction> signPsbt(const Psbt& psbt, const SecretDescriptor& external,
                                    const SecretDescriptor& internal);

} // namespace tarnwell::btc
