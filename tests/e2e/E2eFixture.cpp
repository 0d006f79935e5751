/*
 * Sets up each end-to-end case: its own folders, its services, and the wallet window it drives.
 * Every request the app makes is sent to loopback: either to fake servers registered by path
 * prefix in chainBases, or to a lazily started Anvil node, which a relay can front for all EVM
 * networks. EVM endpoints are written to the preferences file before start() builds the window.
 * The UI helpers click and type by object name and assert at each wait. SheetTop records where a
 * sheet first opened, and its checks compare later positions with that place.
 */
#include "e2e/E2eFixture.h"

#include "App/Screens/Home/HomeController.h"
#include "App/State/BitcoinBackend.h"
#include "App/State/ChainServices.h"
#include "App/Support/FakeWalletContext.h"
#include "App/Support/LocalServices.h"
#include "Chains/Ethereum/Token.h"
#include "Platform/Clock.h"
#include "Platform/Paths.h"
#include "Platform/Preferences.h"
#include "Services/BitcoinService.h"
#include "Services/PriceService.h"
#include "Utils/BigUInt.h"
#include "Utils/HexQuantity.h"
#include "interop/evm/AnvilNode.h"
#include "support/QmlWarnings.h"

#include <nlohmann/json.hpp>

#include <QTest>

#include <algorithm>
#include <cmath>

namespace tarnwell::testing {
namespace {

// These overloads encode a number or an address as an ABI word in hex, to serve as a contract
// storage key or value for setStorage.
std::string word(const BigUInt& value) { return Hex::string(Hex::abiWord(value)); }
std::string word(const std::string& address) { return Hex::string(Hex::abiWord(*Hex::data(address))); }

} // namespace

// Each case gets a folder named "suite.case" under the output root. It is deleted first so that
// files from an earlier run cannot leak in, and the app's data and config paths are redirected
// into it.
E2eTest::E2eTest()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = std::filesystem::path(TARNWELL_E2E_OUTPUT) / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(root);
    dataFolder = root / "data";
    configFolder = root / "config";
    screenshots = root / "screenshots";
    std::filesystem::create_directories(dataFolder);
    std::filesystem::create_directories(configFolder);
    paths::overrideForTesting(dataFolder, configFolder);
    QmlWarnings::install();
    QmlWarnings::take(); // what an earlier case left is its own
}

E2eTest::~E2eTest() { paths::overrideForTesting({}, {}); }

// Work still queued on the global pool may emit QML warnings. Waiting for it and then processing
// events lets those warnings arrive before they are taken, and each one fails the case.
void E2eTest::TearDown()
{
    // The application of the case has quit by now, so its teardown is included.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    for (const QString& warning : QmlWarnings::take()) ADD_FAILURE() << "QML warning: " << warning.toStdString();
}

AppServices E2eTest::services()
{
    AppServices s;
    // What the application would build itself, over this test's folders...
    s.preferences = std::make_shared<JsonFilePreferences>(configFolder / "preferences.json");
    s.clock = systemClock();
    s.dataFolder = dataFolder;
    // ...but no request may leave this machine, even after a local peer failed.
    s.http = std::make_shared<LoopbackOnlyHttp>();
    s.priceService = std::make_shared<PriceService>(std::filesystem::path{}, s.http, s.clock, pricesBase);
    fillLocalChains(s, [this](const std::string& path) {
        // The first path segment selects the base. For "/xrpl/v1" the second slash is at 5, which
        // gives "/xrpl". For "/xrpl", find returns npos and the whole path is kept. Any prefix not
        // in chainBases gets the closed port.
        const auto found = chainBases.find(path.substr(0, path.find('/', 1)));
        return found == chainBases.end() ? std::string(closedLocalPort) : found->second;
    });
    return s;
}

std::unique_ptr<WalletWindow> E2eTest::start() { return std::make_unique<WalletWindow>(services(), screenshots); }

