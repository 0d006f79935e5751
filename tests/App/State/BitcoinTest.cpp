#include "AppStateFixture.h"

#include "App/OffThread.h"
#include "fakes/FakeEsplora.h"

#include <algorithm>
#include <array>

// The central state over the real Bitcoin service with its databases on disk, against a
// local Esplora whose answers the test holds.

namespace tarnwell::testing {
namespace {

class AppStateBitcoinTest : public AppStateTest {
protected:
    AppStateBitcoinTest()
    {
        esplora.setBeforeAnswer([this] { esploraGate.pass(); });
        service = std::make_shared<BitcoinService>(folder.path(), std::make_shared<LoopbackOnlyHttp>(), prefs, clock,
                                                   esplora.origin(), "http://127.0.0.1:1");
    }
    ~AppStateBitcoinTest() override { esploraGate.open(); }

    std::unique_ptr<AppState> makeWalletState()
    {
        auto s = services();
        s.bitcoin = makeBitcoinBackend(service);
        return std::make_unique<AppState>(std::move(s));
    }

    std::vector<std::string> bitcoinFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().filename().string().rfind("btcwallet-", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Nothing of a deleted wallet is left or shown.
    void expectNothingOfTheDeletedWallet(const AppState& state)
    {
        EXPECT_EQ(state.phase(), AppState::Phase::Onboarding);
        EXPECT_EQ(bitcoinFiles(), std::vector<std::string>{});
        EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.scanned.signet"));
        EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.scanned.mainnet"));
        EXPECT_FALSE(service->isConfigured());
        EXPECT_FALSE(state.address() || state.solana().address() || state.tron().address() || state.xrpl().address()
                     || state.ton().address());
        EXPECT_FALSE(state.bitcoin().balances() || state.solana().balances() || state.tron().balances()
                     || state.xrpl().balances() || state.ton().balances());
        EXPECT_FALSE(state.bitcoin().error() || state.solana().error() || state.tron().error() || state.xrpl().error()
                     || state.ton().error() || state.balanceError());
        EXPECT_FALSE(state.bitcoin().syncing());
        EXPECT_FALSE(state.balancesLoaded());
    }

    // The wallet's first receive address on signet, worked out in a folder of its own.
    std::string firstReceiveAddress()
    {
        TempFolder elsewhere;
        BitcoinService probe(elsewhere.path(), std::make_shared<LoopbackOnlyHttp>(),
                             std::make_shared<MemoryPreferences>(), clock, "http://127.0.0.1:1", "http://127.0.0.1:1");
        probe.configure(testPhrase);
        return probe.receiveAddress();
    }

    // Declared before the fake Esplora, whose handlers wait on it.
    Gate esploraGate;
    FakeEsplora esplora{btc::Network::signet};
    std::shared_ptr<BitcoinService> service;
};

// The five set-up tasks of an unlock are each held at their first request when the wallet
// is deleted; then they are let go one by one, in every order. None of them publishes or
// writes anything, and the next wallet's first scan still runs in full.
TEST_F(AppStateBitcoinTest, DeletingWhileEverySetUpIsHeldLeavesNothingWhateverOrderTheyEnd)
{
    auto state = makeWalletState();
    const auto wallet = KeyManager::derive(testPhrase);
    const std::array<std::pair<const char*, Gate*>, 5> setUps{
        {{"bitcoin", &esploraGate}, {"solana", &solGate}, {"tron", &tronGate}, {"xrpl", &xrplGate}, {"ton", &tonGate}}};
    std::array<int, 5> order{0, 1, 2, 3, 4};
    do {
        std::string trace = "released";
        for (int i : order) trace += std::string(" ") + setUps[i].first;
        SCOPED_TRACE(trace);
        std::array<std::size_t, 5> before{}; // arrivals so far, per set-up
        for (std::size_t i = 0; i < setUps.size(); ++i) {
            setUps[i].second->hold();
            before[i] = setUps[i].second->arrived();
        }
        evmGate.hold();
        const auto evmBefore = evmGate.arrived();
        timer->pending.clear();

        state->didUnlock(wallet);
        // Bitcoin's set-up is inside its first scan once it syncs (a request of the last
        // round's cancelled scan may still reach the server, so arrivals do not tell).
        ASSERT_TRUE(waitUntil([&] { return state->bitcoin().syncing(); }));
        for (std::size_t i = 1; i < setUps.size(); ++i)
            ASSERT_TRUE(arrivals(*setUps[i].second, before[i] + 1)) << setUps[i].first;
        ASSERT_TRUE(arrivals(evmGate, evmBefore + 1)); // the poll loop's first fetch
        // Every chain is set up and inside its first refresh; Bitcoin's database exists.
        ASSERT_TRUE(state->solana().address() && state->tron().address() && state->xrpl().address()
                    && state->ton().address());
        ASSERT_TRUE(std::filesystem::exists(folder.path() / "btcwallet-signet.sqlite"));

        state->walletDeleted();
        expectNothingOfTheDeletedWallet(*state);
        for (int i : order) {
            setUps[i].second->open();
            settle();
            expectNothingOfTheDeletedWallet(*state);
        }
        evmGate.open();
        settle();
        expectNothingOfTheDeletedWallet(*state);
        EXPECT_TRUE(timer->pending.empty()); // the stopped loop never paused for another cycle
    } while (std::next_permutation(order.begin(), order.end()));

    // The next phrase is scanned in full and shows what it holds.
    const std::string address = firstReceiveAddress();
    esplora.fund(address, 73'000, 150);
    state->didUnlock(wallet);
    ASSERT_TRUE(waitUntil([&] { return state->bitcoin().balances().has_value() && !state->bitcoin().syncing(); }));
    EXPECT_EQ(state->bitcoin().balances()->confirmedSats, 73'000u);
    EXPECT_EQ(prefs->boolean("tarnwell.bitcoin.scanned.signet"), std::optional<bool>(true));
}

// Deleted before any set-up has come back: the set-ups' own work (opening the database,
// configuring the services) finishes in whatever order and publishes nothing.
TEST_F(AppStateBitcoinTest, DeletingRightAfterUnlockLetsNoSetUpPublishOrWrite)
{
    auto state = makeWalletState();
    const auto wallet = KeyManager::derive(testPhrase);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        state->didUnlock(wallet);
        state->walletDeleted();
        settle();
        expectNothingOfTheDeletedWallet(*state);
    }
}

// A switch whose new wallet cannot be opened leaves the service, the stored choice and the
// published fields on the old network, and says why where the switch was made.
TEST_F(AppStateBitcoinTest, FailedSwitchLeavesEverythingOnTheOldNetwork)
{
    sealedWallet();
    auto state = makeWalletState();
    service->configure(testPhrase);
    await(state->refreshBitcoinAsync());
    ASSERT_TRUE(state->bitcoin().balances());
    ASSERT_FALSE(state->bitcoin().error());
    // Something that is no database stands where mainnet's would be.
    std::filesystem::create_directories(folder.path() / "btcwallet-mainnet.sqlite");
    std::vector<bool> switching;
    QObject::connect(&state->bitcoin(), &BitcoinChainState::switchingChanged,
                     [&] { switching.push_back(state->bitcoin().switching()); });

    const auto failure = [&] {
        auto step = state->switchBitcoinNetworkAsync(btc::Network::mainnet, SecureString(testPassword));
        return await(std::move(step));
    }();
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
    EXPECT_EQ(switching, (std::vector<bool>{true, false}));
    EXPECT_EQ(service->currentNetwork(), btc::Network::signet);
    EXPECT_TRUE(service->isConfigured());
    EXPECT_FALSE(prefs->contains(std::string(BitcoinService::networkKey)));
    EXPECT_EQ(state->bitcoin().network(), btc::Network::signet);
    EXPECT_TRUE(state->bitcoin().balances());
    EXPECT_FALSE(state->bitcoin().error()); // the failure is the switch's own, not a refresh's

    // Later refreshes still reach the signet wallet, and the next start opens signet.
    const auto asked = esplora.server().receivedCount();
    await(state->refreshBitcoinAsync());
    EXPECT_GT(esplora.server().receivedCount(), asked);
    EXPECT_FALSE(state->bitcoin().error());
    BitcoinService next(folder.path() / "next", std::make_shared<LoopbackOnlyHttp>(), prefs, clock, esplora.origin(),
                        "http://127.0.0.1:1");
    next.configure(testPhrase);
    EXPECT_EQ(next.currentNetwork(), btc::Network::signet);
}

// While a scan waits on Esplora, revealing an address and switching the network go ahead.
TEST_F(AppStateBitcoinTest, AHeldScanBlocksNeitherAddressRevealNorSwitch)
{
    sealedWallet();
    auto state = makeWalletState();
    service->configure(testPhrase);
    esploraGate.hold();
    auto scan = state->refreshBitcoinAsync();
    ASSERT_TRUE(arrivals(esploraGate, 1));
    EXPECT_TRUE(state->bitcoin().syncing());

    auto svc = service;
    auto reveal = offThread([svc] { return svc->receiveAddress(); });
    ASSERT_TRUE(waitUntil([&] { return reveal.isFinished(); }));
    ASSERT_TRUE(reveal.result().value);
    EXPECT_EQ(reveal.result().value->rfind("tb1q", 0), 0u);

    auto switching = state->switchBitcoinNetworkAsync(btc::Network::mainnet, SecureString(testPassword));
    EXPECT_TRUE(state->bitcoin().switching());
    ASSERT_TRUE(waitUntil([&] { return state->bitcoin().network() == btc::Network::mainnet; }));
    EXPECT_EQ(service->currentNetwork(), btc::Network::mainnet);
    EXPECT_TRUE(state->bitcoin().switching()); // until the new network's first sync has ended
    esploraGate.open();
    EXPECT_EQ(await(std::move(switching)), std::nullopt);
    await(std::move(scan));
    settle();
    EXPECT_FALSE(state->bitcoin().switching());
    EXPECT_FALSE(state->bitcoin().syncing());
    EXPECT_EQ(state->bitcoin().balances(), std::optional(BitcoinBackend::Balance{0, 0}));
    // The abandoned signet scan kept nothing: its first full scan is still to run.
    EXPECT_FALSE(prefs->contains("tarnwell.bitcoin.scanned.signet"));
    EXPECT_EQ(prefs->boolean("tarnwell.bitcoin.scanned.mainnet"), std::optional<bool>(true));
}

// Offline at start: a wallet never scanned has no balance to show (the screen says it has not
// been scanned yet); one scanned before shows its stored balance beside the failure.
TEST_F(AppStateBitcoinTest, OfflineStartShowsAStoredBalanceOnlyOnceScanned)
{
    const auto offlineState = [&](const std::filesystem::path& dataFolder) {
        auto offline = std::make_shared<BitcoinService>(dataFolder, std::make_shared<LoopbackOnlyHttp>(), prefs, clock,
                                                        "http://127.0.0.1:1", "http://127.0.0.1:1");
        auto s = services();
        s.bitcoin = makeBitcoinBackend(offline);
        s.dataFolder = dataFolder;
        offline->configure(testPhrase);
        return std::make_unique<AppState>(std::move(s));
    };
    {
        auto state = offlineState(folder.path());
        await(state->refreshBitcoinAsync());
        EXPECT_TRUE(state->bitcoin().error());
        EXPECT_FALSE(state->bitcoin().balances());
    }
    // Scanned once while online, with coins...
    esplora.fund(firstReceiveAddress(), 42'000, 120);
    {
        auto state = makeWalletState();
        service->configure(testPhrase);
        await(state->refreshBitcoinAsync());
        ASSERT_EQ(state->bitcoin().balances(), std::optional(BitcoinBackend::Balance{42'000, 0}));
        service->close();
    }
    // ...then started offline: the stored balance shows, and so does why it is not fresh.
    auto state = offlineState(folder.path());
    await(state->refreshBitcoinAsync());
    EXPECT_TRUE(state->bitcoin().error());
    EXPECT_EQ(state->bitcoin().balances(), std::optional(BitcoinBackend::Balance{42'000, 0}));
}

// Every start of a scanned wallet: its stored balance shows while the session's first sync
// is still held, and the sync's result replaces it.
TEST_F(AppStateBitcoinTest, AScannedWalletShowsItsStoredBalanceWhileItsFirstSyncIsHeld)
{
    esplora.fund(firstReceiveAddress(), 42'000, 120);
    {
        auto state = makeWalletState();
        service->configure(testPhrase);
        await(state->refreshBitcoinAsync());
        ASSERT_EQ(state->bitcoin().balances(), std::optional(BitcoinBackend::Balance{42'000, 0}));
    }
    auto state = makeWalletState();
    service->configure(testPhrase);
    esploraGate.hold();
    const std::size_t asked = esploraGate.arrived();
    auto sync = state->refreshBitcoinAsync();
    // The stored balance is published before the sync's first request goes out.
    ASSERT_TRUE(arrivals(esploraGate, asked + 1));
    EXPECT_TRUE(state->bitcoin().syncing());
    EXPECT_EQ(state->bitcoin().balances(), std::optional(BitcoinBackend::Balance{42'000, 0}));
    esplora.fund(firstReceiveAddress(), 8'000, 121);
    esploraGate.open();
    await(std::move(sync));
    EXPECT_FALSE(state->bitcoin().syncing());
    EXPECT_EQ(state->bitcoin().balances(), std::optional(BitcoinBackend::Balance{50'000, 0}));
}

} // namespace
} // namespace tarnwell::testing
