/*
 * Drives the QML home screen and the Receive sheet through ScreenFixture, which loads a QML
 * snippet into a window and finds items by objectName. Each test builds an AppState with
 * makeState, may unlock it with the test phrase and pick a network, and then loads the home view
 * or the receive view alone. It checks which items are shown, their texts, the clipboard and the
 * controller's sheet, and saves screenshots. Link tests replace UrlOpener's handler with a lambda
 * that reports whether a browser opened the URL, and reset it to nullptr right after each click.
 */
#include "App/Desktop/UrlOpener.h"
#include "App/Screens/Home/HomeController.h"
#include "App/Support/ScreenFixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include <optional>

namespace tarnwell::testing {
namespace {

// The home screen filling the window. objectName 'home' is what sheetOf is given through find.
const char* const home = "HomeView { objectName: 'home'; anchors.fill: parent }";
// The Receive view on a white backdrop, loaded without the home screen so its own layout can be
// checked.
const char* const receive =
    "Rectangle { color: 'white'; anchors.fill: parent\n ReceiveView { objectName: 'receive' } }";

class HomeViewTest : public ScreenTest { };

// The sheet the home screen shows; none without its controller.
std::optional<HomeController::Sheet> sheetOf(const QObject* home)
{
    // The controller is read from a QML property. Without one, sheetOf yields nullopt, so a
    // comparison with NoSheet fails instead of dereferencing null.
    const auto* controller = home->property("controller").value<HomeController*>();
    return controller ? std::optional(controller->sheet()) : std::nullopt;
}

// Publishing an unlocked wallet (AppState::didUnlock) currently crashes inside the central
// state's Bitcoin refresh under this fixture; these run once that is mended.
TEST_F(HomeViewTest, HomeShowsBalancesStatesAndOpensReceive)
{
    // A saved vault plus didUnlock give the state a wallet and its derived address before the view
    // loads.
    keyManager->saveWallet(testPhrase, screenPassword);
    AppState& app = makeState();
    app.didUnlock(KeyManager::derive(testPhrase));
    ASSERT_TRUE(load(home));
    EXPECT_EQ(text("shortAddress"), QStringLiteral("0x9858\u2026da94"));
    // The balance refresh may already have failed when the view loads, so either row is accepted
    // here.
    EXPECT_TRUE(shown("loadingRow") || shown("errorRow"));
    EXPECT_FALSE(shown("gasWarning"));
    EXPECT_TRUE(shown("emptyActivity"));
    EXPECT_TRUE(shown("fullHistoryLink"));
    // The refresh against the closed port fails: the orange error row takes the loading row's place.
    ASSERT_TRUE(waitUntil([&] { return shown("errorRow"); }));
    EXPECT_FALSE(shown("loadingRow"));
    EXPECT_FALSE(text("errorRowText").isEmpty());
    screenshot("tarnwell-home.png");

    // Cleared first, so the check below cannot pass on text left by an earlier test.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(click("copyButton"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94"));

    ASSERT_TRUE(click("receiveButton"));
    // The sheet item exists before it is visible, hence two waits. find is dereferenced only after
    // the first wait has seen it.
    ASSERT_TRUE(waitUntil([&] { return find("receiveView") != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return find("receiveView")->isVisible(); }));
    // No network was set, and the caption names Base Sepolia with its chain ID.
    EXPECT_EQ(text("caption"), QStringLiteral("Send only assets on Base Sepolia (chain ID 84532) to this address."));
    screenshot("tarnwell-home-receive.png");
    // Return closes the sheet, and the controller goes back to NoSheet once the item is gone.
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return find("receiveView") == nullptr; }));
    EXPECT_EQ(sheetOf(find<QObject>("home")), HomeController::NoSheet);

    ASSERT_TRUE(click("lockButton"));
    // The lock button moves the state to Locked at once, with no wait.
    EXPECT_EQ(app.phase(), AppState::Phase::Locked);
}

