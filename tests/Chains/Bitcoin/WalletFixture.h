/*
 * Test helpers shared by the Bitcoin tests. They derive the BIP-84 descriptor pair for a fixed
 * test phrase, build a wallet on a given store and make repeatable fake transaction ids. They also
 * assemble incoming and outgoing WalletTx payments together with the outputs those payments spend.
 * updateWith packs such payments into a ScanUpdate keyed by txid, with a scan time and tip height,
 * ready for Wallet::applyUpdate.
 */
#pragma once

#include "Chains/Bitcoin/Descriptor.h"
#include "Chains/Bitcoin/Script.h"
#include "Chains/Bitcoin/Wallet.h"
#include "Chains/Bitcoin/WalletStore.h"
#include "Chains/Hd/Bip39.h"
#include "Platform/Crypto.h"
#include "Utils/Hex.h"
#include "support/TestPhrase.h"

namespace tarnwell::btc::fixture {

inline std::pair<Descriptor, Descriptor> descriptors(Network network = Network::signet,
                                                     const char* words = testing::testPhrase)
{
    SecureBytes seed = hd::bip39::seed(words);
    // Secret descriptors are derived from the seed, but only their public text reaches the
    // returned descriptors.
    auto e = SecretDescriptor::bip84(seed, Keychain::external, network);
    auto i = SecretDescriptor::bip84(seed, Keychain::internal, network);
    return {Descriptor::parse(e.publicText(), network), Descriptor::parse(i.publicText(), network)};
}

inline Wallet newWallet(WalletStore& store, Network network = Network::signet)
{
    auto [e, i] = descriptors(network);
    return Wallet::create(e, i, network, store);
}

// The same n always gives the same id, and different n hash different strings.
inline std::string fakeTxid(int n) { return Hex::bare(crypto::sha256(asBytes("tx " + std::to_string(n)))); }

// A payment from outside: one foreign input, one output to `script`.
inline WalletTx incoming(const Bytes& script, std::uint64_t value, std::optional<std::uint32_t> height, int salt = 0)
{
    WalletTx w;
    w.tx.version = 2;
    TxIn in;
    // The offset of 1000 keeps salted inputs apart from the small fakeTxid numbers that tests use
    // directly.
    in.prevout = {fakeTxid(1000 + salt), 0};
    w.tx.inputs.push_back(in);
    w.tx.outputs.push_back({value, script});
    // The spent foreign output is 500 sat larger than the payment, so the sender paid a 500 sat
    // fee.
    w.prevouts.push_back(TxOut{value + 500, Bytes(22, 0x01)});
    if (height) w.confirmed = BlockTime{*height, 1700000000};
    return w;
}

// Spends `from` (our coins) to `outputs`.
inline WalletTx spending(const std::vector<std::pair<OutPoint, TxOut>>& from, std::vector<TxOut> outputs,
                         std::optional<std::uint32_t> height)
{
    WalletTx w;
    w.tx.version = 2;
    for (const auto& [op, prev] : from) {
        TxIn in;
        in.prevout = op;
        w.tx.inputs.push_back(in);
        // prevouts stays parallel to inputs: entry k is the output spent by input k.
        w.prevouts.push_back(prev);
    }
    w.tx.outputs = std::move(outputs);
    if (height) w.confirmed = BlockTime{*height, 1700000000};
    return w;
}

inline ScanUpdate updateWith(std::vector<WalletTx> txs, std::uint64_t at = 1'800'000'000, std::uint32_t tip = 300)
{
    ScanUpdate u;
    // Entries are keyed by txid, so two identical payments collapse into one.
    for (auto& t : txs) u.txs[t.tx.txid()] = t;
    u.tipHeight = tip;
    u.scannedAt = at;
    return u;
}

} // namespace tarnwell::btc::fixture
