#include "AppStateFixture.h"

namespace tarnwell::testing {
namespace {

TEST_F(AppStateTest, ConstructionReadsThePreferencesAndWritesNone)
{
    struct Case {
        const char* name;
        std::optional<PreferenceValue> network, enabled, fiat;
        Network expectedNetwork;
        bool expectedEnabled;
        std::string expectedFiat;
    };
    const Case cases[] = {
        {"nothing stored", {}, {}, {}, Network::baseSepolia, true, "USD"},
        {"polygon", std::string("polygon"), false, std::string("EUR"), Network::polygon, false, "EUR"},
        {"wrong case", std::string("Polygon"), true, std::string("GBP"), Network::baseSepolia, true, "GBP"},
        {"other chain", std::string("solana"), std::string("false"), {}, Network::baseSepolia, true, "USD"},
        {"number for network", std::int64_t{3}, std::int64_t{0}, std::int64_t{1}, Network::baseSepolia, true, "USD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs = std::make_shared<MemoryPreferences>();
        const std::pair<const char*, const std::optional<PreferenceValue>*> stored[] = {
            {AppState::networkKey, &c.network},
            {PriceService::enabledKey, &c.enabled},
            {PriceService::fiatKey, &c.fiat}};
        for (const auto& [key, value] : stored)
            if (*value) prefs->set(key, **value);
        auto state = makeState();
        EXPECT_EQ(state->network(), c.expectedNetwork);
        EXPECT_EQ(state->pricesEnabled(), c.expectedEnabled);
        EXPECT_EQ(state->fiatCurrency(), c.expectedFiat);
        for (const auto& [key, value] : stored) EXPECT_EQ(prefs->value(key), *value) << key;
        EXPECT_FALSE(state->isPolling());
    }
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(AppStateTest, PhaseFollowsTheVaultFileOnly)
{
    EXPECT_EQ(makeState()->phase(), AppState::Phase::Onboarding);
    EXPECT_EQ(makeState()->phase(), AppState::Phase::Onboarding);
    writeFile(keyManager->vaultURL(), "not a vault");
    EXPECT_EQ(makeState()->phase(), AppState::Phase::Locked);
    EXPECT_EQ(makeState()->phase(), AppState::Phase::Locked);
}

// The currency is chosen in the settings sheet only: QML reads it from the state, never writes it there.
TEST_F(AppStateTest, TheCurrencyIsReadOnlyForQml)
{
    const auto state = makeState();
    const QMetaObject* meta = state->metaObject();
    const QMetaProperty currency = meta->property(meta->indexOfProperty("fiatCurrency"));
    ASSERT_TRUE(currency.isValid());
    EXPECT_FALSE(currency.isWritable());
    EXPECT_FALSE(state->setProperty("fiatCurrency", QStringLiteral("EUR")));
    EXPECT_EQ(state->fiatCurrency(), "USD");
}

TEST_F(AppStateTest, FreshStateStartsEveryChainOnItsTestNetwork)
{
    prefs->set(std::string(SolanaService::networkKey), std::string("mainnet"));
    auto state = makeState();
    EXPECT_EQ(state->solNetworkQml(), "devnet");
    EXPECT_EQ(state->tonNetworkQml(), "testnet");
    EXPECT_EQ(state->tronNetworkQml(), "nile");
    EXPECT_EQ(state->xrplNetworkQml(), "testnet");
    EXPECT_EQ(state->btcNetworkQml(), "signet");
    EXPECT_FALSE(state->addressQml().isValid());
    EXPECT_FALSE(state->solBalancesQml().isValid());
    EXPECT_EQ(state->balancesQml().value("native").toString(), "0");
    EXPECT_FALSE(state->balancesLoaded());
}

TEST_F(AppStateTest, HistoryComesFromTheFile)
{
    EXPECT_TRUE(makeState()->history().empty());
    const auto record = TransactionRecord::make("0xabc", Asset::native(), 5,
                                                "0x0000000000000000000000000000000000000001", Network::baseSepolia,
                                                TransactionRecord::Status::confirmed, std::chrono::system_clock::now());
    historyStore->save({record});
    auto state = makeState();
    ASSERT_EQ(state->history().size(), 1u);
    EXPECT_EQ(state->history()[0].hash, "0xabc");
    const auto list = state->historyQml();
    ASSERT_EQ(list.size(), 1);
    const auto map = list[0].toMap();
    EXPECT_EQ(map.value("status").toString(), "confirmed");
    EXPECT_EQ(map.value("network").toString(), "baseSepolia");
    EXPECT_EQ(map.value("amountUnits").toString(), "5");
    EXPECT_TRUE(map.value("date").toDateTime().isValid());
}

TEST_F(AppStateTest, EachRpcCallGivesAFreshClientOverTheEndpoints)
{
    auto state = makeState();
    auto first = state->rpc();
    auto second = state->rpc();
    EXPECT_NE(first.get(), second.get());
    ASSERT_FALSE(first->urls().empty());
    EXPECT_EQ(first->urls().front(), server.baseUrl() + "/evm");
}

} // namespace
} // namespace tarnwell::testing

namespace tarnwell::testing {
namespace {

TEST_F(AppStateTest, ProductionBitcoinBackendWrapsTheServiceInTheDataFolder)
{
    auto backend = makeBitcoinBackend(folder.path(), defaultHttpClient(), prefs, clock);
    ASSERT_TRUE(backend->service());
    EXPECT_EQ(backend->service()->dataDir(), folder.path());
    EXPECT_FALSE(backend->isConfigured());
    EXPECT_EQ(backend->currentNetwork(), btc::Network::signet);
    EXPECT_EQ(BitcoinBackend::databaseFileName(btc::Network::mainnet), "btcwallet-mainnet.sqlite");
    EXPECT_EQ(BitcoinBackend::scanFlagKey(btc::Network::signet), "tarnwell.bitcoin.scanned.signet");
    EXPECT_EQ(BitcoinBackend::scanFlagKey(btc::Network::mainnet), BitcoinService::scanFlagKey(btc::Network::mainnet));
    EXPECT_EQ(folder.path() / BitcoinBackend::databaseFileName(btc::Network::signet),
              BitcoinService::databasePath(folder.path(), btc::Network::signet));
}

} // namespace
} // namespace tarnwell::testing