// Written straight to the preferences file, so it only takes effect if it runs before start()
// builds the window. Every EVM network gets the same URL.
void E2eTest::presetEndpoints(const std::string& url)
{
    JsonFilePreferences prefs(configFolder / "preferences.json");
    for (EvmNetwork network : allNetworks()) prefs.set(rpcOverrideKey(network), url);
}

// Any exception from the HTTP client becomes a 502 with an empty body. The app then sees a failed
// node rather than the fake server throwing.
FakeHttpServer::Reply forwardJsonRpc(const std::string& url, const std::string& body)
{
    HttpRequest forward;
    forward.method = "POST";
    forward.url = url;
    forward.headers = {{"Content-Type", "application/json"}};
    forward.body = body;
    try {
        const HttpResponse answer = defaultHttpClient()->send(forward);
        return {answer.status, answer.body};
    } catch (const std::exception&) {
        return {502, ""};
    }
}

// Joins the rendered lines and checks each break between them. A break must touch whitespace or
// fall strictly inside the identifier. For example, "Sent to ", "rAB", "C done" with identifier
// "rABC": the break at 8 follows a space, and the break at 11 lies inside 8..12, so both pass. If
// the identifier is absent, start is -1 and only breaks beside whitespace pass.
void expectWordsWhole(const WalletWindow& app, const QString& objectName, const QString& identifier)
{
    const QStringList lines = app.lines(objectName);
    ASSERT_FALSE(lines.isEmpty()) << objectName.toStdString() << ": its lines could not be read";
    const QString text = lines.join(QString());
    const qsizetype start = text.indexOf(identifier);
    qsizetype at = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        at += lines[i].size();
        const bool betweenWords = text[at - 1].isSpace() || text[at].isSpace();
        const bool inIdentifier = start >= 0 && at > start && at < start + identifier.size();
        EXPECT_TRUE(betweenWords || inIdentifier)
            << objectName.toStdString() << " breaks inside a word: " << lines.join(QStringLiteral(" / ")).toStdString();
    }
}

// Every network shares one Anvil node. The relay therefore answers eth_chainId itself, from the
// network named in the path, so each network sees its own chain ID. A path naming no known network
// gets 404, and every other call goes on to the node.
void E2eTest::presetNodeEndpoints()
{
    const std::string node = evmNode().url();
    // Held as a member so the relay keeps serving after this returns.
    chainRelay_ = std::make_unique<FakeHttpServer>();
    chainRelay_->on("POST", "*", [node](const FakeHttpServer::Request& request) -> FakeHttpServer::Reply {
        // Parsing without exceptions turns a malformed body into a discarded value. That body is
        // then forwarded unchanged instead of throwing inside the server.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_object() && body.value("method", "") == "eth_chainId") {
            const auto network = networkFromRawValue(request.path.substr(1));
            if (!network) return {404, ""};
            const nlohmann::json reply{{"jsonrpc", "2.0"},
                                       {"id", body.value("id", nlohmann::json(1))},
                                       {"result", Hex::quantity(BigUInt(networkConfig(*network).chainID))}};
            return {200, reply.dump()};
        }
        return forwardJsonRpc(node, request.body);
    });
    JsonFilePreferences prefs(configFolder / "preferences.json");
    for (EvmNetwork network : allNetworks())
        prefs.set(rpcOverrideKey(network), chainRelay_->baseUrl() + "/" + std::string(rawValue(network)));
}

