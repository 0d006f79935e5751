/*
 * Loads the Settings sheet in a ScreenHarness and checks what it shows, from its default look to
 * how a controller's context changes it. Reveal and Hide must fill and clear the phrase item and
 * the password field, and deletion must dismiss the sheet only for the exact confirmation word.
 * The helpers inSight, scrollToTop and placeOf measure items against the settingsScroller; they
 * show that an error under a low button is in view when it appears and that the press which raises
 * it moves nothing. The last test uses harness.state to show that settings the controller writes
 * land in AppState and its preferences.
 */
#include "App/Screens/Settings/SettingsController.h"
#include "App/Support/FakeWalletContext.h"
#include "App/Support/ScreenFixture.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

using testing::FakeWalletContext;
using testing::ScreenHarness;

// Converts from UTF-8 so texts with non-ASCII characters compare exactly as written.
QString q(const char* text) { return QString::fromUtf8(text); }

// Joins every visible text so a failed check prints what the sheet actually showed.
std::string dump(const ScreenHarness& harness) { return harness.visibleTexts().join(" | ").toStdString(); }

// The sheet is 480 by 560, with the default network and prices off.
TEST(SettingsView, ShowsItsFiveSections)
{
    ScreenHarness harness(testing::sheetOptions);
    ASSERT_TRUE(harness.loadScreen(q("SettingsView")));
    ASSERT_TRUE(harness.window);
    EXPECT_EQ(harness.window->width(), 480);
    EXPECT_EQ(harness.window->height(), 560);
    for (const char* text :
         {"Settings", "Done", "Network", "Active network", "Base Sepolia (testnet)", "Fiat values",
          "Show fiat values (fetches prices from CoinGecko, keyless)", "Custom RPC for Base Sepolia", "https://…",
          "Save", "Recovery phrase", "Vault password", "Reveal", "Danger zone", "Type DELETE", "Delete wallet"})
        EXPECT_TRUE(harness.shows(q(text))) << text << "\n" << dump(harness);
    EXPECT_FALSE(harness.shows(q("Mainnet moves real funds. Double-check every send.")));
    EXPECT_FALSE(harness.find("currencyPicker")->isVisible()); // fiat values are off here
    EXPECT_FALSE(harness.find("pricesSwitch")->property("checked").toBool());
    // Reveal starts disabled, with its password field empty.
    EXPECT_FALSE(harness.find("revealButton")->isEnabled());
    harness.screenshot(q("settings.png"));
}

// The context arrives after loading, so the test settles before reading the warning, picker and
// switch.
TEST(SettingsView, PhraseShowsOnlyWhileRevealed)
{
    ScreenHarness harness(testing::sheetOptions);
    ASSERT_TRUE(harness.loadScreen(q("SettingsView")));
    auto* controller = harness.controller<SettingsController>();
    ASSERT_TRUE(controller);
    auto context = std::make_shared<FakeWalletContext>();
    context->createVault();
    context->setPricesEnabled(true);
    context->setNetwork(EvmNetwork::ethereum);
    controller->setContext(context);
    ScreenHarness::settle();
    EXPECT_TRUE(harness.shows(q("Mainnet moves real funds. Double-check every send.")));
    EXPECT_TRUE(harness.find("currencyPicker")->isVisible());
    EXPECT_TRUE(harness.find("pricesSwitch")->property("checked").toBool());

    harness.find("exportPasswordField")->setProperty("text", q(testing::testPassword));
    ASSERT_TRUE(harness.click("revealButton"));
    ASSERT_TRUE(testing::waitUntil([&] { return controller->phraseShown(); }));
    ScreenHarness::settle();
    EXPECT_TRUE(harness.find("phraseText")->property("text").toString() == q(testing::testPhrase));
    // The reveal has used the password: nothing keeps it while the phrase shows.
    EXPECT_TRUE(harness.find("exportPasswordField")->property("text").toString().isEmpty());
    EXPECT_TRUE(harness.shows(q("Hide")));
    harness.screenshot(q("settings-phrase.png"));

    ASSERT_TRUE(harness.click("hideButton"));
    // Hide empties the phrase item, and with the password still empty Reveal turns disabled again.
    EXPECT_TRUE(harness.find("phraseText")->property("text").toString().isEmpty());
    EXPECT_TRUE(harness.find("exportPasswordField")->property("text").toString().isEmpty());
    EXPECT_FALSE(harness.find("revealButton")->isEnabled());
}

// A lowercase word shows the prompt and keeps the sheet; the exact word deletes the vault and
// dismisses it once.
TEST(SettingsView, DeletionAsksForTheWordThenCloses)
{
    ScreenHarness harness(testing::sheetOptions);
    ASSERT_TRUE(harness.loadScreen(q("SettingsView")));
    auto* controller = harness.controller<SettingsController>();
    auto context = std::make_shared<FakeWalletContext>();
    context->createVault();
    controller->setContext(context);
    harness.find("deleteField")->setProperty("text", q("delete"));
    ASSERT_TRUE(harness.click("deleteButton"));
    EXPECT_TRUE(harness.shows(q("Type DELETE (all caps) to confirm.")));
    harness.screenshot(q("settings-delete-error.png"));
    EXPECT_EQ(harness.dismissals(), 0);

    harness.find("deleteField")->setProperty("text", q("DELETE"));
    ASSERT_TRUE(harness.click("deleteButton"));
    EXPECT_EQ(harness.dismissals(), 1);
    EXPECT_EQ(context->deletedCount, 1);
    EXPECT_FALSE(context->vault().hasVault());
}

