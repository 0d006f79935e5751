/*
 * Tests BitcoinService against fake Esplora servers through ServiceFixture. The first test covers
 * the static amount and address helpers; the rest cover the wallet's life through configure, sync,
 * receiveAddress, switchNetwork and close. Wallet state lives in two places per network: a scan
 * flag and the network choice in the preferences, and an SQLite file in the data folder. Many
 * tests check that the two agree: a sync is a full scan when the flag is absent or the database is
 * gone, and later syncs ask only for revealed scripts. The failure cases check that neither the
 * file nor the preferences change: full disk, locked or damaged database, bad server bodies,
 * cancellation and a failed switch.
 */
#include "ServiceFixture.h"

#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tarnwell;
using namespace tarnwell::testing;
using btc::Keychain;
using Net = btc::Network;

TEST(BitcoinStatics, AmountsAndValidation)
{
    // formatBTC writes satoshis as whole coins and drops trailing zeros and a bare point:
    // 150000000 gives "1.5", 100000000 gives "1", and 1 keeps all eight places.
    EXPECT_EQ(BitcoinService::formatBTC(0), "0");
    EXPECT_EQ(BitcoinService::formatBTC(1), "0.00000001");
    EXPECT_EQ(BitcoinService::formatBTC(150000000), "1.5");
    EXPECT_EQ(BitcoinService::formatBTC(100000000), "1");
    // More than eight decimal places is refused rather than rounded.
    EXPECT_EQ(BitcoinService::parseBTC("0.123456789"), std::nullopt);
    // 184467440737.09551615 is the largest unsigned 64-bit count of satoshis; one satoshi more
    // overflows and gives nullopt.
    EXPECT_EQ(BitcoinService::parseBTC("184467440737.09551615"), 18446744073709551615ull);
    EXPECT_EQ(BitcoinService::parseBTC("184467440737.09551616"), std::nullopt);
    // parseBTC trims surrounding spaces and takes a comma as the decimal point, so " 1,5 " is
    // 150000000.
    EXPECT_EQ(BitcoinService::parseBTC(" 1,5 "), 150000000u);
    EXPECT_EQ(BitcoinService::parseBTC(""), std::nullopt);
    // validate checks the address against the given network: the same address passes for one
    // network and fails for the other.
    EXPECT_TRUE(BitcoinService::validate("bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", Net::mainnet));
    EXPECT_FALSE(BitcoinService::validate("bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu", Net::signet));
    EXPECT_TRUE(BitcoinService::validate("tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl", Net::signet));
    EXPECT_FALSE(BitcoinService::validate("tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl", Net::mainnet));
    // Unlike parseBTC, validate does not trim: a leading space or a trailing newline makes the
    // address invalid.
    EXPECT_FALSE(BitcoinService::validate(" tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl", Net::signet));
    EXPECT_FALSE(BitcoinService::validate("tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl\n", Net::signet));
}

using BitcoinServiceTest = ServiceFixture;

// With no configure call the network is signet and each wallet operation throws the not-configured
// message. signAndBroadcast instead reports that nothing was prepared. None of these calls creates
// a file in the data folder.
TEST_F(BitcoinServiceTest, UnconfiguredServiceRefusesWork)
{
    auto service = makeService();
    EXPECT_FALSE(service->isConfigured());
    EXPECT_EQ(service->currentNetwork(), Net::signet);
    EXPECT_EQ(messageOf([&] { service->sync(); }), "Bitcoin wallet not configured.");
    EXPECT_EQ(messageOf([&] { service->receiveAddress(); }), "Bitcoin wallet not configured.");
    EXPECT_EQ(messageOf([&] { service->prepareSend("tb1q6rz28mcfaxtmd6v789l9rrlrusdprr9pqcpvkl", 1000, 1, false); }),
              "Bitcoin wallet not configured.");
    EXPECT_EQ(messageOf([&] { service->signAndBroadcast(testPhrase); }), "Nothing to send.");
    EXPECT_EQ(service->balance(), BitcoinService::BTCBalance{});
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())); // nothing touched
}

