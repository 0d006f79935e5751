/*
 * Tests how the Bitcoin wallet is saved and loaded. A Wallet stages changes, persist flushes them
 * into a WalletStore that is opened on a file or held in memory, and Wallet::load rebuilds a
 * wallet from what the store reads back. Several tests write inside an inner scope, let the store
 * be destroyed, and then reopen the same path, so the data has to survive closing. Other tests
 * check that only the one database file is left on disk with owner-only permissions, that a file
 * holding junk is refused and left unchanged, that quote-laden text comes back as written, and
 * that an out-of-range stored index is reported as damage.
 */
#include "Chains/Bitcoin/BitcoinError.h"
#include "WalletFixture.h"
#include "fakes/TempFolder.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::btc;
using namespace tarnwell::btc::fixture;
using tarnwell::testing::TempFolder;

TEST(WalletStore, ReopenedFileHoldsTheSameWallet)
{
    TempFolder folder;
    auto file = folder.path() / "btcwallet-signet.sqlite";
    std::string txid;
    {
        // The inner block ends this store's lifetime before the same path is reopened below, so
        // the second half of the test sees only what reached the file.
        WalletStore store = WalletStore::open(file);
        Wallet w = newWallet(store);
        w.revealNextAddress(Keychain::external);
        w.revealNextAddress(Keychain::external);
        // Index 1 receives 12,345 confirmed at height 150 and index 0 receives 777 with no
        // confirmation, which after the reload must show up as confirmed and untrustedPending
        // respectively.
        WalletTx coin = incoming(w.descriptor(Keychain::external).scriptPubKey(1), 12'345, 150);
        WalletTx mempool = incoming(w.descriptor(Keychain::external).scriptPubKey(0), 777, std::nullopt, 3);
        txid = coin.tx.txid();
        w.applyUpdate(updateWith({coin, mempool}, 1'800'000'000, 160));
        EXPECT_TRUE(w.persist(store));
        // The false result shows that persist reports whether it wrote anything.
        EXPECT_FALSE(w.persist(store)); // nothing staged any more
    }
    WalletStore store = WalletStore::open(file);
    auto [e, i] = descriptors();
    // descriptors() rebuilds the same pair that newWallet used, and load checks them against the
    // stored ones.
    Wallet w = Wallet::load(e, i, store);
    // Two reveals produced indices 0 and 1, so the last revealed external index is 1; the internal
    // keychain was never revealed and stays empty.
    EXPECT_EQ(w.lastRevealed(Keychain::external), 1u);
    EXPECT_FALSE(w.lastRevealed(Keychain::internal));
    EXPECT_EQ(w.tipHeight(), 160u);
    EXPECT_EQ(w.balance().confirmed, 12'345u);
    EXPECT_EQ(w.balance().untrustedPending, 777u);
    ASSERT_EQ(w.transactions().count(txid), 1u);
    EXPECT_EQ(w.transactions().at(txid).confirmed->height, 150u);
    // Revealing continues from the stored index instead of starting again at 0.
    EXPECT_EQ(w.revealNextAddress(Keychain::external).index, 2u);
}

TEST(WalletStore, NoSideFilesAndCloseReleasesTheFile)
{
    TempFolder folder;
    auto file = folder.path() / "btcwallet-mainnet.sqlite";
    WalletStore store = WalletStore::open(file);
    Wallet w = newWallet(store, Network::mainnet);
    w.revealNextAddress(Keychain::external);
    w.persist(store);
    // After a write the database file must be the only entry in the folder, so any extra file
    // beside it fails here.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename(), "btcwallet-mainnet.sqlite");
    // The mode is masked to its nine rwx bits and must be exactly owner read plus owner write.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    store.close();
    EXPECT_FALSE(store.isOpen());
    // Once closed, the store throws BitcoinError on read instead of reopening itself.
    EXPECT_THROW(store.read(), BitcoinError);
    std::filesystem::remove(file);
    // The folder is empty after removing the one file, so closing left nothing else behind.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(WalletStore, DamagedFileIsReportedAndLeftAlone)
{
    TempFolder folder;
    auto file = folder.path() / "btcwallet-signet.sqlite";
    // 4096 bytes of 'x' are not a database, so open must throw and the bytes must still be
    // identical afterwards.
    std::string junk(4096, 'x');
    tarnwell::testing::writeFile(file, junk);
    EXPECT_THROW(WalletStore::open(file), BitcoinError);
    EXPECT_EQ(tarnwell::testing::readFile(file), junk);
}

TEST(WalletStore, HostileTextIsStoredAsData)
{
    WalletStore store = WalletStore::inMemory();
    ChangeSet c;
    // Text containing a quote and statement terminators has to round-trip unchanged through write
    // and read.
    c.network = "signet'); DROP TABLE wallet_meta; --";
    c.externalDescriptor = "a";
    c.internalDescriptor = "b";
    store.write(c);
    auto back = store.read();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->network, c.network);
}

TEST(WalletStore, AbsurdStoredIndexIsDamageNotAHang)
{
    TempFolder folder;
    auto file = folder.path() / "btcwallet-signet.sqlite";
    {
        WalletStore store = WalletStore::open(file);
        Wallet w = newWallet(store);
        ChangeSet c;
        // Two billion is written straight into the store, bypassing the wallet; reading it must
        // throw BitcoinError rather than work through that many indices.
        c.lastRevealedExternal = 2'000'000'000;
        store.write(c);
    }
    WalletStore store = WalletStore::open(file);
    EXPECT_THROW(store.read(), BitcoinError);
}
