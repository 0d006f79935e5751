/*
 * Tests the Bitcoin Wallet's address bookkeeping, its balance split and its conflict handling,
 * each on an in-memory store. Fixture helpers build transactions that pay a keychain's
 * scriptPubKey at some derivation index (incoming) or spend known outpoints (spending), and
 * updateWith wraps them into the update that applyUpdate folds into the wallet. Each test then
 * reads back revealed indices, the lookahead window, the four balance buckets or the UTXO set. The
 * last test checks that load and create refuse descriptors or a phrase that do not match what the
 * store already holds.
 */
#include "Chains/Bitcoin/BitcoinError.h"
#include "WalletFixture.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::btc;
using namespace tarnwell::btc::fixture;

TEST(Wallet, RevealAdvancesAndNextUnusedSkipsUsedAddresses)
{
    WalletStore store = WalletStore::inMemory();
    Wallet w = newWallet(store);
    // A new wallet has revealed nothing, so lastRevealed is empty rather than 0.
    EXPECT_FALSE(w.lastRevealed(Keychain::external));
    auto a0 = w.revealNextAddress(Keychain::external);
    auto a1 = w.revealNextAddress(Keychain::external);
    EXPECT_EQ(a0.index, 0u);
    EXPECT_EQ(a0.address, "tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl");
    EXPECT_EQ(a1.index, 1u);
    EXPECT_NE(a0.address, a1.address);
    // Revealing alone does not mark an address used, so with no transactions the next unused
    // address is still index 0.
    EXPECT_EQ(w.nextUnusedAddress(Keychain::external).index, 0u);
    w.applyUpdate(updateWith({incoming(w.descriptor(Keychain::external).scriptPubKey(0), 5000, 100)}));
    // A payment to index 0 marks it used, so the next unused address is index 1, which was already
    // revealed.
    EXPECT_EQ(w.nextUnusedAddress(Keychain::external).index, 1u);
    w.applyUpdate(updateWith({incoming(w.descriptor(Keychain::external).scriptPubKey(1), 5000, 100, 1)}));
    // Indices 0 and 1 are both used now and 1 is the last revealed, so nextUnusedAddress reveals
    // index 2 and lastRevealed rises with it.
    EXPECT_EQ(w.nextUnusedAddress(Keychain::external).index, 2u); // newly revealed
    EXPECT_EQ(w.lastRevealed(Keychain::external), 2u);
}

TEST(Wallet, PaymentsWithinTheLookaheadAreRecognisedAndRevealed)
{
    WalletStore store = WalletStore::inMemory();
    Wallet w = newWallet(store);
    // Index 24 was never revealed, yet the update recognises its script and moves lastRevealed up
    // to 24.
    w.applyUpdate(updateWith({incoming(w.descriptor(Keychain::external).scriptPubKey(24), 700, 100)}));
    EXPECT_EQ(w.lastRevealed(Keychain::external), 24u);
    EXPECT_EQ(w.balance().confirmed, 700u);
    // Past the lookahead nothing is ours.
    EXPECT_TRUE(w.derivationOf(w.descriptor(Keychain::external).scriptPubKey(49)));
    EXPECT_FALSE(w.derivationOf(w.descriptor(Keychain::external).scriptPubKey(50)));
}

