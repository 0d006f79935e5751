#pragma once

#include "Chains/Bitcoin/ChangeSet.h"
#include "Chains/Bitcoin/Descriptor.h"
#include "Chains/Bitcoin/ScanTypes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwell::btc {

class WalletStore;

// Never wraps: coins a server reports cannot add up to a small balance.
constexpr std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

struct Balance {
    std::uint64_t immature = 0;
    std::uint64_t trustedPending = 0;   // unconfirmed change of our own transactions
    std::uint64_t untrustedPending = 0; // unconfirmed coins paid to us by others
    std::uint64_t confirmed = 0;
    std::uint64_t total() const
    {
        return saturatingAdd(saturatingAdd(immature, trustedPending), saturatingAdd(untrustedPending, confirmed));
    }
};

struct LocalUtxo {
    OutPoint outpoint;
    TxOut txout;
    Keychain keychain;
    std::uint32_t index;
    std::optional<BlockTime> confirmed;
    bool coinbase = false;
};

struct AddressInfo {
    std::uint32_t index;
    std::string address;
};

// A watch-only descriptor wallet: two keychains, the addresses handed out so far, the
// transactions that touch them and the chain tip they were seen against. Changes are
// staged until persisted into a store. Not thread-safe: its owner serialises access.
class Wallet {
public:
    static constexpr std::uint32_t defaultLookahead = 25;
    static constexpr std::uint32_t coinbaseMaturity = 100;

    // Creates a new wallet in `store` and writes it there at once. Throws BitcoinError
    // when the store already holds a wallet.
    static Wallet create(Descriptor external, Descriptor internal, Network network, WalletStore& store,
                         std::uint32_t lookahead = defaultLookahead);
    // Loads the wallet stored in `store`; throws BitcoinError when there is none or it was
    // made from other descriptors or for another network.
    static Wallet load(Descriptor external, Descriptor internal, WalletStore& store,
                       std::uint32_t lookahead = defaultLookahead);

    Network network() const { return network_; }
    const Descriptor& descriptor(Keychain keychain) const;
    std::optional<std::uint32_t> lastRevealed(Keychain keychain) const;
    std::optional<std::uint32_t> tipHeight() const { return tipHeight_; }

    // Every call hands out the next index.
    AddressInfo revealNextAddress(Keychain keychain);
    // The lowest revealed address no known transaction pays to, or a new one.
    AddressInfo nextUnusedAddress(Keychain keychain);
    std::optional<std::pair<Keychain, std::uint32_t>> derivationOf(ByteView scriptPubKey) const;

    FullScanRequest startFullScan() const;
    SyncRequest startSyncWithRevealed() const;
    // Adds what a complete scan found; unconfirmed transactions that the scan no longer saw
    // are dropped once they have been missing for `staleAfterSeconds`.
    void applyUpdate(const ScanUpdate& update, std::uint64_t staleAfterSeconds = 600);
    // A transaction we broadcast, known at once as unconfirmed.
    void insertUnconfirmed(WalletTx tx);

    // Coins not spent by any transaction the wallet regards as valid.
    std::vector<LocalUtxo> utxos() const;
    Balance balance() const;
    const std::map<std::string, WalletTx>& transactions() const { return txs_; }

    const ChangeSet& staged() const { return staged_; }
    // Writes the staged changes; they stay staged when the store fails. Returns whether
    // anything was written.
    bool persist(WalletStore& store);

private:
    Wallet(Descriptor external, Descriptor internal, Network network, std::uint32_t lookahead);
    void reveal(Keychain keychain, std::uint32_t upTo);
    void indexScripts(Keychain keychain);
    std::set<std::string> canonicalTxids() const;
    bool isUsed(Keychain keychain, std::uint32_t index) const;

    Descriptor external_;
    Descriptor internal_;
    Network network_;
    std::uint32_t lookahead_;
    std::optional<std::uint32_t> revealedExternal_;
    std::optional<std::uint32_t> revealedInternal_;
    std::map<Keychain, std::uint32_t> indexedUpTo_; // scripts derived up to here (exclusive)
    std::map<Bytes, std::pair<Keychain, std::uint32_t>> scripts_;
    std::map<std::string, WalletTx> txs_;
    std::optional<std::uint32_t> tipHeight_;
    ChangeSet staged_;
};

} // namespace tarnwell::btc
