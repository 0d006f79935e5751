// Where the pointer and the keyboard meet a screen: a line that appears moves no control a
// person is about to use, a sheet takes the keyboard where typing starts, and the home list
// draws no scroll bar when there is nothing to scroll.

#include "e2e/ControlPlaces.h"
#include "e2e/E2eFixture.h"

#include "fakes/FakeRippled.h"
#include "fakes/TestnetAnswers.h"
#include "interop/evm/AnvilNode.h"

#include <QTest>

#include <nlohmann/json.hpp>

#include <atomic>

namespace tarnwell::testing {
namespace {

// Typed key by key into the send form, where the test waits for the verdict "Checksum valid", so
// its mix of capital and small letters has to stay exactly as written.
constexpr const char* friendAddress = "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045";
// The XRPL recipient: while recipientLost is set, the fake server drops the account_info look-up
// for this account and for no other.
constexpr const char* xrplFriend = "rPT1Sjq2YGrBMTttX4GZHjKu9dyfzbpAYe";

class SteadyControlsTest : public E2eTest {
protected:
    // False both when find returns no item and when the item lacks active focus, so an ASSERT on
    // it fails instead of dereferencing null.
    static bool focused(WalletWindow& app, const QString& name)
    {
        QQuickItem* item = app.find(name);
        return item && item->hasActiveFocus();
    }
    // Keys typed where the keyboard is, without a click first.
    static void typeKeys(WalletWindow& app, const QString& text)
    {
        // Unlike WalletWindow::type, which clicks the field and clears it first, each character
        // goes to the window as one key click and lands on whatever item holds focus, so text
        // shows up in a field only if the focus is already there.
        for (const QChar c : text) QTest::keyClick(app.window(), c.toLatin1());
    }
};

// Both steps follow one pattern: record the places of the step's controls, provoke the refusal,
// wait for errorText, then compare; the snapshot comes first because afterwards the error line has
// already moved whatever it would move.
TEST_F(SteadyControlsTest, OnboardingsErrorLinesMoveNoControl)
{
    auto app = start();
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("welcomeStep")); }));
    app->click(QStringLiteral("importButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("passwordStep")); }));
    const QStringList passwordControls{QStringLiteral("passwordField"), QStringLiteral("confirmField"),
                                       QStringLiteral("passwordBack"), QStringLiteral("passwordContinue")};
    const auto beforeError = places(*app, passwordControls);
    // Five characters, under the eight the expected message names; the confirm field stays empty,
    // yet the length message is the one asserted.
    app->type(QStringLiteral("passwordField"), QStringLiteral("short"));
    app->click(QStringLiteral("passwordContinue"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("errorText")); }));
    EXPECT_EQ(app->text(QStringLiteral("errorText")), QStringLiteral("Password must be at least 8 characters."));
    expectUnmoved(beforeError, places(*app, passwordControls), "the password was refused");
    app->screenshot(QStringLiteral("onboarding-password-error"));

    // type selects all and deletes before typing, so the refused "short" is replaced rather than
    // extended.
    app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
    app->type(QStringLiteral("confirmField"), QString::fromLatin1(e2ePassword));
    app->click(QStringLiteral("passwordContinue"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("importStep")); }));
    EXPECT_FALSE(app->shows(QStringLiteral("errorText")));
    const QStringList importControls{QStringLiteral("importEditor"), QStringLiteral("importBack"),
                                     QStringLiteral("importConfirm")};
    const auto beforeImport = places(*app, importControls);
    // Three words that make no phrase; only that an error shows and that nothing moved is checked,
    // not its wording.
    app->type(QStringLiteral("importEditor"), QStringLiteral("not a phrase"));
    app->click(QStringLiteral("importConfirm"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("errorText")); }));
    expectUnmoved(beforeImport, places(*app, importControls), "the phrase was refused");
    app->screenshot(QStringLiteral("onboarding-import-error"));
}

