// A typed password or a revealed phrase lives only as long as its use: once Settings hides the
// phrase, once a send confirmation is left, closed or has sent, once a chain screen's password
// is used or its sheet closed, once a new wallet's phrase step is left, once another window's
// new wallet overtakes a window's first-run flow, and after a lock, the window's process holds
// no copy of either, in use or freed, not even of one word; nor, once a copy another program
// pasted is off the clipboard, of two words in a row. The scan reads the process's own memory
// as a dump would (e2e/MemoryScan.h); the process overwrites what it frees as the application
// does from its start (TarnwellApp::protectProcess), so any copy found is one too many.

#include "e2e/ClipboardReader.h"
#include "e2e/E2eFixture.h"
#include "e2e/MemoryScan.h"

#include "App/Desktop/X11Queue.h"
#include "App/FreedMemory.h"
#include "App/Screens/Chains/ChainScreenController.h"
#include "App/Screens/Home/HomeController.h"
#include "App/Screens/Onboarding/OnboardingController.h"
#include "App/Support/QmlWindow.h"
#include "Chains/Hd/Bip39.h"
#include "Services/XRPLService.h"
#include "fakes/FakeRippled.h"
#include "fakes/Gate.h"
#include "fakes/TestnetAnswers.h"
#include "interop/evm/AnvilNode.h"
#include "support/ChildProcess.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>

#include <algorithm>
#include <atomic>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarnwell::testing {
namespace {

// The XRP Ledger answers of a funded account, without the RLUSD trust line until one is
// submitted; the answer to a submission passes `submissions`.
class SecretsInMemoryTest : public E2eTest {
protected:
    SecretsInMemoryTest()
    {
        xrplBase = rippled.url();
        rippled.reply("account_info", xrplAccountAnswer());
        rippled.addTrustLineOnSubmit(trustline, [this] { submissions.pass(); });
    }

