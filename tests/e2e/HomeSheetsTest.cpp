// The home screen's sheets as a person meets them: a currency switch with old prices in the
// cache and a slow price server, the new-window shortcut while a sheet is open, and one Send
// sheet while the network is switched in a second window.

#include "e2e/E2eFixture.h"

#include "App/NetworkInfo.h"
#include "Chains/Ethereum/Network.h"
#include "Services/PriceService.h"
#include "Utils/Decimal.h"
#include "fakes/FakeHttpServer.h"
#include "fakes/Gate.h"
#include "interop/evm/AnvilNode.h"

#include <fstream>

namespace tarnwell::testing {
namespace {

constexpr const char* friendAddress = "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045";

QString pickerLabel(EvmNetwork network)
{
    const ChainConfig& config = networkConfig(network);
    return QString::fromStdString(config.displayName) + (config.isTestnet ? QStringLiteral(" (testnet)") : QString());
}

// "≈ " and the fiat text of 100 ETH at `price` in `currency`, as the home screen writes it.
QString hundredEther(const char* price, const char* currency)
{
    const Decimal value = *Decimal::parse("100") * *Decimal::parse(price);
    return QStringLiteral("≈ ") + QString::fromStdString(PriceService::formatFiat(value, currency));
}

class HomeSheetsTest : public E2eTest {
protected:
    // Switches the EVM network from the settings sheet of the window driven now.
    void switchInSettings(WalletWindow& app, EvmNetwork network)
    {
        openSettings(app);
        app.choose(QStringLiteral("networkPicker"), pickerLabel(network));
        ASSERT_TRUE(waitUntil([&] { return app.state().network() == network; }));
        closeSheet(app);
    }