// The verdict, a failed Review and a wrong password each show where they leave the controls a
// person is about to use where they were.
TEST_F(SteadyControlsTest, TheSendSheetTakesTheKeyboardAndItsLinesMoveNothing)
{
    auto app = startOnTheEvmNode();

    app->click(QStringLiteral("sendButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendForm")); }));
    app->settle();
    // No click comes before this check: the recipient field must hold the keyboard on its own,
    // which is why typeKeys is used below and not type.
    ASSERT_TRUE(focused(*app, QStringLiteral("recipientField")));
    const QStringList below{QStringLiteral("amountField"), QStringLiteral("maxButton"), QStringLiteral("reviewButton")};
    // Places of the controls under the recipient field, taken before the checksum verdict line
    // appears.
    const auto beforeVerdict = places(*app, below);
    typeKeys(*app, QString::fromLatin1(friendAddress));
    EXPECT_EQ(app->text(QStringLiteral("recipientField")), QString::fromLatin1(friendAddress));
    // The verdict can follow the last key after a delay, so this polls instead of reading once.
    ASSERT_TRUE(waitUntil([&] { return app->text(QStringLiteral("recipientVerdictText")) == "Checksum valid"; }));
    expectUnmoved(beforeVerdict, places(*app, below), "the verdict appeared");

    app->type(QStringLiteral("amountField"), QStringLiteral("5000")); // of 1,000 USDC
    expectInPlace(*app, {{QStringLiteral("cancelButton"), QStringLiteral("reviewButton")},
                         QStringLiteral("reviewButton"),
                         QStringLiteral("sendFormError"),
                         QStringLiteral("Amount exceeds your token balance."),
                         "the review failed"});
    app->screenshot(QStringLiteral("send-review-failed"));

    // One USDC is within the balance, so Review must reach the confirm sheet; if it does not, the
    // form's error is printed with the failure.
    app->type(QStringLiteral("amountField"), QStringLiteral("1"));
    app->click(QStringLiteral("reviewButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendConfirm")); }))
        << app->text(QStringLiteral("sendFormError")).toStdString();
    app->settle();
    ASSERT_TRUE(focused(*app, QStringLiteral("passwordField")));
    typeKeys(*app, QString::fromLatin1(e2ePassword));
    // The sign button being enabled shows that the keys typed without a click reached the password
    // field.
    EXPECT_TRUE(app->find(QStringLiteral("signButton"))->isEnabled());
    // type clears the right password first, so the field then holds only the wrong one.
    app->type(QStringLiteral("passwordField"), QStringLiteral("not the password"));
    expectInPlace(*app, {{QStringLiteral("backButton"), QStringLiteral("signButton")},
                         QStringLiteral("signButton"),
                         QStringLiteral("sendConfirmError"),
                         QStringLiteral("Incorrect password."),
                         "the password was refused"});
    app->screenshot(QStringLiteral("send-password-refused"));
    // Going back must give the keyboard to the recipient field again; settle lets a frame pass
    // before that is checked.
    app->click(QStringLiteral("backButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendForm")); }));
    app->settle();
    EXPECT_TRUE(focused(*app, QStringLiteral("recipientField")));
    closeSheet(*app, QStringLiteral("cancelButton"));
}

