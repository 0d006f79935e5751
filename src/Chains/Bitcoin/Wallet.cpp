/*
 * Holds a watch-only wallet's state in memory and records each change in staged_, which persist
 * hands to a WalletStore. Revealing an index moves the keychain's high-water mark. indexScripts
 * then derives every script up to that mark plus the lookahead into scripts_, the table that
 * derivationOf looks up. Scan updates and broadcasts go through that lookup to reveal the indices
 * they touch. canonicalTxids settles conflicting unconfirmed spends, and utxos and balance are
 * recomputed from its answer on each call.
 */
#include "Chains/Bitcoin/Wallet.h"

#include "Chains/Bitcoin/BitcoinError.h"
#include "Chains/Bitcoin/WalletStore.h"

#include <algorithm>

namespace tarnwell::btc {

Wallet::Wallet(Descriptor external, Descriptor internal, Network network, std::uint32_t lookahead)
    : external_(std::move(external)), internal_(std::move(internal)), network_(network), lookahead_(lookahead)
{
    // Both descriptors must match the network and must differ in string form. The lookahead window
    // of each keychain is derived at once.
    if (external_.network() != network || internal_.network() != network)
        throw BitcoinError("The descriptors belong to another network.");
    if (external_.toString() == internal_.toString())
        throw BitcoinError("The external and internal descriptors must differ.");
    indexScripts(Keychain::external);
    indexScripts(Keychain::internal);
}

Wallet Wallet::create(Descriptor external, Descriptor internal, Network network, WalletStore& store,
                      std::uint32_t lookahead)
{
    // Refuses a store whose read() finds a wallet. The new wallet's network and descriptors are
    // staged and written straight away.
    if (store.read()) throw BitcoinError("The Bitcoin wallet database holds another wallet.");
    Wallet wallet(std::move(external), std::move(internal), network, lookahead);
    wallet.staged_.network = std::string(params(network).name);
    wallet.staged_.externalDescriptor = wallet.external_.toString();
    wallet.staged_.internalDescriptor = wallet.internal_.toString();
    wallet.persist(store);
    return wallet;
}

Wallet Wallet::load(Descriptor external, Descriptor internal, WalletStore& store, std::uint32_t lookahead)
{
    std::optional<ChangeSet> stored = store.read();
    if (!stored || !stored->network || !stored->externalDescriptor || !stored->internalDescriptor)
        throw BitcoinError("No wallet is stored in the database.");
    Network network = external.network();
    if (*stored->network != params(network).name) throw BitcoinError("The stored wallet belongs to another network.");
    if (*stored->externalDescriptor != external.toString() || *stored->internalDescriptor != internal.toString())
        throw BitcoinError("The stored wallet was made from other descriptors.");
    Wallet wallet(std::move(external), std::move(internal), network, lookahead);
    // Revealed indices are set after construction, so the second indexScripts calls extend the
    // tables. With lookahead 25 and index 9 revealed, construction derives 0..24 and these calls
    // derive 25..34.
    wallet.revealedExternal_ = stored->lastRevealedExternal;
    wallet.revealedInternal_ = stored->lastRevealedInternal;
    wallet.tipHeight_ = stored->tipHeight;
    wallet.txs_ = std::move(stored->txs);
    wallet.indexScripts(Keychain::external);
    wallet.indexScripts(Keychain::internal);
    return wallet;
}

const Descriptor& Wallet::descriptor(Keychain keychain) const
{
    return keychain == Keychain::external ? external_ : internal_;
}

std::optional<std::uint32_t> Wallet::lastRevealed(Keychain keychain) const
{
    return keychain == Keychain::external ? revealedExternal_ : revealedInternal_;
}

void Wallet::indexScripts(Keychain keychain)
{
    auto revealed = lastRevealed(keychain);
    // The target is one past the last revealed index plus the lookahead, which is 25 with nothing
    // revealed and the default lookahead. Derivation resumes from indexedUpTo_, which starts at 0
    // through map defaulting, so no index is derived twice.
    std::uint32_t want = (revealed ? *revealed + 1 : 0) + lookahead_;
    std::uint32_t& have = indexedUpTo_[keychain];
    const Descriptor& d = descriptor(keychain);
    for (; have < want; ++have) scripts_[d.scriptPubKey(have)] = {keychain, have};
}

void Wallet::reveal(Keychain keychain, std::uint32_t upTo)
{
    // Indices are clamped to maxAddressIndex and only move forward. A lower or equal index is a
    // no-op and stages nothing.
    upTo = std::min(upTo, maxAddressIndex);
    auto& revealed = keychain == Keychain::external ? revealedExternal_ : revealedInternal_;
    if (revealed && *revealed >= upTo) return;
    revealed = upTo;
    (keychain == Keychain::external ? staged_.lastRevealedExternal : staged_.lastRevealedInternal) = upTo;
    indexScripts(keychain);
}

AddressInfo Wallet::revealNextAddress(Keychain keychain)
{
    auto current = lastRevealed(keychain);
    std::uint32_t next = current ? *current + 1 : 0;
    if (next > maxAddressIndex) throw BitcoinError("The wallet has handed out all of its addresses.");
    reveal(keychain, next);
    return {next, descriptor(keychain).address(next)};
}

bool Wallet::isUsed(Keychain keychain, std::uint32_t index) const
{
    // A script counts as used when any stored transaction pays to it or spends from it, canonical
    // or not. Each call scans every transaction.
    Bytes script = descriptor(keychain).scriptPubKey(index);
    for (const auto& [id, wtx] : txs_) {
        for (const TxOut& o : wtx.tx.outputs)
            if (o.scriptPubKey == script) return true;
        for (const auto& p : wtx.prevouts)
            if (p && p->scriptPubKey == script) return true;
    }
    return false;
}

AddressInfo Wallet::nextUnusedAddress(Keychain keychain)
{
    if (auto revealed = lastRevealed(keychain)) {
        // The lowest revealed index comes first, so an address never paid is reused before a new
        // index is revealed.
        for (std::uint32_t i = 0; i <= *revealed; ++i)
            if (!isUsed(keychain, i)) return {i, descriptor(keychain).address(i)};
    }
    return revealNextAddress(keychain);
}

std::optional<std::pair<Keychain, std::uint32_t>> Wallet::derivationOf(ByteView scriptPubKey) const
{
    // Only scripts already derived by indexScripts are found, so an index beyond revealed plus
    // lookahead is unknown.
    auto it = scripts_.find(Bytes(scriptPubKey.begin(), scriptPubKey.end()));
    if (it == scripts_.end()) return std::nullopt;
    return it->second;
}

FullScanRequest Wallet::startFullScan() const
{
    FullScanRequest request;
    for (Keychain k : {Keychain::external, Keychain::internal}) {
        Descriptor d = descriptor(k);
        // Each lambda captures its own copy of the descriptor, so the request does not refer back
        // to this wallet.
        request.keychains.push_back({k, [d](std::uint32_t i) { return d.address(i); }});
    }
    return request;
}

SyncRequest Wallet::startSyncWithRevealed() const
{
    SyncRequest request;
    for (Keychain k : {Keychain::external, Keychain::internal}) {
        // Only revealed indices are listed; the lookahead scripts are not.
        if (auto revealed = lastRevealed(k))
            for (std::uint32_t i = 0; i <= *revealed; ++i) request.addresses.push_back(descriptor(k).address(i));
    }
    return request;
}

void Wallet::applyUpdate(const ScanUpdate& update, std::uint64_t staleAfterSeconds)
{
    // lastActive is applied first so that indexScripts widens scripts_ before the transactions
    // below are matched against it.
    for (const auto& [keychain, index] : update.lastActive) reveal(keychain, index);
    if (update.tipHeight && update.tipHeight != tipHeight_) {
        tipHeight_ = update.tipHeight;
        staged_.tipHeight = update.tipHeight;
    }
    for (const auto& [id, incoming] : update.txs) {
        WalletTx next = incoming;
        // A transaction that is still unconfirmed gets at least the scan time as its last-seen
        // time, never an earlier one.
        if (!next.confirmed) next.lastSeen = std::max(update.scannedAt, next.lastSeen);
        auto it = txs_.find(id);
        // An unchanged transaction is skipped, so a repeated scan stages nothing.
        if (it != txs_.end() && it->second == next) continue;
        txs_[id] = next;
        staged_.txs[id] = next;
        // Cleared so that a transaction dropped earlier and now seen again is not deleted by the
        // next persist.
        staged_.removedTxs.erase(id);
        // A transaction may pay to an address past the revealed ones (within the lookahead).
        auto mark = [&](ByteView script) {
            if (auto d = derivationOf(script)) reveal(d->first, d->second);
        };
        for (const TxOut& o : next.tx.outputs) mark(o.scriptPubKey);
        for (const auto& p : next.prevouts)
            if (p) mark(p->scriptPubKey);
    }
    // A scan covers every address a transaction of ours touches, so an unconfirmed one it
    // no longer reports has left the mempool; the grace period keeps a fresh broadcast.
    for (auto it = txs_.begin(); it != txs_.end();) {
        const WalletTx& wtx = it->second;
        // Example with the default 600 s: an unconfirmed transaction last seen at 1000 and missing
        // from the update is dropped only by a scan after 1600.
        bool stale =
            !wtx.confirmed && !update.txs.count(it->first) && update.scannedAt > wtx.lastSeen + staleAfterSeconds;
        if (stale) {
            staged_.txs.erase(it->first);
            staged_.removedTxs.insert(it->first);
            it = txs_.erase(it);
        } else {
            ++it;
        }
    }
}

void Wallet::insertUnconfirmed(WalletTx tx)
{
    // Confirmation data is cleared and the id is recomputed from the transaction. Only outputs,
    // not prevouts, are matched for reveals.
    tx.confirmed.reset();
    std::string id = tx.tx.txid();
    txs_[id] = tx;
    staged_.txs[id] = tx;
    staged_.removedTxs.erase(id);
    for (const TxOut& o : tx.tx.outputs)
        if (auto d = derivationOf(o.scriptPubKey)) reveal(d->first, d->second);
}

std::set<std::string> Wallet::canonicalTxids() const
{
    std::set<std::string> accepted, rejected;
    std::set<OutPoint> spent;
    std::vector<const std::pair<const std::string, WalletTx>*> pending;
    for (const auto& entry : txs_) {
        // Confirmed transactions are always accepted, and their inputs claim their coins first.
        if (entry.second.confirmed) {
            accepted.insert(entry.first);
            for (const TxIn& in : entry.second.tx.inputs) spent.insert(in.prevout);
        } else {
            pending.push_back(&entry);
        }
    }
    // Of two unconfirmed spends of one coin, the one seen last wins (a replacement).
    std::sort(pending.begin(), pending.end(), [](auto* a, auto* b) {
        if (a->second.lastSeen != b->second.lastSeen) return a->second.lastSeen > b->second.lastSeen;
        return a->first < b->first;
    });
    // Pending transactions, newest last-seen first with ties broken by txid, are accepted only if
    // none of their inputs is already claimed. Two spends of one coin seen at 100 and 200 keep the
    // one seen at 200.
    for (auto* entry : pending) {
        bool conflict = std::any_of(entry->second.tx.inputs.begin(), entry->second.tx.inputs.end(),
                                    [&](const TxIn& in) { return spent.count(in.prevout) > 0; });
        if (conflict) {
            rejected.insert(entry->first);
            continue;
        }
        accepted.insert(entry->first);
        for (const TxIn& in : entry->second.tx.inputs) spent.insert(in.prevout);
    }
    // Children of a rejected transaction are invalid too.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto* entry : pending) {
            if (!accepted.count(entry->first)) continue;
            for (const TxIn& in : entry->second.tx.inputs) {
                if (rejected.count(in.prevout.txid)) {
                    accepted.erase(entry->first);
                    rejected.insert(entry->first);
                    changed = true;
                    break;
                }
            }
        }
    }
    return accepted;
}