    Gate submissions; // before the server: it goes only once no handler waits on it
    FakeRippled rippled;
    std::atomic<bool> trustline = false;
};

constexpr const char* friendAddress = "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045";

// Each case runs in a process of its own, started as the application starts: what it frees is
// overwritten from then on. Only these cases run so.
constexpr const char* ownProcess = "TARNWELL_E2E_OWN_PROCESS";

// Whether the case named goes on in this process; if not, it has run in one of its own, or
// stands aside.
bool runsHere([[maybe_unused]] const char* name)
{
#if defined(__SANITIZE_ADDRESS__)
    // What is freed is not overwritten, but the scan tells a copy in the quarantine from one in use.
    return true;
#elif defined(TARNWELL_SANITIZER_ALLOCATOR)
    // This sanitizer's allocator keeps what is freed as it was, and nothing tells it from what is in use.
    [] { GTEST_SKIP() << "a sanitizer's allocator comes first"; }();
    return false;
#else
    if (!std::getenv(ownProcess)) {
        EXPECT_TRUE(
            passesInAChild("--gtest_filter=SecretsInMemoryTest." + std::string(name), {std::string(ownProcess) + "=1"}))
            << name;
        return false;
    }
    TarnwellApp::protectProcess();
    if (!freedMemoryIsWiped()) {
        ADD_FAILURE() << "freed memory is not overwritten";
        return false;
    }
    // A process that may not be dumped may not read its own memory either, unless root.
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    return true;
#endif
}

TEST_F(SecretsInMemoryTest, NeitherThePasswordNorThePhraseOutlivesItsUse)
{
    if (!runsHere("NeitherThePasswordNorThePhraseOutlivesItsUse")) return;
    // The password, the phrase, and one word of it alone, which is a secret's part too.
    const MemoryScan secrets({e2ePassword, testPhrase}, {"abandon"});
    const auto passwordIn = [](const MemoryFindings& found) { return found.secrets[0]; };
    const auto phraseIn = [](const MemoryFindings& found) { return found.secrets[1]; };
    auto app = startOnTheEvmNode();
    // Nothing of either may be left in memory, in use or freed, once `when` is over.
    const auto expectNone = [&](const char* when) {
        app->settle();
        const MemoryFindings found = secrets.find();
        const std::vector<MemoryHit> passwordHits = passwordIn(found);
        const std::vector<MemoryHit> phraseHits = phraseIn(found);
        const std::size_t wordStrings = found.words.front();
        EXPECT_EQ(liveCount(passwordHits), 0u) << when << ", the password: " << describe(passwordHits);
        EXPECT_EQ(liveCount(phraseHits), 0u) << when << ", the phrase: " << describe(phraseHits);
        EXPECT_EQ(wordStrings, 0u) << when << ", strings of a word of the phrase";
    };

    app->click(QStringLiteral("lockButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("unlockView")); }));
    // The scan finds what is there: the password in the lock screen's field before it is used...
    app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
    EXPECT_GT(liveCount(passwordIn(secrets.find())), 0u);
    app->click(QStringLiteral("unlockButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("homeView")); }));

    // ...and the phrase while Settings shows it.
    openSettings(*app);
    app->type(QStringLiteral("exportPasswordField"), QString::fromLatin1(e2ePassword));
    app->click(QStringLiteral("revealButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("phraseBox")); }));
    EXPECT_TRUE(app->text(QStringLiteral("phraseText")) == QLatin1String(testPhrase));
    EXPECT_GT(liveCount(phraseIn(secrets.find())), 0u);
    // The reveal has used the password: its field, hidden while the phrase shows, is empty.
    const QQuickItem* exportField = findNamed(app->window(), QStringLiteral("exportPasswordField"));
    ASSERT_TRUE(exportField);
    EXPECT_TRUE(exportField->property("text").toString().isEmpty());
    app->click(QStringLiteral("hideButton"));
    ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("phraseBox")); }));
    EXPECT_TRUE(app->text(QStringLiteral("exportPasswordField")).isEmpty());
    expectNone("after Hide, the sheet still open");
    closeSheet(*app);
    expectNone("after Settings closed");

    // Every way a send confirmation with the password typed ends.
    struct Ending {
        const char* name;
        std::function<void()> end;
    };
    const std::vector<Ending> endings{
        {"after Back, then Escape",
         [&] {
             app->click(QStringLiteral("backButton"));
             ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendForm")); }));
             expectNone("after Back, the sheet still open");
             app->key(Qt::Key_Escape);
         }},
        {"after Escape on the confirmation", [&] { app->key(Qt::Key_Escape); }},
        {"after a send went out",
         [&] {
             app->click(QStringLiteral("signButton"));
             ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendResult")); }))
                 << app->text(QStringLiteral("sendConfirmError")).toStdString();
             expectNone("after a send went out, its result shown");
             app->click(QStringLiteral("doneButton"));
         }},
    };
    for (const Ending& ending : endings) {
        app->click(QStringLiteral("sendButton"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendForm")); }));
        app->type(QStringLiteral("recipientField"), QString::fromLatin1(friendAddress));
        app->type(QStringLiteral("amountField"), QStringLiteral("0.001"));
        app->click(QStringLiteral("reviewButton"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("sendConfirm")); }))
            << app->text(QStringLiteral("sendFormError")).toStdString();
        app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
        EXPECT_GT(liveCount(passwordIn(secrets.find())), 0u) << ending.name;
        ending.end();
        ASSERT_TRUE(waitUntil([&] {
            const QQuickItem* home = app->find(QStringLiteral("homeView"));
            const auto* controller = home ? home->property("controller").value<HomeController*>() : nullptr;
            return controller && controller->sheet() != HomeController::Send && !app->shows(QStringLiteral("sendView"));
        })) << ending.name;
        expectNone(ending.name);
    }

    app->click(QStringLiteral("lockButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("unlockView")); }));
    expectNone("after the lock");
}

// The phrase, each two of its words in a row (every longer run holds one) and one word alone.
// The pairs are made here and freed before the scan looks: its own copies are the only ones left.
MemoryScan phraseRunsScan()
{
    std::vector<std::string> pairs;
    const std::string_view phrase = testPhrase;
    std::vector<std::string_view> words;
    for (std::size_t from = 0; from < phrase.size();) {
        const std::size_t end = std::min(phrase.find(' ', from), phrase.size());
        words.push_back(phrase.substr(from, end - from));
        from = end + 1;
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string pair = std::string(words[i - 1]) + ' ' + std::string(words[i]);
        if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(std::move(pair));
    }
    std::vector<std::string_view> secrets{phrase};
    secrets.insert(secrets.end(), pairs.begin(), pairs.end());
    return MemoryScan(secrets, {"abandon"});
}

// Another program pastes the copied phrase: this process serves it over its X connection, whose
// output queue keeps the last bytes it sent. Once the copy is off the clipboard nothing of it is left.
TEST_F(SecretsInMemoryTest, APhrasePastedIntoAnotherProgramLeavesNoCopy)
{
    if (!runsHere("APhrasePastedIntoAnotherProgramLeavesNoCopy")) return;
    const MemoryScan runs = phraseRunsScan();
    const QByteArray phraseHash =
        QCryptographicHash::hash(QByteArrayView(testPhrase), QCryptographicHash::Sha256).toHex();
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);

    struct Ending {
        const char* name;
        std::function<void()> end;
    };
    const std::vector<Ending> endings{
        {"after Hide",
         [&] {
             app->click(QStringLiteral("hideButton"));
             ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("phraseBox")); }));
         }},
        {"after Settings closed", [&] { closeSheet(*app); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        openSettings(*app);
        app->type(QStringLiteral("exportPasswordField"), QString::fromLatin1(e2ePassword));
        app->click(QStringLiteral("revealButton"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("phraseBox")); }));
        // The scan finds the shown phrase's words in a row.
        EXPECT_GT(liveCount(runs.find().secrets[1]), 0u);
        app->click(QStringLiteral("phraseText"));
        app->key(Qt::Key_A, Qt::ControlModifier);
        app->key(Qt::Key_C, Qt::ControlModifier);
        app->settle();
        ASSERT_EQ(clipboardHashAnotherProgramReads(), phraseHash) << "another program pasted the phrase";

        ASSERT_NO_FATAL_FAILURE(ending.end());
        app->settle();
        const MemoryFindings found = runs.find();
        std::vector<MemoryHit> hits;
        for (const std::vector<MemoryHit>& secret : found.secrets)
            hits.insert(hits.end(), secret.begin(), secret.end());
        EXPECT_EQ(liveCount(hits), 0u) << ending.name
                                       << ", the phrase or two of its words in a row: " << describe(hits);
        EXPECT_EQ(found.words.front(), 0u) << ending.name << ", strings of a word of the phrase";
        if (app->shows(QStringLiteral("settingsView"))) closeSheet(*app);
    }
    // The overwrite holds on this display, not by luck of later traffic: this libxcb's queue is
    // the size it fills.
    EXPECT_TRUE(overwriteX11Queue());
}

