/*
 * Drives AppState through unlock, lock, wallet creation and deletion, network and price choices,
 * chain sends and history saving, using the fixture's fake chain services, test server, manual
 * timer and preferences. Each test builds a state, triggers one transition and, where the work is
 * asynchronous, waits with waitUntil before checking the phase, published addresses, balances,
 * stored preferences and the files left in the temporary folder. A non-empty timer queue means a
 * polling cycle has ended and scheduled its pause, so several waits include it. Several tests end
 * with lock() and settle() before the state goes.
 */
#include "AppStateFixture.h"

#include "Chains/Ethereum/Balances.h"

#include "App/SendOutcome.h"
#include "Platform/Preferences.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace tarnwell::testing {
namespace {

// True only once all five non-EVM chain states have published balances. The EVM side is checked on
// its own through balancesLoaded(), and didUnlock returns before any chain has come up.
bool allChainsUp(const AppState& s)
{
    return s.solana().balances() && s.tron().balances() && s.xrpl().balances() && s.ton().balances()
        && s.bitcoin().balances();
}

TEST_F(AppStateTest, UnlockPublishesTheAddressAtOnceAndTheChainsAsTheyComeUp)
{
    // The Solana network is chosen in the preferences before the state exists, so only the stored
    // choice can make it query the mainnet endpoint; 7 lamports later shows that it did.
    prefs->set(std::string(SolanaService::networkKey), std::string("mainnet"));
    auto state = makeState();
    const auto wallet = sealedWallet();
    // Phase and address change at once, but Solana's own address is still empty until its set-up
    // runs, as the next lines check.
    state->didUnlock(wallet);
    EXPECT_EQ(state->phase(), AppState::Phase::Unlocked);
    EXPECT_EQ(state->address(), std::optional<std::string>(wallet.address));
    EXPECT_FALSE(state->solana().address());
    EXPECT_TRUE(state->isPolling());
    // Waiting for a pending timer entry as well as balances means the first polling cycle has
    // finished, not just that every chain answered.
    ASSERT_TRUE(waitUntil([&] { return allChainsUp(*state) && !timer->pending.empty(); }));
    EXPECT_EQ(state->solana().network().rawValue(), "mainnet");
    EXPECT_EQ(state->solana().balances()->lamports, 7u); // the mainnet endpoint answered
    EXPECT_EQ(bitcoin->configureCalls, 1);
}

TEST_F(AppStateTest, OneChainsFailedSetUpTouchesNoOther)
{
    // The fake Bitcoin service fails its set-up with this text. The error must reach bitcoin()
    // word for word while the other four chains still get balances.
    bitcoin->configureError = "database locked";
    auto state = makeState();
    state->didUnlock(KeyManager::derive(testPhrase));
    ASSERT_TRUE(waitUntil([&] {
        return state->bitcoin().error() && state->solana().balances() && state->tron().balances()
            && state->xrpl().balances() && state->ton().balances() && !timer->pending.empty();
    }));
    EXPECT_EQ(*state->bitcoin().error(), "database locked");
    EXPECT_FALSE(state->bitcoin().balances());
    // A failed set-up still leaves the Bitcoin chain reporting signet.
    EXPECT_EQ(state->bitcoin().network().rawValue(), "signet");
    EXPECT_FALSE(state->solana().error() || state->tron().error() || state->xrpl().error() || state->ton().error());
}

TEST_F(AppStateTest, LockStopsPollingAndForgetsOnlyTheEvmSide)
{
    auto state = makeState();
    state->didUnlock(KeyManager::derive(testPhrase));
    // balancesLoaded() is awaited too, so the EVM balances are really there and their reset by
    // lock is observable.
    ASSERT_TRUE(waitUntil([&] { return allChainsUp(*state) && state->balancesLoaded() && !timer->pending.empty(); }));
    // The request count before locking; draining the timer afterwards must add no request.
    const auto before = server.receivedCount();
    // Lock runs twice, so a second lock of a locked state must give the same result.
    for (int i = 0; i < 2; ++i) {
        state->lock();
        EXPECT_EQ(state->phase(), AppState::Phase::Locked);
        EXPECT_FALSE(state->address());
        EXPECT_EQ(state->balances().ethWei, 0);
        EXPECT_TRUE(state->balances().tokenUnits.empty());
        EXPECT_FALSE(state->balancesLoaded());
        EXPECT_FALSE(state->isPolling());
        // Only the EVM side is forgotten: other chains' balances and addresses and the fiat prices
        // survive the lock.
        EXPECT_TRUE(state->solana().balances() && state->tron().address() && state->bitcoin().balances());
        EXPECT_FALSE(state->fiatPrices().empty());
    }
    // The waiting pause ends without a further cycle.
    while (timer->fire()) { }
    // Lets any queued work run before the requests are counted again.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.receivedCount(), before);
    // The lock writes no network choice.
    EXPECT_EQ(prefs->value(AppState::networkKey), std::nullopt);
}

// What an earlier wallet's Bitcoin scans left says nothing of a wallet created or imported now:
// its databases may be gone or older than the chain, so the new one is scanned in full.
TEST_F(AppStateTest, ACreatedOrImportedWalletForgetsEarlierScans)
{
    // Both networks' scan flags are set first, so the test shows that both are removed, not just
    // the current network's.
    prefs->set("tarnwell.bitcoin.scanned.mainnet", true);
    prefs->set("tarnwell.bitcoin.scanned.signet", true);
    auto state = makeState();
    state->didCreateWallet(KeyManager::derive(testPhrase));
    EXPECT_EQ(state->phase(), AppState::Phase::Unlocked);
    EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.scanned.mainnet"));
    EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.scanned.signet"));
    // Bitcoin is still configured exactly once for the new wallet.
    EXPECT_TRUE(waitUntil([&] { return bitcoin->configureCalls == 1; }));
    state->lock();
    settle();
}

// A write of the preferences that fails is said on screen in the system's words, and the
// message goes once a later write works.
TEST_F(AppStateTest, AFailedPreferencesSaveReachesTheScreen)
{
    // A directory is made where this file must go, so every write fails with the system's "Is a
    // directory".
    const auto file = folder.path() / "config" / "preferences.json";
    std::filesystem::create_directories(file / "blocked"); // a folder where the file must go
    auto s = services();
    // A real file-backed preferences object replaces the fixture's, so the failure comes from the
    // file system itself.
    auto stored = std::make_shared<JsonFilePreferences>(file);
    s.preferences = stored;
    AppState state(std::move(s));
    int changes = 0;
    QObject::connect(&state, &AppState::preferencesSaveErrorChanged, [&changes] { ++changes; });
    const std::string failed = "The settings could not be saved: Is a directory.";

    // Three different operations that each write preferences; each must leave the same message
    // standing.
    const std::vector<std::pair<const char*, std::function<void()>>> saves = {
        {"network choice", [&] { state.setNetwork(EvmNetwork::polygon); }},
        {"deletion", [&] { state.walletDeleted(); }},
        {"new wallet", [&] { state.didCreateWallet(KeyManager::derive(testPhrase)); }},
    };
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name);
        stored->set("tarnwell.bitcoin.scanned.signet", true); // something for the deletion to remove
        save();
        EXPECT_EQ(state.preferencesSaveError(), std::optional<std::string>(failed));
        EXPECT_EQ(state.preferencesSaveErrorQml().toStdString(), failed);
    }
    // Three failing writes in a row give only one change signal.
    EXPECT_EQ(changes, 1); // said once
    state.lock();

    // With the directory gone the next write works; while locked, setNetwork writes the network
    // key, clearing the message and signalling a second time.
    std::filesystem::remove_all(file);
    state.setNetwork(EvmNetwork::baseSepolia);
    EXPECT_EQ(state.preferencesSaveError(), std::nullopt);
    EXPECT_EQ(changes, 2);
    // A fresh preferences object reads the file back, proving the value reached disk.
    EXPECT_EQ(JsonFilePreferences(file).text(AppState::networkKey), std::optional<std::string>("baseSepolia"));
    settle();
}