    QString sendBadge(WalletWindow& app)
    {
        QQuickItem* badge = app.find(QStringLiteral("sendBadge"));
        return badge ? badge->property("label").toString() : QStringLiteral("<no badge>");
    }
};

TEST_F(HomeSheetsTest, ACurrencySwitchNeverShowsTheOldCurrencysFigures)
{
    // Prices fetched an hour ago, and a price server that is down, then slow.
    Gate priceGate;
    std::atomic<bool> down{true};
    FakeHttpServer prices;
    prices.on("GET", "*", [&](const FakeHttpServer::Request&) -> FakeHttpServer::Reply {
        priceGate.pass();
        if (down) return {503, "down", "text/plain"};
        nlohmann::json body = nlohmann::json::object();
        for (const auto& id : PriceService::allCoinIDs()) body[id] = {{"usd", 2100}, {"cad", 2900}, {"eur", 1900}};
        return {200, body.dump()};
    });
    pricesBase = prices.baseUrl();
    PriceService::Cache old{std::chrono::system_clock::now() - std::chrono::hours(1), {}};
    for (const auto& id : PriceService::allCoinIDs()) old.prices[id] = {{"usd", 2000}, {"cad", 2800}, {"eur", 1800}};
    {
        std::ofstream out(dataFolder / "prices.json");
        out << PriceService::encodeCache(old);
    }
    presetEndpoints(evmNode().url());
    auto app = start();
    // Whatever happens below, nothing stays held when the application quits.
    struct Opener {
        Gate& gate;
        ~Opener() { gate.open(); }
    } opener{priceGate};
    importWallet(*app);
    waitForBalances(*app);
    ASSERT_TRUE(waitUntil([&] { return app->text(QStringLiteral("nativeFiat")) == hundredEther("2000", "USD"); }))
        << app->text(QStringLiteral("nativeFiat")).toStdString();
    app->screenshot(QStringLiteral("home-usd"));

    QQuickItem* fiat = app->find(QStringLiteral("nativeFiat"));
    ASSERT_TRUE(fiat);
    priceGate.hold();
    down = false;
    const std::size_t asked = priceGate.arrived();
    openSettings(*app);
    // What the line reads each time the prices or the currency change, from the click on.
    QStringList seen;
    const auto look = [&] { seen << fiat->property("text").toString(); };
    QObject::connect(&app->state(), &AppState::fiatPricesChanged, fiat, look);
    QObject::connect(&app->state(), &AppState::fiatCurrencyChanged, fiat, look);

    QQuickItem* euro = app->findText(QStringLiteral("EUR"), app->find(QStringLiteral("currencyPicker")));
    ASSERT_TRUE(euro);
    app->click(euro);
    ASSERT_TRUE(waitUntil([&] { return app->state().fiatCurrency() == "EUR"; }));
    // The cache's euro figure at once, while the server still holds its answer.
    ASSERT_TRUE(waitUntil([&] { return priceGate.arrived() > asked; }));
    app->settle();
    EXPECT_EQ(fiat->property("text").toString(), hundredEther("1800", "EUR"));
    app->screenshot(QStringLiteral("home-eur-from-cache"));
    priceGate.open();
    ASSERT_TRUE(waitUntil([&] { return fiat->property("text").toString() == hundredEther("1900", "EUR"); }))
        << fiat->property("text").toString().toStdString();
    closeSheet(*app);
    const QStringList allowed{hundredEther("1800", "EUR"), hundredEther("1900", "EUR")};
    ASSERT_FALSE(seen.isEmpty());
    for (const QString& text : seen) EXPECT_TRUE(allowed.contains(text)) << text.toStdString();
}

// A refresh started with the endpoint of before a save ends after the refresh the save
// started: the balances of the working endpoint show, and the old failure never does.
TEST_F(HomeSheetsTest, AnOlderRefreshsFailureNeverCoversANewerSuccess)
{
    AnvilNode& node = evmNode();
    Gate oldGate;
    FakeHttpServer oldEndpoint;
    oldEndpoint.on("POST", "*", [&](const FakeHttpServer::Request& request) -> FakeHttpServer::Reply {
        oldGate.pass();
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        const nlohmann::json id = body.is_object() ? body.value("id", nlohmann::json(1)) : nlohmann::json(1);
        return {200, nlohmann::json{{"jsonrpc", "2.0"},
                                    {"id", id},
                                    {"error", {{"code", -32000}, {"message", "the old endpoint is gone"}}}}
                         .dump()};
    });
    // The poll loop asks for prices once its EVM refresh has ended: the sign that the old one is over.
    Gate priceGate;
    FakeHttpServer prices;
    prices.on("GET", "*", [&](const FakeHttpServer::Request&) -> FakeHttpServer::Reply {
        priceGate.pass();
        return {503, "down", "text/plain"};
    });
    pricesBase = prices.baseUrl();
    presetEndpoints(oldEndpoint.baseUrl());
    oldGate.hold();
    auto app = start();
    struct Opener {
        Gate& gate;
        ~Opener() { gate.open(); }
    } opener{oldGate};
    importWallet(*app);
    ASSERT_TRUE(waitUntil([&] { return oldGate.arrived() >= 1; }));

    openSettings(*app);
    app->type(QStringLiteral("rpcField"), QString::fromStdString(node.url()));
    app->click(QStringLiteral("saveButton"));
    closeSheet(*app);
    waitForBalances(*app);
    EXPECT_EQ(app->text(QStringLiteral("nativeAmount")), QStringLiteral("100 ETH"));
    const std::size_t asked = priceGate.arrived();

    oldGate.open();
    ASSERT_TRUE(waitUntil([&] { return priceGate.arrived() > asked; }));
    app->settle();
    EXPECT_FALSE(app->state().balanceError()) << *app->state().balanceError();
    EXPECT_FALSE(app->shows(QStringLiteral("refreshFailed")))
        << app->text(QStringLiteral("refreshFailed")).toStdString();
    EXPECT_EQ(app->text(QStringLiteral("nativeAmount")), QStringLiteral("100 ETH"));
    app->screenshot(QStringLiteral("home-newer-refresh-holds"));
}

TEST_F(HomeSheetsTest, NewWindowShortcutWorksWhileASheetIsOpen)
{
    auto app = start();
    importWallet(*app);
    app->click(QStringLiteral("sendButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendForm")); }));
    app->key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return app->windows().size() == 2; }));
    EXPECT_TRUE(app->shows(QStringLiteral("sendForm"))); // the sheet stays as it was
    closeSheet(*app, QStringLiteral("cancelButton"));

    openSettings(*app);
    app->key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return app->windows().size() == 3; }));
    EXPECT_TRUE(app->shows(QStringLiteral("settingsView")));
    // Each new window shows the home screen of the same open wallet.
    for (QQuickWindow* window : app->windows()) {
        app->drive(window);
        EXPECT_TRUE(app->shows(QStringLiteral("homeView")));
    }
}