TEST_F(SecretsInMemoryTest, NeitherAChainScreensPasswordNorANewWalletsWordsOutliveTheirUse)
{
    if (!runsHere("NeitherAChainScreensPasswordNorANewWalletsWordsOutliveTheirUse")) return;
    const MemoryScan password({e2ePassword});
    presetEndpoints(closedLocalPort);
    auto app = start();
    importWallet(*app);
    ASSERT_TRUE(waitUntil([&] { return app->state().xrpl().address().has_value(); }));
    const auto expectNoPasswordIn = [](const MemoryFindings& found, const std::string& when) {
        EXPECT_EQ(liveCount(found.secrets.front()), 0u)
            << when << ", the password: " << describe(found.secrets.front());
    };
    const auto expectNoPassword = [&](const std::string& when) {
        app->settle();
        expectNoPasswordIn(password.find(), when);
    };

    // A chain screen's password, typed in its panel: left with the sheet, or used.
    struct PanelPassword {
        const char* chain;
        std::function<void()> showField;
        QString field;
        std::function<void()> use;
    };
    const std::vector<PanelPassword> panels{
        {"Bitcoin's network switch",
         [&] {
             openChainScreen(*app, QStringLiteral("menuBitcoin"), QStringLiteral("bitcoinView"));
             app->click(QStringLiteral("networkDisclosure"));
         },
         QStringLiteral("switchPassword"),
         [&] {
             const btc::Network before = app->state().bitcoin().network();
             app->click(QStringLiteral("switchButton"));
             ASSERT_TRUE(waitUntil([&] {
                 return app->state().bitcoin().network() != before && !app->state().bitcoin().switching();
             })) << app->visibleTexts().join(" | ").toStdString();
         }},
        {"the RLUSD trust line",
         [&] {
             openChainScreen(*app, QStringLiteral("menuXRPL"), QStringLiteral("xrplView"));
             app->click(QStringLiteral("refreshButton"));
             ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("trustlinePanel")); }))
                 << app->visibleTexts().join(" | ").toStdString();
             app->click(QStringLiteral("trustlineDisclosure"));
         },
         QStringLiteral("trustlinePasswordField"),
         [&] {
             const QQuickItem* frame = app->find(QStringLiteral("chainScreenFrame"));
             ASSERT_TRUE(frame);
             const auto* controller =
                 qobject_cast<ChainScreenController*>(frame->property("controller").value<QObject*>());
             ASSERT_TRUE(controller);
             // A refresh, as the poll loop may start one at any time, finds the line while the
             // submission's answer is still on its way: the panel goes before the password's use
             // has ended.
             submissions.hold();
             app->click(QStringLiteral("enableButton"));
             ASSERT_TRUE(waitUntil([&] { return submissions.arrived() == 1; }));
             app->state().xrpl().refresh();
             ASSERT_TRUE(waitUntil([&] { return !app->shows(QStringLiteral("trustlinePanel")); }))
                 << app->visibleTexts().join(" | ").toStdString();
             submissions.open();
             // Used once the signature and its refresh have ended.
             ASSERT_TRUE(waitUntil([&] { return !controller->flow()->sending(); }));
         }},
    };
    for (const PanelPassword& panel : panels) {
        SCOPED_TRACE(panel.chain);
        for (const bool used : {false, true}) {
            ASSERT_NO_FATAL_FAILURE(panel.showField());
            ASSERT_TRUE(waitUntil([&] { return app->shows(panel.field); }));
            app->type(panel.field, QString::fromLatin1(e2ePassword));
            EXPECT_GT(liveCount(password.find().secrets.front()), 0u);
            if (used) {
                ASSERT_NO_FATAL_FAILURE(panel.use());
                expectNoPassword(std::string(panel.chain) + ", used, the sheet still open");
            }
            closeSheet(*app, QStringLiteral("headerDone"));
            expectNoPassword(std::string(panel.chain) + (used ? ", used, the sheet closed" : ", the sheet closed"));
        }
    }

    // A new wallet: its words are looked for one by one, those already in memory as strings of
    // their own (names the interface uses, say) left out; the rest are the phrase's only.
    openSettings(*app);
    app->type(QStringLiteral("deleteField"), QStringLiteral("DELETE"));
    app->click(QStringLiteral("deleteButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("welcomeStep")); }));
    const auto& english = hd::bip39::englishWords();
    std::vector<std::size_t> before;
    {
        const MemoryScan everyWord({}, std::vector<std::string_view>(english.begin(), english.end()));
        before = everyWord.find().words;
    }
    // The phrase as its cells show it; a phrase with fewer than six words of its own (about one
    // in 800) is drawn again by going back, so the look below always has words to judge.
    std::vector<std::string_view> phraseWords;
    std::vector<bool> judged;
    app->click(QStringLiteral("createButton"));
    for (int draw = 0; draw < 8 && std::count(judged.begin(), judged.end(), true) < 6; ++draw) {
        if (draw > 0) app->click(QStringLiteral("mnemonicBack"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("passwordStep")); }));
        app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
        app->type(QStringLiteral("confirmField"), QString::fromLatin1(e2ePassword));
        app->click(QStringLiteral("passwordContinue"));
        ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("mnemonicStep")); }));
        phraseWords.clear();
        judged.clear();
        for (int i = 0; i < 12; ++i) {
            const auto known = std::find(english.begin(), english.end(),
                                         app->text(QStringLiteral("wordText") + QString::number(i)).toStdString());
            ASSERT_NE(known, english.end());
            phraseWords.push_back(*known);
            judged.push_back(before[std::size_t(known - english.begin())] == 0);
        }
    }
    ASSERT_GE(std::count(judged.begin(), judged.end(), true), 6);
    QQuickItem* view = app->find(QStringLiteral("onboardingView"));
    ASSERT_TRUE(view);
    auto* flow = qobject_cast<OnboardingController*>(view->property("flow").value<QObject*>());
    ASSERT_TRUE(flow);
    // From here on each look reads the process once, for the words and the password alike.
    const MemoryScan words({e2ePassword}, phraseWords);
    const auto look = [&] {
        app->settle();
        return words.find();
    };
    const auto wordsIn = [&](const MemoryFindings& found) {
        std::size_t strings = 0;
        for (std::size_t i = 0; i < found.words.size(); ++i)
            if (judged[i]) strings += found.words[i];
        return strings;
    };
    // The scan finds the words in their cells...
    EXPECT_GE(wordsIn(look()), std::size_t(std::count(judged.begin(), judged.end(), true)));

    // ...and nowhere once the step is left.
    app->click(QStringLiteral("mnemonicVerify"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("verifyStep")); }));
    EXPECT_EQ(wordsIn(look()), 0u) << "on the verification step";
    const QVariantList asked = flow->verifyIndices();
    ASSERT_EQ(asked.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const std::string_view word = words.word(std::size_t(asked[i].toInt()));
        app->type(QStringLiteral("verifyField%1").arg(i), QString::fromLatin1(word.data(), qsizetype(word.size())));
    }
    app->click(QStringLiteral("verifyConfirm"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("homeView")); }))
        << app->text(QStringLiteral("errorText")).toStdString();
    const MemoryFindings open = look();
    EXPECT_EQ(wordsIn(open), 0u) << "with the new wallet open";
    expectNoPasswordIn(open, "with the new wallet open");
    app->click(QStringLiteral("lockButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("unlockView")); }));
    const MemoryFindings locked = look();
    EXPECT_EQ(wordsIn(locked), 0u) << "after the lock";
    expectNoPasswordIn(locked, "after the lock");
}

// Onboarding in two windows: the password typed in the one whose flow the other's sealing
// overtook goes as that window says why, not only when the window does.
TEST_F(SecretsInMemoryTest, AnOvertakenWindowsPasswordGoesAsItSaysSo)
{
    if (!runsHere("AnOvertakenWindowsPasswordGoesAsItSaysSo")) return;
    const QString typed = QStringLiteral("overtaken window's pass");
    const MemoryScan password({typed.toStdString()});
    presetEndpoints(closedLocalPort);
    auto app = start();
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("welcomeStep")); }));
    QQuickWindow* first = app->window();
    QQuickWindow* second = app->openWindow();
    ASSERT_TRUE(second);
    app->drive(second);
    app->click(QStringLiteral("createButton"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("passwordStep")); }));
    app->type(QStringLiteral("passwordField"), typed);
    app->type(QStringLiteral("confirmField"), typed);
    app->click(QStringLiteral("passwordContinue"));
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("mnemonicStep")); }));
    app->settle();
    EXPECT_GT(liveCount(password.find().secrets.front()), 0u);

    app->drive(first);
    ASSERT_NO_FATAL_FAILURE(importWallet(*app));
    app->drive(second);
    ASSERT_TRUE(waitUntil([&] { return app->shows(QStringLiteral("setUpElsewhereStep")); }));
    app->settle();
    const MemoryFindings held = password.find();
    EXPECT_EQ(liveCount(held.secrets.front()), 0u) << describe(held.secrets.front());
}

} // namespace
} // namespace tarnwell::testing