// A chain screen's lines likewise: a Review whose look-up of the recipient got no answer, then a
// wrong password.
TEST_F(SteadyControlsTest, AChainScreensErrorLinesMoveNoControl)
{
    // Read inside the fake server's account_info handler and flipped by the test, hence atomic;
    // while true, the recipient's look-up goes unanswered.
    std::atomic<bool> recipientLost = true;
    FakeRippled rippled;
    // Set before start so the app's XRPL requests reach the fake server.
    chainBases["/xrpl"] = rippled.url();
    rippled.reply("fee", xrplFeeAnswer());
    rippled.answer("account_info", [&](const nlohmann::json& params) {
        // Only the recipient's look-up is dropped; the wallet's own account, and anything asked
        // once recipientLost turns false, get the normal account answer.
        if (params.value("account", "") == xrplFriend && recipientLost)
            return FakeHttpServer::Reply{.dropWithoutAnswer = true};
        return FakeRippled::json(xrplAccountAnswer());
    });
    rippled.otherwise([](const nlohmann::json&) { return FakeRippled::json(FakeRippled::linesAnswer()); });
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    openChainScreen(*app, QStringLiteral("menuXRPL"), QStringLiteral("xrplView"));

    // fillSendForm may stop on a failed assertion of its own; wrapping it ends this test there too
    // instead of going on with a half-filled form.
    ASSERT_NO_FATAL_FAILURE(fillSendForm(*app, QString::fromLatin1(xrplFriend), QStringLiteral("2")));
    expectInPlace(*app, {{QStringLiteral("formBack"), QStringLiteral("reviewButton")},
                         QStringLiteral("reviewButton"),
                         QStringLiteral("formError"),
                         {},
                         "the review failed"});
    app->screenshot(QStringLiteral("xrpl-review-failed"));

    // From here the recipient's look-up is answered, so the second Review reaches the step with
    // signButton.
    recipientLost = false;
    app->click(QStringLiteral("reviewButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("signButton")); }))
        << app->visibleTexts().join(" | ").toStdString();
    app->type(QStringLiteral("passwordField"), QStringLiteral("not the password"));
    expectInPlace(*app, {{QStringLiteral("confirmBack"), QStringLiteral("signButton")},
                         QStringLiteral("signButton"),
                         QStringLiteral("confirmError"),
                         QStringLiteral("Incorrect password."),
                         "the password was refused"});
    app->screenshot(QStringLiteral("xrpl-password-refused"));
    closeSheet(*app, QStringLiteral("headerDone"));
}

// A wrong password on the lock screen, then a refused deletion in Settings, whose line neither
// grows the section nor scrolls it: the next click on "Delete wallet" lands on it.
TEST_F(SteadyControlsTest, TheUnlockAndDeletionErrorsMoveNoControl)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    app->click(QStringLiteral("lockButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("unlockView")); }));
    app->type(QStringLiteral("passwordField"), QStringLiteral("not the password"));
    expectInPlace(*app, {{QStringLiteral("passwordField"), QStringLiteral("unlockButton")},
                         QStringLiteral("unlockButton"),
                         QStringLiteral("errorText"),
                         QStringLiteral("Incorrect password."),
                         "the password was refused"});
    app->screenshot(QStringLiteral("unlock-refused"));
    unlock(*app);

    openSettings(*app);
    // Small letters are refused: the expected message asks for DELETE in capitals.
    app->type(QStringLiteral("deleteField"), QStringLiteral("delete"));
    // The settings section scrolls, so the button is brought into view first and the places
    // compared are those of a visible button.
    app->scrollIntoView(app->find(QStringLiteral("deleteButton")));
    expectInPlace(*app, {{QStringLiteral("deleteField"), QStringLiteral("deleteButton")},
                         QStringLiteral("deleteButton"),
                         QStringLiteral("deleteError"),
                         QStringLiteral("Type DELETE (all caps) to confirm."),
                         "the deletion was refused"});
    app->screenshot(QStringLiteral("settings-delete-refused-in-place"));
    closeSheet(*app);
}

TEST_F(SteadyControlsTest, TheHomeListDrawsNoScrollBarWithNothingToScroll)
{
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("emptyActivity")); }));
    QQuickItem* scroll = app->find(QStringLiteral("homeScroll"));
    ASSERT_TRUE(scroll);
    // Guards the premise: with content taller than the view a scroll bar would be right, and the
    // pixel check below would prove nothing.
    ASSERT_LT(scroll->property("contentHeight").toReal(), scroll->height()) << "the list should fit";
    app->settle();
    // The strip along the right edge where a scroll bar would be drawn shows the page alone.
    const QImage picture = app->picture(scroll);
    // Twenty logical pixels turned into device pixels; at a device pixel ratio of 2 the strip is
    // 40 pixels wide.
    const int strip = static_cast<int>(20 * picture.devicePixelRatio());
    // The top-right pixel is taken as the page colour; any pixel in the strip with another colour
    // counts as a mark.
    const QRgb page = picture.pixel(picture.width() - 1, 0);
    int marked = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = picture.width() - strip; x < picture.width(); ++x)
            if (picture.pixel(x, y) != page) ++marked;
    // Zero marks means nothing at all is drawn in the strip, so a list item reaching that edge
    // would fail this too.
    EXPECT_EQ(marked, 0);
    app->screenshot(QStringLiteral("home-nothing-to-scroll"));
}

} // namespace
} // namespace tarnwell::testing