TEST_F(AppStateTest, DeletingTheWalletClearsStateFilesAndScanFlagsButKeepsChoices)
{
    auto state = makeState();
    // Two choices before unlock; the last, baseSepolia, is the one deletion must keep.
    state->setNetwork(EvmNetwork::polygon);
    state->setNetwork(EvmNetwork::baseSepolia);
    state->didUnlock(KeyManager::derive(testPhrase));
    ASSERT_TRUE(waitUntil([&] { return allChainsUp(*state) && !timer->pending.empty(); }));
    // Recording a send makes the history file exist, so its removal on deletion can be checked.
    state->recordSend(TransactionRecord::make("0x1", Asset::native(), "1", "0x0000000000000000000000000000000000000002",
                                              EvmNetwork::baseSepolia, TransactionRecord::Status::pending,
                                              std::chrono::system_clock::now()));
    ASSERT_TRUE(std::filesystem::exists(historyStore->fileURL()));
    // Bitcoin database files with journal, WAL and shared-memory companions for both networks;
    // deletion must leave no file whose name starts with btcwallet-.
    for (const char* name :
         {"btcwallet-mainnet.sqlite", "btcwallet-mainnet.sqlite-journal", "btcwallet-signet.sqlite",
          "btcwallet-signet.sqlite-journal", "btcwallet-signet.sqlite-wal", "btcwallet-signet.sqlite-shm"})
        writeFile(folder.path() / name, "x");
    prefs->set("tarnwell.bitcoin.scanned.mainnet", true);
    prefs->set("tarnwell.bitcoin.scanned.signet", true);
    // The TON refresh is made to fail, so a chain error is standing when the wallet is deleted; it
    // is expected to remain while TON's address and balances go.
    tonFails = true;
    {
        auto step = state->refreshTONAsync();
        await(std::move(step));
    }
    ASSERT_TRUE(state->ton().error());

    state->walletDeleted();
    EXPECT_EQ(state->phase(), AppState::Phase::Onboarding);
    EXPECT_FALSE(state->isPolling());
    EXPECT_TRUE(state->history().empty());
    EXPECT_FALSE(std::filesystem::exists(historyStore->fileURL()));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("btcwallet-", 0), std::string::npos) << entry.path();
    EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.scanned.mainnet"));
    EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.scanned.signet"));
    EXPECT_FALSE(state->address() || state->bitcoin().balances() || state->solana().balances()
                 || state->solana().address() || state->tron().balances() || state->tron().address()
                 || state->xrpl().balances() || state->xrpl().address() || state->ton().balances()
                 || state->ton().address());
    EXPECT_TRUE(state->ton().error());
    EXPECT_EQ(prefs->text(AppState::networkKey), std::optional<std::string>("baseSepolia"));
    // Bitcoin is closed once, before its database files are removed.
    EXPECT_EQ(bitcoin->closeCalls, 1); // closed before its files went
}