// A closed window goes with its shortcut, the first one as any other: the new-window shortcut
// of the windows that remain opens windows as before.
TEST_F(HomeSheetsTest, NewWindowShortcutWorksAfterAWindowIsClosed)
{
    auto app = start();
    importWallet(*app);
    QQuickWindow* first = app->window();
    app->key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return app->windows().size() == 2; }));
    app->drive(app->windows().last());
    app->closeWindow();
    ASSERT_EQ(app->windows().size(), 1u);
    EXPECT_EQ(app->window(), first);

    app->key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return app->windows().size() == 2; }));
    QQuickWindow* third = app->windows().last();
    app->drive(third);
    EXPECT_TRUE(app->shows(QStringLiteral("homeView")));

    // The first window closed, from the third one.
    app->drive(first);
    app->closeWindow();
    ASSERT_EQ(app->windows().size(), 1u);
    EXPECT_EQ(app->window(), third);
    app->key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return app->windows().size() == 2; }));
    app->drive(app->windows().last());
    EXPECT_TRUE(app->shows(QStringLiteral("homeView")));
}

TEST_F(HomeSheetsTest, OneSendSheetNeverNamesTwoNetworks)
{
    auto app = startOnTheEvmNode();
    QQuickWindow* first = app->window();
    const QString baseSepolia = NetworkInfo::badgeText(QStringLiteral("baseSepolia"));
    const QString ethereum = NetworkInfo::badgeText(QStringLiteral("ethereum"));

    // The confirmation of a Base Sepolia send in the first window.
    app->click(QStringLiteral("sendButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendForm")); }));
    app->choose(QStringLiteral("assetPicker"), QStringLiteral("ETH \u2014 Ether"));
    app->type(QStringLiteral("recipientField"), QString::fromLatin1(friendAddress));
    app->type(QStringLiteral("amountField"), QStringLiteral("0.01"));
    app->click(QStringLiteral("reviewButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendConfirm")); }))
        << app->text(QStringLiteral("sendFormError")).toStdString();
    EXPECT_EQ(app->text(QStringLiteral("confirmNetwork")), QStringLiteral("Base Sepolia (chain 84532)"));
    EXPECT_EQ(sendBadge(*app), baseSepolia);

    // Ethereum chosen in a second window: the first one's review goes back to the form.
    app->key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return app->windows().size() == 2; }));
    QQuickWindow* second = app->windows().last();
    app->drive(second);
    switchInSettings(*app, EvmNetwork::ethereum);
    app->drive(first);
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendForm")); }));
    EXPECT_FALSE(app->shows(QStringLiteral("sendConfirm")));
    EXPECT_EQ(sendBadge(*app), ethereum);
    app->screenshot(QStringLiteral("send-dropped-to-the-form"));

    // Back on Base Sepolia, reviewed and sent; then Ethereum again in the second window: the
    // result still names the network the send went to.
    app->drive(second);
    switchInSettings(*app, EvmNetwork::baseSepolia);
    app->drive(first);
    app->choose(QStringLiteral("assetPicker"), QStringLiteral("ETH \u2014 Ether"));
    app->click(QStringLiteral("reviewButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendConfirm")); }))
        << app->text(QStringLiteral("sendFormError")).toStdString();
    EXPECT_EQ(app->text(QStringLiteral("confirmNetwork")), QStringLiteral("Base Sepolia (chain 84532)"));
    app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
    app->click(QStringLiteral("signButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendResult")); }))
        << app->text(QStringLiteral("sendConfirmError")).toStdString();
    app->drive(second);
    switchInSettings(*app, EvmNetwork::ethereum);
    app->drive(first);
    ASSERT_TRUE(app->shows(QStringLiteral("sendResult")));
    EXPECT_EQ(sendBadge(*app), baseSepolia);
    app->screenshot(QStringLiteral("send-result-after-switch"));
    closeSheet(*app);
}

} // namespace
} // namespace tarnwell::testing
