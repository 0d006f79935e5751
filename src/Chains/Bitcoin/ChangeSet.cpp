/*
 * Folds a later change set into this one. Each field the later set carries replaces this one's,
 * removed txids drop their transactions, and later transactions replace or restore earlier ones.
 */
#include "Chains/Bitcoin/ChangeSet.h"

namespace tarnwell::btc {

void ChangeSet::merge(const ChangeSet& later)
{
    if (later.network) network = later.network;
    if (later.externalDescriptor) externalDescriptor = later.externalDescriptor;
    if (later.internalDescriptor) internalDescriptor = later.internalDescriptor;
    if (later.lastRevealedExternal) lastRevealedExternal = later.lastRevealedExternal;
    if (later.lastRevealedInternal) lastRevealedInternal = later.lastRevealedInternal;
    if (later.tipHeight) tipHeight = later.tipHeight;
    for (const auto& id : later.removedTxs) {
        txs.erase(id);
        removedTxs.insert(id);
    }
    // Additions run after removals, so a txid listed in both parts of `later` stays, and is no
    // longer recorded as removed.
    for (const auto& [id, tx] : later.txs) {
        txs[id] = tx;
        removedTxs.erase(id);
    }
}

} // namespace tarnwell::btc