TEST_F(AppStateTest, DeletingWithoutBitcoinFilesStillRemovesBothFlags)
{
    prefs->set("tarnwell.bitcoin.scanned.mainnet", true);
    // A flag stored as false is removed too, and with no Bitcoin file present at all.
    prefs->set("tarnwell.bitcoin.scanned.signet", false);
    auto state = makeState();
    state->walletDeleted();
    EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.scanned.mainnet"));
    EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.scanned.signet"));
    EXPECT_EQ(state->phase(), AppState::Phase::Onboarding);
}

// A chain screen's send belongs to its chain: whether it runs and how it ended are never
// another chain's, the outcome is taken once, and a deletion drops what no screen took.
TEST_F(AppStateTest, EachChainKeepsItsScreensSendAndADeletionDropsWhatNoScreenTook)
{
    auto state = makeState();
    const std::vector<const ChainState*> chains{&state->bitcoin(), &state->solana(), &state->tron(), &state->xrpl(),
                                                &state->ton()};
    // Each outcome carries its chain's name, so a taken outcome shows which chain it came from.
    const auto outcomeFor = [](const ChainState& chain) {
        SendOutcome outcome;
        outcome.kind = SendOutcome::Kind::Sent;
        outcome.identifier = chain.chainName().toStdString();
        return outcome;
    };
    // One chain at a time is marked running; every other chain must report not running. Its
    // outcome is then kept under the current wallet generation.
    for (const ChainState* chain : chains) {
        state->setChainSendRunning(*chain, true);
        for (const ChainState* other : chains)
            EXPECT_EQ(state->chainSendRunning(*other), other == chain) << other->chainName().toStdString();
        state->setChainSendRunning(*chain, false);
        state->keepChainSendOutcome(*chain, outcomeFor(*chain), state->walletGeneration());
    }
    for (const ChainState* chain : chains) {
        // An outcome is taken once; a second take of the same chain gives nothing.
        const std::optional<SendOutcome> taken = state->takeChainSendOutcome(*chain);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->identifier, chain->chainName().toStdString());
        EXPECT_FALSE(state->takeChainSendOutcome(*chain));
    }

    // The generation from before the deletion. After walletDeleted, outcomes kept under it are
    // dropped and new ones under it are ignored.
    const unsigned long long deleted = state->walletGeneration();
    for (const ChainState* chain : chains) state->keepChainSendOutcome(*chain, outcomeFor(*chain), deleted);
    int changes = 0;
    QObject::connect(state.get(), &AppState::chainSendsChanged, [&] { ++changes; });
    state->walletDeleted();
    // The deletion signals once for all five chains, and the ignored keeps afterwards signal
    // nothing, so the count stays 1.
    EXPECT_EQ(changes, 1);
    for (const ChainState* chain : chains) {
        EXPECT_FALSE(state->takeChainSendOutcome(*chain)) << chain->chainName().toStdString();
        // A send of the deleted wallet that ends now keeps nothing either.
        state->keepChainSendOutcome(*chain, outcomeFor(*chain), deleted);
        EXPECT_FALSE(state->takeChainSendOutcome(*chain));
    }
    EXPECT_EQ(changes, 1);
}

