#pragma once

// One run of the application per test: its data and configuration folders in a folder of
// the build tree, every service aimed at this machine, pictures of each screen kept beside.

#include "e2e/WalletWindow.h"
#include "fakes/FakeHttpServer.h"
#include "fakes/Gate.h"
#include "support/TestPhrase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarnwell::testing {

class AnvilNode;

inline constexpr const char* e2eAddress = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";
inline constexpr const char* e2ePassword = "correct horse battery";
// A loopback port nothing listens on: services without a local peer in a test fail fast here.
inline constexpr const char* closedLocalPort = "http://127.0.0.1:9";

// A relay's answer: the JSON-RPC request `body` posted on to `url` and its answer passed back,
// or a 502 when `url` gives none.
FakeHttpServer::Reply forwardJsonRpc(const std::string& url, const std::string& body);

// The shown text item with this name breaks its text only between words, or inside
// `identifier` (a hash longer than a line), which alone may break anywhere.
void expectWordsWhole(const WalletWindow& app, const QString& objectName, const QString& identifier);

// Where a sheet stands as a person sees it: centred in the window for the height it first
// shows with, then its top edge kept while its content changes, moving up only as far as the
// window's bottom needs. Made before the sheet opens: it takes the first frame that shows it.
class SheetTop {
public:
    explicit SheetTop(WalletWindow& app);
    ~SheetTop();
    SheetTop(const SheetTop&) = delete;
    SheetTop& operator=(const SheetTop&) = delete;

    // The sheet's first frame was centred.
    void expectCentredAtOpen();
    // Its top now is the one it opened with, or as far up as its height needs; `where` names
    // the step in a failure.
    void expectKept(const std::string& where);

private:
    WalletWindow& app_;
    QMetaObject::Connection frames_;
    std::optional<double> openTop_;
    double openHeight_ = 0;
};

class E2eTest : public ::testing::Test {
protected:
    E2eTest();
    ~E2eTest() override;
    // A case fails on any warning Qt printed about one of our QML files while it ran.
    void TearDown() override;

    // The pieces the application is built from, fresh for every start, over this test's folders.
    AppServices services();
    // Starts the application (again); quitting is destroying what this returns.
    std::unique_ptr<WalletWindow> start();

    // Every EVM network's custom endpoint, written before the application starts.
    void presetEndpoints(const std::string& url);
    // Every EVM network's custom endpoint at the local node, each through a relay that names
    // that network's chain to eth_chainId (the node itself serves Base Sepolia's).
    void presetNodeEndpoints();

    // A local EVM node with the wallet funded: 100 of the native coin and 1,000 of every
    // token of every network.
    AnvilNode& evmNode();

    // The application on the local EVM node, with the test wallet imported and its balances shown.
    std::unique_ptr<WalletWindow> startOnTheEvmNode();

    // Flows a person goes through.
    void importWallet(WalletWindow& app, const QString& phrase = testPhrase, const QString& password = e2ePassword);
    void unlock(WalletWindow& app, const QString& password = e2ePassword);
    void waitForBalances(WalletWindow& app);
    void openSettings(WalletWindow& app);
    void closeSheet(WalletWindow& app, const QString& doneButton = QStringLiteral("doneButton"));
    // Home's menu of the other chains, then the screen of one (`menuItem`, shown as `view`).
    void openChainScreen(WalletWindow& app, const QString& menuItem, const QString& view);
    // On a chain screen's overview: Send, `choose` (an asset's segment, say), the recipient and
    // amount typed, until Review may be pressed.
    void fillSendForm(WalletWindow& app, const QString& recipient, const QString& amount,
                      const std::function<void()>& choose = {});
    // fillSendForm, Review, and the password typed on the confirmation.
    void reviewSend(WalletWindow& app, const QString& recipient, const QString& amount,
                    const std::function<void()>& choose = {});
    // Signs the reviewed send and, while `submissions` holds it, goes Back twice to the
    // overview; the form on the way holds the same send with "Review" disabled.
    void signHeldSendAndGoBackTwice(WalletWindow& app, Gate& submissions);

    std::filesystem::path root;
    std::filesystem::path dataFolder;
    std::filesystem::path configFolder;
    std::filesystem::path screenshots;
    std::string evmBase = closedLocalPort;
    std::string solanaBase = closedLocalPort;
    std::string tronBase = closedLocalPort;
    std::string xrplBase = closedLocalPort;
    std::string tonBase = closedLocalPort;
    std::string esploraBase = closedLocalPort;
    std::string pricesBase = closedLocalPort;

private:
    std::unique_ptr<AnvilNode> node_;
    std::unique_ptr<FakeHttpServer> chainRelay_;
};

} // namespace tarnwell::testing