TEST_F(HomeViewTest, ReceiveNamesTheNetworkAndShowsTheAddress)
{
    AppState& app = makeState();
    app.didUnlock(KeyManager::derive(testPhrase));
    app.setNetwork(EvmNetwork::ethereum);
    // Loaded alone at 420 by 560, with ethereum selected before loading, so the caption names
    // Ethereum and chain ID 1.
    ASSERT_TRUE(load(receive, 420, 560));
    EXPECT_EQ(text("caption"), QStringLiteral("Send only assets on Ethereum (chain ID 1) to this address."));
    EXPECT_EQ(text("addressText"), QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94"));
    // The QR code is waited for rather than checked at once, since it may appear after loading.
    ASSERT_TRUE(waitUntil([&] { return shown("qrCode"); }));
    screenshot("tarnwell-receive.png");
    app.lock();
}

TEST_F(HomeViewTest, HomeWithoutBalancesShowsLoadingZerosAndOpensReceive)
{
    // Never unlocked: there is no address, so the short address and the full-history link stay
    // hidden and every balance reads zero.
    AppState& app = makeState();
    app.setNetwork(EvmNetwork::ethereum);
    ASSERT_TRUE(load(home));
    EXPECT_TRUE(shown("loadingRow"));
    EXPECT_FALSE(shown("errorRow"));
    EXPECT_FALSE(shown("gasWarning"));
    EXPECT_FALSE(shown("shortAddress"));
    EXPECT_FALSE(shown("fullHistoryLink"));
    EXPECT_TRUE(shown("emptyActivity"));
    // Without balances the USDC row shows "0" and the native row "0 ETH" on ethereum.
    EXPECT_EQ(text("amount_USDC"), QStringLiteral("0"));
    EXPECT_EQ(text("nativeAmount"), QStringLiteral("0 ETH"));
    screenshot("tarnwell-home.png");

    ASSERT_TRUE(click("receiveButton"));
    ASSERT_TRUE(waitUntil([&] { return find("receiveView") && find("receiveView")->isVisible(); }));
    screenshot("tarnwell-home-receive.png");
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return find("receiveView") == nullptr; }));
    EXPECT_EQ(sheetOf(find<QObject>("home")), HomeController::NoSheet);
}

// The list's scroll bar is drawn while there is something to scroll, and only then.
TEST_F(HomeViewTest, TheScrollBarShowsOnlyWhenTheListIsTallerThanTheWindow)
{
    struct Case {
        int height;
        bool scrolls;
    };
    makeState();
    // At 640 px the list fits; at 320 px it overflows. The bar is expected only in the second
    // case.
    for (const Case c : {Case{640, false}, Case{320, true}}) {
        SCOPED_TRACE(c.height);
        ASSERT_TRUE(load(home, 520, c.height));
        auto* scroll = find("homeScroll");
        ASSERT_TRUE(scroll);
        // Checks the layout first: content taller than the view is what "scrolls" means here.
        EXPECT_EQ(scroll->property("contentHeight").toReal() > scroll->height(), c.scrolls);
        // Lets pending layout and rendering finish, so the grabbed image shows the current frame.
        settleEvents();
        // The strip along the list's right edge, where the bar is drawn.
        const QImage whole = window->grabWindow();
        // The 20 px strip along the scroll view's right edge, mapped into window coordinates so it
        // can be cut from the grab.
        const QRectF area = scroll->mapRectToScene(QRectF(scroll->width() - 20, 0, 20, scroll->height()));
        const QImage strip = whole.copy(area.toRect());
        // The strip's top-right pixel is taken as the page colour, and any pixel that differs
        // counts as drawn there.
        const QRgb page = strip.pixel(strip.width() - 1, 0);
        int marked = 0;
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x)
                if (strip.pixel(x, y) != page) ++marked;
        // The count goes into the failure message, to tell a few stray pixels from a drawn bar.
        EXPECT_EQ(marked > 0, c.scrolls) << marked;
    }
}

TEST_F(HomeViewTest, HomeSaysWhenTheHistoryCouldNotBeSaved)
{
    // A folder where the history file goes: saving fails as on a full disk.
    const auto historyFile = folder.path() / "history.json";
    AppState& app = makeState();
    // A directory under history.json makes history.json itself a directory, so writing the file
    // fails with the system's error text.
    std::filesystem::create_directories(historyFile / "inside");
    app.setNetwork(EvmNetwork::baseSepolia);
    ASSERT_TRUE(load(home));
    EXPECT_FALSE(shown("historySaveError"));
    // Recording a send starts a history save, which fails against the directory.
    app.recordSend(TransactionRecord::make("0xabc", Asset::native(), "1", "0x0000000000000000000000000000000000000003",
                                           EvmNetwork::baseSepolia, TransactionRecord::Status::pending,
                                           std::chrono::system_clock::now()));
    ASSERT_TRUE(waitUntil([&] { return shown("historySaveError"); }));
    // Only the start is compared, since the system's error text comes first and more may follow.
    EXPECT_TRUE(
        text("historySaveErrorText").startsWith(QStringLiteral("The history could not be saved: Is a directory.")))
        << text("historySaveErrorText").toStdString();
    EXPECT_FALSE(shown("emptyActivity")); // the send is listed all the same

    // Removing the directory lets the next save succeed. updateRecord triggers that save, the
    // error line goes, and a regular file is left.
    std::filesystem::remove_all(historyFile);
    app.updateRecord("0xabc", TransactionRecord::Status::confirmed);
    ASSERT_TRUE(waitUntil([&] { return !shown("historySaveError"); }));
    EXPECT_TRUE(std::filesystem::is_regular_file(historyFile));
}