TEST_F(AppStateTest, NetworkObserverOnlyStoresWhileLocked)
{
    auto state = makeState();
    // While locked, a network chosen by name is only stored: no polling starts and no request is
    // sent.
    state->setNetworkQml("polygon");
    EXPECT_EQ(prefs->text(AppState::networkKey), std::optional<std::string>("polygon"));
    EXPECT_FALSE(state->isPolling());
    EXPECT_EQ(server.receivedCount(), 0u);
    // Names are matched exactly, so "Polygon" matches none and the network stays polygon.
    state->setNetworkQml("Polygon"); // no such network: nothing changes
    EXPECT_EQ(state->network(), EvmNetwork::polygon);
    prefs->remove(AppState::networkKey);
    // With the key removed, setting the unchanged network writes it again, so an equal value is
    // not skipped.
    state->setNetwork(EvmNetwork::polygon); // the same value is written again
    EXPECT_EQ(prefs->text(AppState::networkKey), std::optional<std::string>("polygon"));
}

TEST_F(AppStateTest, NetworkChangeWhileUnlockedResetsBalancesAndRestartsPolling)
{
    auto state = makeState();
    state->didUnlock(KeyManager::derive(testPhrase));
    ASSERT_TRUE(waitUntil([&] { return state->balancesLoaded() && !timer->pending.empty(); }));
    // A failing EVM refresh leaves balanceError() set, which the network change must keep.
    evmFails = true;
    {
        auto step = state->refreshBalancesAsync();
        await(std::move(step));
    }
    ASSERT_TRUE(state->balanceError());
    evmFails = false;
    int balanceSignals = 0;
    QObject::connect(state.get(), &AppState::balancesChanged, [&] { ++balanceSignals; });
    // The log is cleared so the request counts at the end cover only the restarted loops.
    server.clearLog();
    // Each restarted loop's first fetch is held on the wire, so none can end early.
    evmGate.hold();
    const auto arrived = evmGate.arrived();
    // Each change, even to the same network, restarts polling; each new loop's first fetch must
    // reach the held gate, hence arrived + 1, then arrived + 2.
    state->setNetwork(EvmNetwork::baseSepolia);
    ASSERT_TRUE(arrivals(evmGate, arrived + 1));
    state->setNetwork(EvmNetwork::baseSepolia);
    ASSERT_TRUE(arrivals(evmGate, arrived + 2));
    // One balancesChanged per change, from the reset of the balances to zero.
    EXPECT_EQ(balanceSignals, 2);
    EXPECT_FALSE(state->balancesLoaded());
    EXPECT_EQ(state->balances().ethWei, 0);
    EXPECT_TRUE(state->balanceError()); // kept until a refresh succeeds
    EXPECT_TRUE(state->isPolling());
    evmGate.open();
    ASSERT_TRUE(waitUntil([&] { return state->balancesLoaded(); }));
    EXPECT_FALSE(state->balanceError());
    // 2 ETH in wei, the balance the test server answers once the gate opens.
    EXPECT_EQ(bigint::toDecimal(state->balances().ethWei), "2000000000000000000");
    settle();
    // The first loop's balance read was cancelled by the second change; the second loop
    // read the balance and the one token.
    EXPECT_EQ(requests("/evm", "eth_getBalance"), 2u);
    EXPECT_EQ(requests("/evm", "eth_call"), 1u);
}