// Started at most once per case and reused afterwards. It throws with Anvil's missing-tool message
// if Anvil is unavailable. The e2e address gets 100 × 10^18 wei. Each token contract gets the stub
// code, plus 1000 × 10^decimals stored under that address's word, so a 6-decimal token holds 10^9.
AnvilNode& E2eTest::evmNode()
{
    if (node_) return *node_;
    if (const auto missing = AnvilNode::missing(); !missing.empty()) throw std::runtime_error(missing);
    node_ = std::make_unique<AnvilNode>(84532);
    node_->setBalance(e2eAddress, Hex::quantity(BigUInt(100) * bigint::pow10(18)));
    const std::string token = "0x" + evmFixture("MinimalToken.hex");
    for (EvmNetwork network : allNetworks())
        for (const Token& t : Token::available(network)) {
            const std::string contract = *t.address(network);
            node_->setCode(contract, token);
            node_->setStorage(contract, word(std::string(e2eAddress)), word(BigUInt(1000) * bigint::pow10(t.decimals)));
        }
    // The OP-stack fee oracle Base asks for the L1 data fee.
    node_->setCode("0x420000000000000000000000000000000000000F", "0x" + evmFixture("L1FeeOracleStub.hex"));
    return *node_;
}

// Each step waits for its screen before acting. Failing on the last wait adds the errorText line
// to the message.
void E2eTest::importWallet(WalletWindow& app, const QString& phrase, const QString& password)
{
    ASSERT_TRUE(waitUntil([&] { return app.shows("welcomeStep"); }));
    app.screenshot("onboarding-welcome");
    app.click("importButton");
    ASSERT_TRUE(waitUntil([&] { return app.shows("passwordStep"); }));
    app.type("passwordField", password);
    app.type("confirmField", password);
    app.click("passwordContinue");
    ASSERT_TRUE(waitUntil([&] { return app.shows("importStep"); }));
    app.type("importEditor", phrase);
    app.screenshot("onboarding-import");
    app.click("importConfirm");
    ASSERT_TRUE(waitUntil([&] { return app.shows("homeView"); })) << app.text("errorText").toStdString();
}

void E2eTest::unlock(WalletWindow& app, const QString& password)
{
    ASSERT_TRUE(waitUntil([&] { return app.shows("unlockView"); }));
    app.type("passwordField", password);
    app.click("unlockButton");
    ASSERT_TRUE(waitUntil([&] { return app.shows("homeView"); })) << app.text("errorText").toStdString();
}

void E2eTest::openChainScreen(WalletWindow& app, const QString& menuItem, const QString& view)
{
    app.click(QStringLiteral("otherChainsButton"));
    ASSERT_TRUE(waitUntil([&] { return app.shows(menuItem); }));
    app.click(menuItem);
    ASSERT_TRUE(waitUntil([&] { return app.shows(view); }));
}

// The endpoints are preset first, and starting the node if needed, because the window reads them
// when it is built.
std::unique_ptr<WalletWindow> E2eTest::startOnTheEvmNode()
{
    presetEndpoints(evmNode().url());
    auto app = start();
    importWallet(*app);
    waitForBalances(*app);
    return app;
}

// The choose callback runs once the form shows and before any typing, for example to pick an
// asset.
void E2eTest::fillSendForm(WalletWindow& app, const QString& recipient, const QString& amount,
                           const std::function<void()>& choose)
{
    app.click(QStringLiteral("sendButton"));
    ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("recipientField")); }));
    if (choose) choose();
    app.type(QStringLiteral("recipientField"), recipient);
    app.type(QStringLiteral("amountField"), amount);
    ASSERT_TRUE(waitUntil([&] { return app.find(QStringLiteral("reviewButton"))->isEnabled(); }))
        << app.visibleTexts().join(" | ").toStdString();
}

void E2eTest::reviewSend(WalletWindow& app, const QString& recipient, const QString& amount,
                         const std::function<void()>& choose)
{
    ASSERT_NO_FATAL_FAILURE(fillSendForm(app, recipient, amount, choose));
    app.click(QStringLiteral("reviewButton"));
    ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("signButton")); }))
        << app.visibleTexts().join(" | ").toStdString();
    app.type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
}

