// Switching the active network from the settings sheet with the mouse, while the home
// screen behind it shows balances: every network to and from every other, also quickly in a row.

#include "e2e/E2eFixture.h"

#include "App/Screens/Settings/SettingsController.h"
#include "Chains/Ethereum/Balances.h"
#include "Chains/Ethereum/Network.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace tarnwell::testing {
namespace {

QString pickerLabel(EvmNetwork network)
{
    const ChainConfig& config = networkConfig(network);
    return QString::fromStdString(config.displayName) + (config.isTestnet ? QStringLiteral(" (testnet)") : QString());
}

// A walk from start back to start that takes every ordered pair of distinct networks exactly once:
// each network has as many ways in as out, so such a circuit exists (Hierholzer's construction).
std::vector<EvmNetwork> everyPairOnce(EvmNetwork start)
{
    const auto& networks = allNetworks();
    const std::size_t count = networks.size();
    std::vector<std::size_t> nextTarget(count, 0);
    std::vector<std::size_t> path{
        static_cast<std::size_t>(std::find(networks.begin(), networks.end(), start) - networks.begin())};
    std::vector<EvmNetwork> circuit;
    while (!path.empty()) {
        const std::size_t at = path.back();
        if (nextTarget[at] == at) ++nextTarget[at];
        if (nextTarget[at] < count) {
            path.push_back(nextTarget[at]++);
        } else {
            circuit.push_back(networks[at]);
            path.pop_back();
        }
    }
    std::reverse(circuit.begin(), circuit.end());
    return circuit;
}

class NetworkSwitchTest : public E2eTest {
protected:
    void switchTo(WalletWindow& app, EvmNetwork network)
    {
        app.choose(QStringLiteral("networkPicker"), pickerLabel(network));
        ASSERT_TRUE(waitUntil([&] { return app.state().network() == network; })) << pickerLabel(network).toStdString();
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
    // Each pair in both directions once, the balances of each network loaded before the next switch.
    const std::vector<EvmNetwork> walk = everyPairOnce(app->state().network());
    std::set<std::pair<EvmNetwork, EvmNetwork>> pairs;
    for (std::size_t i = 1; i < walk.size(); ++i) {
        pairs.emplace(walk[i - 1], walk[i]);
        switchTo(*app, walk[i]);
        waitForBalances(*app);
        EXPECT_EQ(app->state().balances().ethWei, BigUInt(100) * bigint::pow10(18)) << rawValue(walk[i]);
    }
    EXPECT_EQ(pairs.size(), networks.size() * (networks.size() - 1));
    EXPECT_EQ(pairs.size(), walk.size() - 1);
    app->screenshot("settings-mainnet-warning");

    // Quickly in a row: no waiting for any balance between the clicks.
    for (int round = 0; round < 2; ++round) {
        for (auto it = networks.begin(); it != networks.end(); ++it) switchTo(*app, *it);
        for (auto it = networks.rbegin(); it != networks.rend(); ++it) switchTo(*app, *it);
    }
    ASSERT_EQ(app->state().network(), EvmNetwork::baseSepolia);
    closeSheet(*app);
    waitForBalances(*app);
    EXPECT_EQ(app->text(QStringLiteral("amount_USDC")), QStringLiteral("1000"));
    app->screenshot("home-after-switches");
}

} // namespace
} // namespace tarnwell::testing