TEST_F(AppStateTest, PriceObserversStoreAndRefresh)
{
    auto state = makeState();
    // The fiat currency is stored under PriceService::fiatKey and prices are fetched again.
    state->setFiatCurrency("EUR");
    EXPECT_EQ(prefs->text(PriceService::fiatKey), std::optional<std::string>("EUR"));
    ASSERT_TRUE(waitUntil([&] { return !state->fiatPrices().empty(); }));
    EXPECT_EQ(state->fiatPricesQml().value("BTC").toString(), "2.25");
    // Disabling prices stores false and empties the prices at once, not on the next fetch.
    state->setPricesEnabled(false);
    EXPECT_EQ(prefs->boolean(PriceService::enabledKey), std::optional<bool>(false));
    EXPECT_TRUE(state->fiatPrices().empty());
    state->setPricesEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !state->fiatPrices().empty(); }));
    EXPECT_EQ(prefs->boolean(PriceService::enabledKey), std::optional<bool>(true));
}

TEST_F(AppStateTest, SendRecordsGoToTheFrontAndStatusChangesAreSaved)
{
    auto state = makeState();
    auto make = [](std::string hash) {
        return TransactionRecord::make(std::move(hash), Asset::native(), "1",
                                       "0x0000000000000000000000000000000000000003", EvmNetwork::baseSepolia,
                                       TransactionRecord::Status::pending, std::chrono::system_clock::now());
    };
    // 200 older records, then 0xsame at the front: 201 in memory.
    for (int i = 0; i < 200; ++i) state->recordSend(make("0xold" + std::to_string(i)));
    state->recordSend(make("0xsame"));
    const TransactionRecord first = state->history().front();
    int changes = 0;
    QObject::connect(state.get(), &AppState::historyChanged, [&] { ++changes; });
    // The same transaction sent again (the same bytes signed anew) keeps its one record.
    state->recordSend(make("0xsame"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(state->history().size(), 201u);
    EXPECT_EQ(state->history().front(), first);
    EXPECT_EQ(state->history()[1].hash, "0xold199");
    // The saved file holds 200 records against 201 in memory, with 0xsame first, so the file keeps
    // the newest 200.
    auto saved = HistoryStore(historyStore->fileURL()).load();
    ASSERT_EQ(saved.size(), 200u);
    EXPECT_EQ(saved.front(), first);

    // A status change is applied in memory and saved straight away.
    state->updateRecord("0xsame", TransactionRecord::Status::confirmed);
    EXPECT_EQ(state->history()[0].status, TransactionRecord::Status::confirmed);
    saved = HistoryStore(historyStore->fileURL()).load();
    EXPECT_EQ(saved[0].status, TransactionRecord::Status::confirmed);
    EXPECT_EQ(std::count_if(saved.begin(), saved.end(), [](const auto& r) { return r.hash == "0xsame"; }), 1);

    std::filesystem::remove(historyStore->fileURL());
    // Hashes are matched exactly, so "0xSAME" finds no record and no file is written.
    state->updateRecord("0xSAME", TransactionRecord::Status::failed); // case matters: no such record
    EXPECT_FALSE(std::filesystem::exists(historyStore->fileURL()));
    EXPECT_EQ(state->history()[0].status, TransactionRecord::Status::confirmed);
}

TEST_F(AppStateTest, AHistoryThatCannotBeSavedIsKeptSaidOnceAndSavedWithTheNextChange)
{
    auto state = makeState();
    int announced = 0;
    QObject::connect(state.get(), &AppState::historySaveErrorChanged, [&] { ++announced; });
    auto make = [](std::string hash) {
        return TransactionRecord::make(std::move(hash), Asset::native(), "1",
                                       "0x0000000000000000000000000000000000000003", EvmNetwork::baseSepolia,
                                       TransactionRecord::Status::pending, std::chrono::system_clock::now());
    };
    EXPECT_EQ(state->historySaveErrorQml(), QString());
    // A folder where the history file goes: every save fails, as on a full disk.
    std::filesystem::create_directories(historyStore->fileURL() / "inside");
    state->recordSend(make("0x1"));
    state->recordSend(make("0x2"));
    // Three changes, all failing to save, announce the message only once.
    state->updateRecord("0x1", TransactionRecord::Status::confirmed);
    EXPECT_EQ(state->historySaveError(), std::optional<std::string>("The history could not be saved: Is a directory."));
    EXPECT_EQ(state->historySaveErrorQml(), QStringLiteral("The history could not be saved: Is a directory."));
    EXPECT_EQ(announced, 1);                // said once, not at every change
    ASSERT_EQ(state->history().size(), 2u); // nothing lost in memory
    EXPECT_EQ(state->history()[1].status, TransactionRecord::Status::confirmed);

    // Once saving works again, the next change writes everything and the message goes.
    std::filesystem::remove_all(historyStore->fileURL());
    // The first save that works writes both records, newest first: 0x2 at index 0, then 0x1 as
    // confirmed.
    state->updateRecord("0x2", TransactionRecord::Status::failed);
    EXPECT_EQ(state->historySaveError(), std::nullopt);
    EXPECT_EQ(announced, 2);
    const auto saved = HistoryStore(historyStore->fileURL()).load();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].hash, "0x2");
    EXPECT_EQ(saved[0].status, TransactionRecord::Status::failed);
    EXPECT_EQ(saved[1].status, TransactionRecord::Status::confirmed);

    // Deleting the wallet takes a standing message with the history.
    std::filesystem::remove(historyStore->fileURL());
    // Saving is blocked again so a message is standing when the wallet is deleted.
    std::filesystem::create_directories(historyStore->fileURL() / "inside");
    state->recordSend(make("0x3"));
    ASSERT_TRUE(state->historySaveError());
    std::filesystem::remove_all(historyStore->fileURL());
    state->walletDeleted();
    // Deletion clears the standing history message together with the history.
    EXPECT_EQ(state->historySaveError(), std::nullopt);
}

TEST_F(AppStateTest, DeletingTheWalletTakesWhatCutShortSavesLeft)
{
    auto state = makeState();
    sealedWallet();
    // What a crash between writing and renaming leaves: hidden copies of the vault and the history.
    writeFile(folder.path() / ".vault.json.tmp-0123456789ab", readFile(keyManager->vaultURL()));
    writeFile(folder.path() / ".history.json.tmp-ba9876543210", "[]");
    // A price cache that deletion must leave in place.
    writeFile(folder.path() / "prices.json", "{}");
    // The settings screen's deletion: the vault goes, then the central state forgets the wallet.
    keyManager->deleteVault();
    state->walletDeleted();
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        // No name containing "vault" or "history" may remain, which covers the hidden temporary
        // copies as well as the real files.
        EXPECT_EQ(name.find("vault"), std::string::npos) << name;
        EXPECT_EQ(name.find("history"), std::string::npos) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "prices.json")); // the price cache stays
    // Waited for, as the close is not required to have happened when walletDeleted returns.
    EXPECT_TRUE(waitUntil([&] { return bitcoin->closeCalls == 1; }));
}

} // namespace
} // namespace tarnwell::testing