std::vector<LocalUtxo> Wallet::utxos() const
{
    std::set<std::string> canonical = canonicalTxids();
    // Spends come only from canonical transactions, so a coin spent only by a rejected transaction
    // stays listed.
    std::set<OutPoint> spent;
    for (const auto& id : canonical)
        for (const TxIn& in : txs_.at(id).tx.inputs) spent.insert(in.prevout);
    std::vector<LocalUtxo> out;
    for (const auto& id : canonical) {
        const WalletTx& wtx = txs_.at(id);
        for (std::uint32_t n = 0; n < wtx.tx.outputs.size(); ++n) {
            const TxOut& o = wtx.tx.outputs[n];
            auto d = derivationOf(o.scriptPubKey);
            OutPoint op{id, n};
            // Outputs to scripts the wallet has not derived, and outputs already spent, are
            // skipped.
            if (!d || spent.count(op)) continue;
            out.push_back({op, o, d->first, d->second, wtx.confirmed, wtx.isCoinbase()});
        }
    }
    return out;
}

Balance Wallet::balance() const
{
    Balance b;
    for (const LocalUtxo& u : utxos()) {
        std::uint64_t* part;
        // Immature covers a confirmed coinbase coin below maturity, and any confirmed coinbase
        // coin while the tip is unknown. Other confirmed coins count as confirmed, and unconfirmed
        // ones are split by keychain. Sums saturate.
        if (u.coinbase && u.confirmed && (!tipHeight_ || *tipHeight_ + 1 < u.confirmed->height + coinbaseMaturity))
            part = &b.immature;
        else if (u.confirmed)
            part = &b.confirmed;
        else if (u.keychain == Keychain::internal)
            part = &b.trustedPending;
        else
            part = &b.untrustedPending;
        *part = saturatingAdd(*part, u.txout.value);
    }
    return b;
}

bool Wallet::persist(WalletStore& store)
{
    // Staged changes are cleared only after write returns, so a throwing store leaves them in
    // place for the next call.
    if (staged_.empty()) return false;
    store.write(staged_);
    staged_ = ChangeSet{};
    return true;
}

} // namespace tarnwell::btc
