/*
 * Tests ReceiveController against a FakeWalletContext whose address and network the test sets
 * directly. The first test walks one controller through several addresses and checks that showsQR,
 * qrSource, hasAddress and address agree for each. The second test counts changed signals when the
 * network switches and reads the caption with its chain ID.
 */
#include "App/Screens/Receive/ReceiveController.h"
#include "App/Support/FakeWalletContext.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

using testing::FakeWalletContext;

// A QR code is drawn only where one can be made of the address; otherwise nothing stands in its place.
TEST(ReceiveControllerTest, QRCodeOnlyWhereOneCanBeMade)
{
    struct Case {
        const char* name;
        std::optional<std::string> address;
        bool showsQR;
    };
    // An empty string counts as no address. 2400 characters exceed what a QR code holds, yet the
    // address itself is still reported.
    const Case cases[] = {
        {"an EVM address", std::string(testing::evmTestAddress), true},
        {"no address", std::nullopt, false},
        {"an empty address", std::string(), false},
        {"longer than any QR code holds", std::string(2400, 'a'), false},
    };
    auto context = std::make_shared<FakeWalletContext>();
    ReceiveController controller;
    controller.setContext(context);
    for (const auto& c : cases) {
        context->setAddress(c.address);
        EXPECT_EQ(controller.showsQR(), c.showsQR) << c.name;
        EXPECT_EQ(controller.qrSource().isEmpty(), !c.showsQR) << c.name;
        EXPECT_EQ(controller.hasAddress(), c.address && !c.address->empty()) << c.name;
        EXPECT_EQ(controller.address().toStdString(), c.address.value_or("")) << c.name;
    }
}

TEST(ReceiveControllerTest, CaptionNamesTheSelectedNetworkAndItsChain)
{
    auto context = std::make_shared<FakeWalletContext>();
    ReceiveController controller;
    controller.setContext(context);
    int changes = 0;
    // Counts emissions of changed, so the network switch is shown to signal exactly once.
    QObject::connect(&controller, &ReceiveController::changed, [&changes] { ++changes; });
    EXPECT_EQ(controller.caption(),
              QStringLiteral("Send only assets on Base Sepolia (chain ID 84532) to this address."));
    context->setNetwork(EvmNetwork::ethereum);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller.network(), QStringLiteral("ethereum"));
    EXPECT_EQ(controller.caption(), QStringLiteral("Send only assets on Ethereum (chain ID 1) to this address."));
}

} // namespace
} // namespace tarnwell