// A message under a button far down the sheet is in sight when it shows: otherwise the button
// seems to do nothing. Its line comes into sight with the button as the person types into the
// section, so the press that brings the message moves nothing; a button pressed from the
// keyboard out of sight has its message scrolled into sight.
bool inSight(const ScreenHarness& harness, const char* name)
{
    QQuickItem* item = harness.find(name);
    QQuickItem* scroller = harness.find("settingsScroller");
    if (!item || !scroller || !item->isVisible()) return false;
    // Maps the item's box into scroller coordinates, so 0 is the scroller's top edge.
    const QRectF box = item->mapRectToItem(scroller, QRectF(0, 0, item->width(), item->height()));
    // Allows half a pixel for fractional layout: with a scroller 560 high, a bottom at 560.4 still
    // counts as in sight.
    return box.top() >= 0 && box.bottom() <= scroller->height() + 0.5;
}

void scrollToTop(const ScreenHarness& harness)
{
    // Resets the scroll position by setting contentY on the scroller's content item.
    harness.find("settingsScroller")->property("contentItem").value<QObject*>()->setProperty("contentY", 0);
}

QPointF placeOf(const ScreenHarness& harness, const char* name)
{
    // The scene position of the item's top-left corner, compared before and after a press to show
    // nothing scrolled.
    return harness.find(name)->mapToScene(QPointF(0, 0));
}

// For both the deletion and reveal messages, the press that raises one must not move its button,
// and a keyboard press made out of sight must scroll the message into view.
TEST(SettingsView, TheDeletionAndRevealMessagesAreBroughtIntoSight)
{
    ScreenHarness harness(testing::sheetOptions);
    ASSERT_TRUE(harness.loadScreen(q("SettingsView")));
    auto* controller = harness.controller<SettingsController>();
    auto context = std::make_shared<FakeWalletContext>();
    context->createVault();
    context->setPricesEnabled(true);
    context->setNetwork(EvmNetwork::ethereum); // the warning row and the currency picker make the sheet long
    controller->setContext(context);
    ScreenHarness::settle();

    struct Case {
        const char* field;
        const char* typed;
        const char* button;
        const char* error;
        const char* message;
    };
    const Case cases[] = {
        {"deleteField", "delete", "deleteButton", "deleteError", "Type DELETE (all caps) to confirm."},
        {"exportPasswordField", "wrong", "revealButton", "exportError", "Incorrect password."},
    };
    for (const Case& c : cases) {
        // Names the button in any failure inside this iteration.
        SCOPED_TRACE(c.button);
        // Typed with the field at the bottom edge of the sheet, its button beside it.
        scrollToTop(harness);
        // Clicking the field focuses it, which brings the field and its button into sight before
        // typing.
        ASSERT_TRUE(harness.click(q(c.field)));
        ASSERT_TRUE(harness.setText(q(c.field), q(c.typed)));
        ASSERT_TRUE(harness.laidOut());
        // The button's place is taken after layout and before the press.
        const QPointF button = placeOf(harness, c.button);
        ASSERT_TRUE(harness.click(q(c.button)));
        ASSERT_TRUE(testing::waitUntil([&] { return harness.text(q(c.error)) == q(c.message); }));
        ASSERT_TRUE(harness.laidOut());
        EXPECT_TRUE(inSight(harness, c.error));
        // The message fits below without scrolling, so the button stays where it was pressed.
        EXPECT_EQ(placeOf(harness, c.button), button);
    }
    harness.screenshot(q("settings-delete-error-in-sight.png"));

    // "Delete wallet" from the keyboard, far out of sight: its message is brought into sight.
    ASSERT_TRUE(harness.setText("deleteField", q("still not")));
    scrollToTop(harness);
    ASSERT_TRUE(harness.laidOut());
    // Precondition: the button must be out of sight for this case to mean anything.
    ASSERT_FALSE(inSight(harness, "deleteButton"));
    harness.find("deleteButton")->forceActiveFocus();
    // Space on the focused button presses it without a pointer.
    harness.pressKey(Qt::Key_Space);
    // Polls because the message scrolls into sight only after the press is handled.
    ASSERT_TRUE(testing::waitUntil([&] { return inSight(harness, "deleteError"); }));
}

} // namespace
} // namespace tarnwell

namespace tarnwell {
namespace {

// Writes through the controller and reads the result back from the harness's AppState.
TEST(SettingsView, WritesThroughTheCentralState)
{
    ScreenHarness harness(testing::sheetOptions);
    ASSERT_TRUE(harness.loadScreen(q("SettingsView")));
    auto* controller = harness.controller<SettingsController>();
    ASSERT_TRUE(controller);
    AppState& state = *harness.state;

    // Index 2 is Ethereum, and the choice is saved under networkKey as "ethereum".
    controller->setNetworkIndex(2);
    EXPECT_EQ(state.network(), EvmNetwork::ethereum);
    EXPECT_EQ(state.preferences()->text(AppState::networkKey), "ethereum");
    ScreenHarness::settle();
    EXPECT_TRUE(harness.shows(q("Custom RPC for Ethereum"))) << dump(harness);

    // The spaces around the URL are trimmed on save, and the override is stored under Ethereum,
    // the network now active.
    ASSERT_TRUE(harness.setText("rpcField", q(" http://127.0.0.1:9/rpc ")));
    ASSERT_TRUE(harness.click("saveButton"));
    EXPECT_EQ(state.preferences()->text(rpcOverrideKey(EvmNetwork::ethereum)), "http://127.0.0.1:9/rpc");

    // CAD is among the offered currencies, so it reaches the state.
    controller->setFiatCurrency(q("CAD"));
    EXPECT_EQ(state.fiatCurrency(), "CAD");
}

} // namespace
} // namespace tarnwell