TEST_F(BitcoinServiceTest, OnlyTheExactTextMainnetSelectsMainnet)
{
    // Only the exact lower-case "mainnet" selects mainnet; another case, another network's name,
    // an empty text and "signet" all fall back to signet. close ends each loop's service before
    // the next one opens the same database.
    for (const char* stored : {"Mainnet", "testnet", "", "signet"}) {
        prefs->set("tarnwell.bitcoin.network", std::string(stored));
        auto service = makeService();
        service->configure(testPhrase);
        EXPECT_EQ(service->currentNetwork(), Net::signet) << stored;
        service->close();
    }
    prefs->set("tarnwell.bitcoin.network", std::string("mainnet"));
    auto service = makeService();
    service->configure(testPhrase);
    EXPECT_EQ(service->currentNetwork(), Net::mainnet);
    // The database file is named per network, and the first mainnet receive address is external
    // index 0 of the test phrase.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "btcwallet-mainnet.sqlite"));
    EXPECT_EQ(service->receiveAddress(), "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu");
}

TEST_F(BitcoinServiceTest, FirstSyncScansThenOnlyRevealedScriptsAreSynced)
{
    // Outputs confirmed at heights 100 and 101 sum to 30,000; the two without a height are
    // pending, 6,000, so the total is 36,000.
    primary.fund(address(Net::signet, Keychain::external, 0), 10'000, 100);
    primary.fund(address(Net::signet, Keychain::external, 3), 20'000, 101);
    primary.fund(address(Net::signet, Keychain::internal, 1), 5'000, std::nullopt);
    primary.fund(address(Net::signet, Keychain::external, 2), 1'000, std::nullopt);
    auto service = makeService();
    service->configure(testPhrase);
    EXPECT_FALSE(prefs->boolean("tarnwell.bitcoin.scanned.signet"));
    service->sync();
    EXPECT_EQ(prefs->boolean("tarnwell.bitcoin.scanned.signet"), true);
    EXPECT_EQ(service->balance().confirmedSats, 30'000u);
    EXPECT_EQ(service->balance().pendingSats, 6'000u);
    EXPECT_EQ(service->balance().totalSats(), 36'000u);
    // A full scan asks each keychain for twenty indexes past its highest funded one: external 3
    // plus 20 gives 0..23, and internal 1 plus 20 gives 0..21.
    EXPECT_EQ(addressQueries(primary).size(), 24u + 22u); // external 0..23, internal 0..21

    primary.server().clearLog();
    // Once scanned, a sync asks only for revealed scripts: external 0..3 and internal 0..1, the
    // ones the funds showed as used.
    service->sync();
    std::multiset<std::string> expected;
    for (std::uint32_t i = 0; i <= 3; ++i) expected.insert(address(Net::signet, Keychain::external, i));
    for (std::uint32_t i = 0; i <= 1; ++i) expected.insert(address(Net::signet, Keychain::internal, i));
    EXPECT_EQ(addressQueries(primary), expected);
    // The next receive address follows the revealed ones.
    EXPECT_EQ(service->receiveAddress(), address(Net::signet, Keychain::external, 4));
    // Each receiveAddress call reveals a new index, so a second call moves on from 4 to 5.
    EXPECT_EQ(service->receiveAddress(), address(Net::signet, Keychain::external, 5));
}

TEST_F(BitcoinServiceTest, StoreReopensWithTheSameStateAndNextAddress)
{
    primary.fund(address(Net::signet, Keychain::external, 1), 40'000, 100);
    {
        auto service = makeService();
        service->configure(testPhrase);
        service->sync();
        // Index 1 is used, so the next receive address is 2, and handing it out reveals it in the
        // database.
        EXPECT_EQ(service->receiveAddress(), address(Net::signet, Keychain::external, 2));
    }
    primary.server().clearLog();
    auto service = makeService();
    service->configure(testPhrase);
    // The balance comes from the stored database, with no request made before sync.
    EXPECT_EQ(service->balance().confirmedSats, 40'000u); // before any request
    EXPECT_EQ(primary.server().receivedCount(), 0u);
    // Index 2 was revealed before the reopen, so the next one is 3.
    EXPECT_EQ(service->receiveAddress(), address(Net::signet, Keychain::external, 3));
    service->sync(); // scanned already: only the revealed scripts
    // These are the four revealed external scripts 0..3; no internal script was used, so none is
    // queried.
    EXPECT_EQ(addressQueries(primary).size(), 4u);
}

TEST_F(BitcoinServiceTest, RemovedScanFlagMeansAFullScanAgain)
{
    auto service = makeService();
    service->configure(testPhrase);
    service->sync();
    // configure reads the scan flag again. Without it the next sync is a full scan: 20 addresses
    // per keychain for an unfunded wallet, 40 in all.
    prefs->remove("tarnwell.bitcoin.scanned.signet");
    service->configure(testPhrase);
    primary.server().clearLog();
    service->sync();
    EXPECT_EQ(addressQueries(primary).size(), 40u);
}

// The scan flag speaks of the database it was written for: a wallet whose database is gone
// (deleted, or the data folder restored from before) is scanned in full again.
TEST_F(BitcoinServiceTest, ALostDatabaseIsScannedInFullAgain)
{
    primary.fund(address(Net::signet, Keychain::external, 3), 50'000, 100);
    {
        auto service = makeService();
        service->configure(testPhrase);
        service->sync();
        EXPECT_EQ(service->balance().confirmedSats, 50'000u);
        service->close();
    }
    ASSERT_EQ(prefs->boolean("tarnwell.bitcoin.scanned.signet"), true);
    // The preference still says scanned, but the database it speaks of is removed.
    ASSERT_TRUE(std::filesystem::remove(BitcoinService::databasePath(folder.path(), Net::signet)));

    auto service = makeService();
    service->configure(testPhrase);
    // hasScanned is false despite the stored flag, so the new database gets a full scan.
    EXPECT_FALSE(service->hasScanned());
    primary.server().clearLog();
    service->sync();
    EXPECT_EQ(addressQueries(primary).size(), 24u + 20u); // external 0..23, internal 0..19: a full scan
    EXPECT_EQ(service->balance().confirmedSats, 50'000u);
    // Index 3 was used, so the next receive address is 4, as on the first run.
    EXPECT_EQ(service->receiveAddress(), address(Net::signet, Keychain::external, 4));
    EXPECT_EQ(prefs->boolean("tarnwell.bitcoin.scanned.signet"), true);
}

// No room on the disk for this process: every write to a regular file fails (EFBIG) until
// the scope ends.
class NoRoomOnDisk {
public:
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process. The soft limit drops to zero while the hard limit is kept, so the destructor can
    // raise it back.
    NoRoomOnDisk()
    {
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        const rlimit none{0, previous_.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    }
    // The limit is restored before the signal action, so no write between the two can raise
    // SIGXFSZ under its default action.
    ~NoRoomOnDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }

private:
    // Limits saved by the constructor and put back by the destructor.
    rlimit previous_{};
    void (*previousSignal_)(int) = nullptr;
};

// The database tells the account's whole history: it is the owner's alone from its first byte,
// and a database that could not be made leaves no file behind.
TEST_F(BitcoinServiceTest, TheDatabaseIsPrivateFromTheStartAndAFullDiskLeavesNoFile)
{
    // A loose umask of 022 and a strict one of 077: the file must come out 0600 under either, so
    // its mode cannot come from the umask.
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        ScopedUmask umask(mask);
        // Each mask gets its own empty data folder, so the emptiness check sees only this
        // service's work.
        TempFolder data;
        auto service = std::make_unique<BitcoinService>(data.path(), defaultHttpClient(), prefs, clock,
                                                        primary.origin(), fallback.origin());
        {
            // The scope ends before the retry, so the second configure runs with writes allowed
            // again.
            NoRoomOnDisk full;
            EXPECT_NE(messageOf([&] { service->configure(testPhrase); }).find("Bitcoin wallet database"),
                      std::string::npos);
        }
        EXPECT_FALSE(service->isConfigured());
        // The failed creation must leave no partial database file behind.
        EXPECT_TRUE(std::filesystem::is_empty(data.path()));

        service->configure(testPhrase);
        // receiveAddress writes the revealed index, so the file exists with its final mode when it
        // is checked.
        service->receiveAddress();
        EXPECT_EQ(modeOf(BitcoinService::databasePath(data.path(), Net::signet)), 0600u);
    }
}

TEST_F(BitcoinServiceTest, SwitchingScansTheOtherNetworkToo)
{
    auto service = makeService();
    service->configure(testPhrase);
    service->sync();
    service->switchNetwork(Net::mainnet, testPhrase);
    // switchNetwork stores the new choice. Mainnet has no scan flag yet, so its first sync is a
    // full scan of 40.
    EXPECT_EQ(prefs->text("tarnwell.bitcoin.network"), "mainnet");
    EXPECT_EQ(service->currentNetwork(), Net::mainnet);
    primary.server().clearLog();
    service->sync();
    EXPECT_EQ(addressQueries(primary).size(), 40u);
    EXPECT_EQ(prefs->boolean("tarnwell.bitcoin.scanned.mainnet"), true);
    // Mainnet requests go to /api/ with no network part, unlike the /signet/api/ paths used for
    // signet.
    for (const auto& r : primary.server().received()) EXPECT_EQ(r.path.rfind("/api/", 0), 0u) << r.path;
}

// All or nothing: a switch whose new wallet cannot be set up leaves the old one loaded, on
// its network, with the stored choice unchanged.
TEST_F(BitcoinServiceTest, FailedSwitchLeavesTheOldWalletNetworkAndChoice)
{
    const struct {
        const char* name;
        const char* phrase;
        bool blockMainnetFile;
    } cases[] = {{"invalid phrase", "abandon abandon", false}, {"unopenable database", testPhrase, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        if (c.blockMainnetFile)
            std::filesystem::create_directories(BitcoinService::databasePath(data.path(), Net::mainnet));
        auto service = std::make_unique<BitcoinService>(data.path(), defaultHttpClient(), prefs, clock,
                                                        primary.origin(), fallback.origin());
        service->configure(testPhrase);
        const std::string before = service->receiveAddress();
        EXPECT_THROW(service->switchNetwork(Net::mainnet, c.phrase), std::exception);
        EXPECT_TRUE(service->isConfigured());
        EXPECT_EQ(service->currentNetwork(), Net::signet);
        EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.network"));
        EXPECT_NO_THROW(service->sync());
        // The signet wallet goes on where it left off: index 0 was handed out before the switch,
        // so the next one is 1.
        EXPECT_EQ(service->receiveAddress(), address(Net::signet, Keychain::external, 1));
        EXPECT_EQ(before, address(Net::signet, Keychain::external, 0));
    }
}

// Work of a wallet session that has ended opens and writes nothing: a set-up or switch asked
// with a stopped token is refused, and a scan whose wallet was closed meanwhile keeps nothing.
TEST_F(BitcoinServiceTest, StoppedSetUpsAndScansOfAClosedWalletWriteNothing)
{
    std::stop_source ended;
    ended.request_stop();
    auto service = makeService();
    // A token that is already stopped makes configure throw HttpCancelled before anything is
    // created, even though set-up sends no request.
    EXPECT_THROW(service->configure(testPhrase, ended.get_token()), HttpCancelled);
    EXPECT_FALSE(service->isConfigured());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    service->configure(testPhrase);
    // The stopped switch keeps the signet wallet and stores no network choice.
    EXPECT_THROW(service->switchNetwork(Net::mainnet, testPhrase, ended.get_token()), HttpCancelled);
    EXPECT_EQ(service->currentNetwork(), Net::signet);
    EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.network"));

    // The scan is held on the wire while the wallet is closed and its file removed.
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false, released = false;
    // The server runs this hook before each answer: it reports the arrival, then blocks the answer
    // until the test sets released.
    primary.setBeforeAnswer([&] {
        std::unique_lock lock(mutex);
        arrived = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    // sync runs on its own thread, and an exception escaping a std::thread ends the process, so
    // the test also requires sync to return quietly after the close.
    std::thread scan([&] { service->sync(); });
    {
        std::unique_lock lock(mutex);
        // Waits until the scan's first request is held on the server.
        changed.wait(lock, [&] { return arrived; });
    }
    service->close();
    std::filesystem::remove(BitcoinService::databasePath(folder.path(), Net::signet));
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    scan.join();
    // The hook is cleared so later requests are not held.
    primary.setBeforeAnswer({});
    EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.scanned.signet"));
    // The scan that finished after close neither wrote its flag nor recreated the removed
    // database.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(BitcoinServiceTest, BadServerAnswersLeaveTheStoredWalletAsItWas)
{
    primary.fund(address(Net::signet, Keychain::external, 0), 10'000, 100);
    auto service = makeService();
    service->configure(testPhrase);
    service->sync();
    auto db = folder.path() / "btcwallet-signet.sqlite";
    std::string before = readFile(db);
    auto balance = service->balance();

    // Each bad body is queued for one request on the first address's history. Text that is not
    // JSON, or JSON cut short, cannot be read; a JSON object where an array is expected has the
    // wrong form.
    const std::pair<std::string, std::string> answers[] = {
        {"<html>502 Bad Gateway</html>", "The Esplora server sent an answer that is not valid JSON."},
        {"[{\"txid\":", "The Esplora server sent an answer that is not valid JSON."},
        {"{\"error\":\"rate limited\"}", "The Esplora server sent an answer in an unexpected form."},
    };
    for (const auto& [body, message] : answers) {
        primary.server().enqueue("GET", "/signet/api/address/" + address(Net::signet, Keychain::external, 0) + "/txs",
                                 {200, body, "application/json"});
        EXPECT_EQ(messageOf([&] { service->sync(); }), message);
        EXPECT_EQ(service->balance(), balance);
        // A failed sync keeps both the in-memory balance and every byte of the database file.
        EXPECT_EQ(readFile(db), before);
    }
    // The queued replies are used up, so the fake's normal answer comes back.
    service->sync(); // the server is good again
    EXPECT_EQ(service->balance(), balance);
}

TEST_F(BitcoinServiceTest, ScanFlagIsWrittenOnlyAfterTheResultIsStored)
{
    auto service = makeService();
    service->configure(testPhrase);
    auto db = folder.path() / "btcwallet-signet.sqlite";
    // Another connection holds the database: the scan's result cannot be written.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    // An exclusive transaction on a second connection keeps the service from writing the file, so
    // the scan's result cannot be stored.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NE(messageOf([&] { service->sync(); }).find("database is locked"), std::string::npos);
    // The flag stays unset because the store failed, so the scan does not count as done.
    EXPECT_FALSE(prefs->boolean("tarnwell.bitcoin.scanned.signet"));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    primary.server().clearLog();
    service->sync();
    EXPECT_EQ(addressQueries(primary).size(), 40u); // a full scan again
    EXPECT_EQ(prefs->boolean("tarnwell.bitcoin.scanned.signet"), true);
}

TEST_F(BitcoinServiceTest, CloseReleasesTheDatabases)
{
    auto service = makeService();
    service->configure(testPhrase);
    service->receiveAddress();
    service->switchNetwork(Net::mainnet, testPhrase);
    service->receiveAddress();
    service->close();
    EXPECT_FALSE(service->isConfigured());
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) files.insert(e.path().filename().string());
    // close leaves exactly the two database files, with no other files beside them.
    EXPECT_EQ(files, (std::set<std::string>{"btcwallet-mainnet.sqlite", "btcwallet-signet.sqlite"}));
    std::filesystem::remove(BitcoinService::databasePath(folder.path(), Net::mainnet));
    std::filesystem::remove(BitcoinService::databasePath(folder.path(), Net::signet));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(BitcoinServiceTest, DamagedDatabaseIsReportedNotReplaced)
{
    auto db = folder.path() / "btcwallet-signet.sqlite";
    // 2048 bytes of 'z' are not an SQLite database.
    writeFile(db, std::string(2048, 'z'));
    auto service = makeService();
    EXPECT_NE(messageOf([&] { service->configure(testPhrase); }).find("Bitcoin wallet database"), std::string::npos);
    EXPECT_FALSE(service->isConfigured());
    // configure fails with a database message and leaves the file byte for byte as it was.
    EXPECT_EQ(readFile(db), std::string(2048, 'z'));
}

TEST_F(BitcoinServiceTest, CancelledSyncStopsQuietlyAndKeepsNothing)
{
    primary.fund(address(Net::signet, Keychain::external, 0), 10'000, 100);
    auto service = makeService();
    service->configure(testPhrase);
    std::stop_source stop;
    stop.request_stop();
    // Unlike configure, sync with a stopped token returns without an exception, writes no scan
    // flag and leaves the balance at zero.
    EXPECT_NO_THROW(service->sync(stop.get_token()));
    EXPECT_FALSE(prefs->boolean("tarnwell.bitcoin.scanned.signet"));
    EXPECT_EQ(service->balance().totalSats(), 0u);
    // A later sync without the token does the full work.
    service->sync();
    EXPECT_EQ(service->balance().confirmedSats, 10'000u);
}