// The gate's arrival count proves the submit reached the server and is held there. While it is
// held, Review on the form must be disabled.
void E2eTest::signHeldSendAndGoBackTwice(WalletWindow& app, Gate& submissions)
{
    const std::size_t before = submissions.arrived();
    app.click(QStringLiteral("signButton"));
    ASSERT_TRUE(submissions.waitForArrivals(before + 1));
    app.click(QStringLiteral("confirmBack"));
    ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("formBack")); }));
    EXPECT_FALSE(app.find(QStringLiteral("reviewButton"))->isEnabled());
    app.click(QStringLiteral("formBack"));
    ASSERT_TRUE(waitUntil([&] { return app.shows(QStringLiteral("sendButton")); }));
}

void E2eTest::waitForBalances(WalletWindow& app)
{
    ASSERT_TRUE(waitUntil([&] { return app.state().balancesLoaded() && !app.text("nativeAmount").isEmpty(); }))
        << app.visibleTexts().join(" | ").toStdString();
}

void E2eTest::openSettings(WalletWindow& app)
{
    app.click("settingsButton");
    ASSERT_TRUE(waitUntil([&] { return app.shows("settingsView"); }));
}

namespace {

// A loader of zero height counts as no open sheet.
QQuickItem* openSheet(const WalletWindow& app)
{
    QQuickItem* content = app.find(QStringLiteral("sheetLoader"));
    return content && content->height() > 0 ? content : nullptr;
}

double topOf(const QQuickItem* content) { return content->mapToScene(QPointF(0, 0)).y(); }

} // namespace

// The first frame with a sheet of non-zero height sets openTop_ and openHeight_. Later frames
// leave them as they are.
SheetTop::SheetTop(WalletWindow& app) : app_(app)
{
    // Emitted once the frame's layouts have run, before it is drawn.
    frames_ = QObject::connect(app.window(), &QQuickWindow::afterAnimating, app.window(), [this] {
        if (openTop_) return;
        if (QQuickItem* content = openSheet(app_)) {
            openTop_ = topOf(content);
            openHeight_ = content->height();
        }
    });
}

SheetTop::~SheetTop() { QObject::disconnect(frames_); }

void SheetTop::expectCentredAtOpen()
{
    app_.settle();
    ASSERT_TRUE(openTop_) << "no sheet was shown";
    const double room = app_.window()->height() - openHeight_;
    // The expected top is half the spare room, floored at zero. In an 800-high window, a 500-high
    // sheet gives 150, and a 900-high sheet gives 0.
    EXPECT_EQ(*openTop_, std::max(0.0, std::round(room / 2))) << "opened " << openHeight_ << " high";
    expectKept("open");
}

void SheetTop::expectKept(const std::string& where)
{
    app_.settle();
    ASSERT_TRUE(openTop_) << "no sheet was shown";
    QQuickItem* content = openSheet(app_);
    ASSERT_TRUE(content) << where;
    const double room = app_.window()->height() - content->height();
    // The sheet keeps its opening top until its bottom would leave the window, then rises, never
    // above 0. Opened at 150 in 800 and grown to 700 high, the room is 100, so the top is 100.
    EXPECT_EQ(topOf(content), std::max(0.0, std::min(*openTop_, room)))
        << where << ": " << content->height() << " high, opened at " << *openTop_;
}

void E2eTest::closeSheet(WalletWindow& app, const QString& doneButton)
{
    QQuickItem* done = app.find(doneButton);
    ASSERT_TRUE(done);
    app.click(done);
    // Gone for the home screen too: it learns of the close a moment after the sheet hides,
    // and a Send clicked before that would open nothing.
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem* home = app.find(QStringLiteral("homeView"));
        // Without a home view there is no controller to ask, so only the done button's going is
        // awaited.
        if (!home) return !app.shows(doneButton);
        const auto* controller = home->property("controller").value<HomeController*>();
        return controller && controller->sheet() == HomeController::NoSheet && !app.shows(doneButton);
    }));
}

} // namespace tarnwell::testing
