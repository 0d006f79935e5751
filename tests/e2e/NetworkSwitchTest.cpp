// Switching the active network from the settings sheet with the mouse, while the home
// screen behind it shows balances: every network to and from every other, also quickly in a row.

#include "e2e/E2eFixture.h"

#include "App/Screens/Settings/SettingsController.h"
#include "Models/Network.h"

namespace tarnwell::testing {
namespace {

QString pickerLabel(Network network)
{
    const ChainConfig& config = networkConfig(network);
    return QString::fromStdString(config.displayName) + (config.isTestnet ? QStringLiteral(" (testnet)") : QString());
}

class NetworkSwitchTest : public E2eTest {
protected:
    void switchTo(WalletWindow& app, Network network)
    {
        app.choose(QStringLiteral("networkPicker"), pickerLabel(network));
        ASSERT_TRUE(waitFor([&] { return app.state().network() == network; })) << pickerLabel(network).toStdString();
        EXPECT_EQ(app.find(QStringLiteral("networkPicker"))->property("displayText").toString(), pickerLabel(network));
        EXPECT_EQ(app.shows(QStringLiteral("mainnetWarning")), !networkConfig(network).isTestnet);
    }
};

TEST_F(NetworkSwitchTest, EveryNetworkToAndFromEveryOtherWithBalancesShowing)
{
    presetNodeEndpoints();
    auto app = start();
    importWallet(*app);
    waitForBalances(*app);
    app->screenshot("home-base-sepolia");
    openSettings(*app);
    app->screenshot("settings-network");

    const auto& networks = allNetworks();
    // Each pair in both directions, the balances of each network loaded before the next switch.
    for (Network from : networks)
        for (Network to : networks) {
            if (from == to) continue;
            switchTo(*app, from);
            waitForBalances(*app);
            switchTo(*app, to);
            waitForBalances(*app);
            EXPECT_EQ(app->state().balances().ethWei, BigUInt(100) * bigint::pow10(18)) << rawValue(to);
        }
    app->screenshot("settings-mainnet-warning");

    // Quickly in a row: no waiting for any balance between the clicks.
    for (int round = 0; round < 2; ++round) {
        for (auto it = networks.begin(); it != networks.end(); ++it) switchTo(*app, *it);
        for (auto it = networks.rbegin(); it != networks.rend(); ++it) switchTo(*app, *it);
    }
    ASSERT_EQ(app->state().network(), Network::baseSepolia);
    closeSheet(*app);
    waitForBalances(*app);
    EXPECT_EQ(app->text(QStringLiteral("amount_USDC")), QStringLiteral("1000"));
    app->screenshot("home-after-switches");
}

} // namespace
} // namespace tarnwell::testing