// Where no browser takes a link of the Activity list, it goes on the clipboard and the list
// says so, as the sheets' links do; one that opens leaves nothing to say.
TEST_F(HomeViewTest, AnActivityLinkNoBrowserOpensIsCopiedAndSaysSo)
{
    AppState& app = makeState();
    app.didUnlock(KeyManager::derive(testPhrase));
    app.setNetwork(EvmNetwork::baseSepolia);
    // One pending native send on Base Sepolia, so the list has a record and therefore a record
    // link.
    app.recordSend(TransactionRecord::make("0xabc", Asset::native(), "1", "0x0000000000000000000000000000000000000003",
                                           EvmNetwork::baseSepolia, TransactionRecord::Status::pending,
                                           std::chrono::system_clock::now()));
    ASSERT_TRUE(load(home));
    ASSERT_TRUE(waitUntil([&] { return shown("fullHistoryLink") && shown("activityColumn"); }));
    EXPECT_FALSE(shown("activityLinkMessage"));
    struct Case {
        const char* link;
        const char* url;
    };
    // The full-history link opens the explorer's page for the wallet address; the record link
    // opens the transaction page for its hash.
    const Case cases[] = {
        {"fullHistoryLink", "https://sepolia.basescan.org/address/0x9858EfFD232B4033E47d90003D41EC34EcaEda94"},
        {"recordLink", "https://sepolia.basescan.org/tx/0xabc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Stale text on the clipboard shows that the click replaced it.
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        // The handler reports that no browser opened the link. It is reset before the ASSERT so a
        // failure cannot leave it installed.
        UrlOpener::setHandler([](const QUrl&) { return false; });
        const bool clicked = click(c.link);
        UrlOpener::setHandler(nullptr);
        ASSERT_TRUE(clicked);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.url);
        EXPECT_TRUE(shown("activityLinkMessage"));
        EXPECT_EQ(text("activityLinkMessage").toStdString(),
                  "No web browser could open the page. Its link is on the clipboard: paste it into a browser.");

        // A handler that accepts: the same URL reaches it, and the message from the previous click
        // goes away.
        QUrl opened;
        UrlOpener::setHandler([&opened](const QUrl& url) {
            opened = url;
            return true;
        });
        click(c.link);
        UrlOpener::setHandler(nullptr);
        EXPECT_EQ(opened.toString().toStdString(), c.url);
        EXPECT_FALSE(shown("activityLinkMessage"));
    }
    screenshot("tarnwell-home-link-copied.png");
}

// The line about a copied link speaks of that click alone: it goes once the clipboard holds
// something else, and with the next press, one that opens a sheet over home for one.
TEST_F(HomeViewTest, TheLineAboutACopiedLinkGoesWithTheNextAction)
{
    AppState& app = makeState();
    app.didUnlock(KeyManager::derive(testPhrase));
    ASSERT_TRUE(load(home));
    ASSERT_TRUE(waitUntil([&] { return shown("fullHistoryLink"); }));
    // One click on the full-history link that no browser opens, leaving the message shown. ASSERTs
    // inside the lambda only return from it, hence ASSERT_NO_FATAL_FAILURE around each call.
    const auto clickedWithNoBrowser = [&] {
        UrlOpener::setHandler([](const QUrl&) { return false; });
        const bool clicked = click("fullHistoryLink");
        UrlOpener::setHandler(nullptr);
        ASSERT_TRUE(clicked);
        ASSERT_TRUE(shown("activityLinkMessage"));
    };

    ASSERT_NO_FATAL_FAILURE(clickedWithNoBrowser());
    // Other text on the clipboard makes the message stale, so it goes once events are processed.
    QGuiApplication::clipboard()->setText(QStringLiteral("copied elsewhere"));
    settleEvents();
    EXPECT_FALSE(shown("activityLinkMessage"));

    ASSERT_NO_FATAL_FAILURE(clickedWithNoBrowser());
    // Opening the Receive sheet is the next press, and the message is gone with it.
    ASSERT_TRUE(click("receiveButton"));
    ASSERT_EQ(sheetOf(find<QObject>("home")), HomeController::Receive);
    EXPECT_FALSE(shown("activityLinkMessage"));
}

// An address no QR code can hold: no picture, nor a blank square in its place; the rest stays.
TEST_F(HomeViewTest, ReceiveShowsNoQRCodeWhereNoneCanBeMade)
{
    AppState& app = makeState();
    KeyManager::UnlockedWallet wallet = KeyManager::derive(testPhrase);
    // 2400 characters are more than a QR code can hold. The address is still shown as text and can
    // be copied.
    wallet.address = std::string(2400, 'a');
    app.didUnlock(wallet);
    ASSERT_TRUE(load(receive, 420, 560));
    EXPECT_TRUE(shown("addressText"));
    EXPECT_TRUE(shown("caption"));
    EXPECT_TRUE(shown("receiveCopy"));
    EXPECT_FALSE(shown("qrCode"));
    app.lock();
}

TEST_F(HomeViewTest, ReceiveWithoutAddressShowsOnlyTitleAndDone)
{
    // No wallet at all: only the title and the Done button remain.
    makeState();
    ASSERT_TRUE(load(receive, 420, 560));
    EXPECT_FALSE(shown("qrCode"));
    EXPECT_FALSE(shown("addressText"));
    EXPECT_FALSE(shown("caption"));
    EXPECT_TRUE(shown("doneButton"));
}

} // namespace
} // namespace tarnwell::testing