TEST(Wallet, FourPartBalance)
{
    WalletStore store = WalletStore::inMemory();
    Wallet w = newWallet(store);
    Bytes ext0 = w.descriptor(Keychain::external).scriptPubKey(0);
    Bytes ext1 = w.descriptor(Keychain::external).scriptPubKey(1);
    Bytes int0 = w.descriptor(Keychain::internal).scriptPubKey(0);
    WalletTx confirmed = incoming(ext0, 100'000, 250);
    WalletTx pendingIn = incoming(ext1, 20'000, std::nullopt, 1);
    // Our own unconfirmed send: spends the confirmed coin, 60k away, 39k change.
    WalletTx send = spending({{{confirmed.tx.txid(), 0}, confirmed.tx.outputs[0]}},
                             {{60'000, Bytes(22, 0x07)}, {39'000, int0}}, std::nullopt);
    // The coinbase has one input with an all-'0' txid and index 0xffffffff and no known prevout;
    // its 5,000,000 output, confirmed at height 280 under tip 300, counts as immature.
    WalletTx coinbase;
    coinbase.tx.version = 2;
    TxIn cbIn;
    cbIn.prevout = {std::string(64, '0'), 0xffffffff};
    coinbase.tx.inputs.push_back(cbIn);
    coinbase.tx.outputs.push_back({5'000'000, ext0});
    coinbase.prevouts.push_back(std::nullopt);
    coinbase.confirmed = BlockTime{280, 1700000000};
    w.applyUpdate(updateWith({confirmed, pendingIn, send, coinbase}, 1'800'000'000, 300));
    // Worked split: our pending send spends the 100,000 confirmed coin, so confirmed is 0. Its
    // 39,000 change to int0 is trustedPending, the 20,000 paid to ext1 from outside is
    // untrustedPending, and the coinbase is immature. The total is 5,000,000 + 39,000 + 20,000 =
    // 5,059,000, while the 60,000 sent to a foreign script and the remaining 1,000 belong to no
    // output of ours.
    Balance b = w.balance();
    EXPECT_EQ(b.confirmed, 0u);
    EXPECT_EQ(b.trustedPending, 39'000u);
    EXPECT_EQ(b.untrustedPending, 20'000u);
    EXPECT_EQ(b.immature, 5'000'000u);
    EXPECT_EQ(b.total(), 5'059'000u);
    // Three outputs remain: the change, the pending incoming payment and the coinbase output.
    EXPECT_EQ(w.utxos().size(), 3u);
}

TEST(Wallet, ConflictsKeepTheConfirmedSpendAndDropStaleMempoolEntries)
{
    WalletStore store = WalletStore::inMemory();
    Wallet w = newWallet(store);
    Bytes ext0 = w.descriptor(Keychain::external).scriptPubKey(0);
    WalletTx coin = incoming(ext0, 50'000, 200);
    OutPoint op{coin.tx.txid(), 0};
    WalletTx a = spending({{op, coin.tx.outputs[0]}}, {{49'000, Bytes(22, 0x09)}}, std::nullopt);
    WalletTx b = spending({{op, coin.tx.outputs[0]}}, {{48'000, Bytes(22, 0x0a)}}, 210);
    // Transaction a is unconfirmed and b is confirmed at 210, and both spend the same outpoint. b
    // wins, the coin counts as spent, and neither spend pays us, so the total is 0.
    w.applyUpdate(updateWith({coin, a, b}));
    EXPECT_TRUE(w.utxos().empty());
    EXPECT_EQ(w.balance().total(), 0u);

    // An unconfirmed spend that the server stops reporting frees the coin once stale.
    WalletStore store2 = WalletStore::inMemory();
    Wallet w2 = newWallet(store2);
    w2.applyUpdate(updateWith({coin, a}, 1'800'000'000));
    EXPECT_TRUE(w2.utxos().empty());
    w2.applyUpdate(updateWith({coin}, 1'800'000'100)); // within the grace period
    EXPECT_TRUE(w2.utxos().empty());
    // This update comes 1,000 after a was last reported, which is past the grace period that the
    // gap of 100 fell within. So a is dropped from transactions and the coin becomes a UTXO again.
    w2.applyUpdate(updateWith({coin}, 1'800'001'000));
    ASSERT_EQ(w2.utxos().size(), 1u);
    EXPECT_EQ(w2.transactions().count(a.tx.txid()), 0u);
}

TEST(Wallet, LoadChecksDescriptorsAndNetwork)
{
    WalletStore store = WalletStore::inMemory();
    {
        auto [e, i] = descriptors();
        // An empty store has no wallet to load, so load throws.
        EXPECT_THROW(Wallet::load(e, i, store), BitcoinError);
    }
    Wallet w = newWallet(store);
    w.revealNextAddress(Keychain::external);
    w.persist(store);
    auto [e, i] = descriptors();
    Wallet again = Wallet::load(e, i, store);
    // The single reveal before persist stored index 0.
    EXPECT_EQ(again.lastRevealed(Keychain::external), 0u);
    // Swapped keychains are another wallet; so is another phrase.
    EXPECT_THROW(Wallet::load(i, e, store), BitcoinError);
    auto [e2, i2] = descriptors(Network::signet, "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong");
    EXPECT_THROW(Wallet::load(e2, i2, store), BitcoinError);
    // create also refuses a store that already holds another wallet's descriptors.
    EXPECT_THROW(Wallet::create(e2, i2, Network::signet, store), BitcoinError);
}
