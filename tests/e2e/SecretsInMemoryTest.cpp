// A typed password or a revealed phrase lives only as long as its use: once Settings hides the
// phrase, once a send confirmation is left, closed or has sent, and after a lock, the window's
// process holds no copy of either, in use or freed. The scan reads the process's own memory as
// a dump would (e2e/MemoryScan.h); the process overwrites what it frees as the application
// does from its start (TarnwellApp::protectProcess), so any copy found is one too many.

#include "e2e/E2eFixture.h"
#include "e2e/MemoryScan.h"

#include "App/FreedMemory.h"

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

class SecretsInMemoryTest : public E2eTest { };

constexpr const char* friendAddress = "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045";

// The item with this name, shown or not (WalletWindow::find looks at what is visible only).
QQuickItem* anyItem(QQuickItem* item, const QString& name)
{
    if (!item || item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = anyItem(child, name)) return found;
    return nullptr;
}

// The case runs in a process of its own, started as the application starts: what it frees is
// overwritten from then on. Only this case runs so.
constexpr const char* ownProcess = "TARNWELL_E2E_OWN_PROCESS";

bool passesInAProcessOfItsOwn(const char* filter)
{
    // The child's environment is made before the fork: the child only calls execve.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with(std::string(ownProcess) + "=")) environment.emplace_back(*entry);
    environment.push_back(std::string(ownProcess) + "=1");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* args[] = {const_cast<char*>("test_e2e"), const_cast<char*>(filter), nullptr};

    const pid_t child = ::fork();
    if (child == 0) {
        ::execve("/proc/self/exe", args, envp.data());
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SecretsInMemoryTest, NeitherThePasswordNorThePhraseOutlivesItsUse)
{
#if !defined(__SANITIZE_ADDRESS__)
    if (!std::getenv(ownProcess)) {
        EXPECT_TRUE(passesInAProcessOfItsOwn(
            "--gtest_filter=SecretsInMemoryTest.NeitherThePasswordNorThePhraseOutlivesItsUse"));
        return;
    }
    TarnwellApp::protectProcess();
    ASSERT_TRUE(freedMemoryIsWiped());
    // A process that may not be dumped may not read its own memory either, unless root.
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
#endif
    const MemoryScan password(e2ePassword);
    const MemoryScan phrase(e2ePhrase);
    presetEndpoints(evmNode().url());
    auto app = start();
    importWallet(*app);
    waitForBalances(*app);
    // Nothing of either may be left in memory, in use or freed, once `when` is over.
    const auto expectNone = [&](const char* when) {
        app->settle();
        const std::vector<MemoryHit> passwordHits = password.find();
        const std::vector<MemoryHit> phraseHits = phrase.find();
        EXPECT_EQ(liveCount(passwordHits), 0u) << when << ", the password: " << describe(passwordHits);
        EXPECT_EQ(liveCount(phraseHits), 0u) << when << ", the phrase: " << describe(phraseHits);
    };

    app->click(QStringLiteral("lockButton"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("unlockView")); }));
    // The scan finds what is there: the password in the lock screen's field before it is used...
    app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
    EXPECT_GT(liveCount(password.find()), 0u);
    app->click(QStringLiteral("unlockButton"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("homeView")); }));

    // ...and the phrase while Settings shows it.
    openSettings(*app);
    app->type(QStringLiteral("exportPasswordField"), QString::fromLatin1(e2ePassword));
    app->click(QStringLiteral("revealButton"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("phraseBox")); }));
    EXPECT_TRUE(app->text(QStringLiteral("phraseText")) == QLatin1String(e2ePhrase));
    EXPECT_GT(liveCount(phrase.find()), 0u);
    // The reveal has used the password: its field, hidden while the phrase shows, is empty.
    QQuickItem* top = app->window()->contentItem();
    while (top->parentItem()) top = top->parentItem();
    const QQuickItem* exportField = anyItem(top, QStringLiteral("exportPasswordField"));
    ASSERT_TRUE(exportField);
    EXPECT_TRUE(exportField->property("text").toString().isEmpty());
    app->click(QStringLiteral("hideButton"));
    ASSERT_TRUE(waitFor([&] { return !app->shows(QStringLiteral("phraseBox")); }));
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
             ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("sendForm")); }));
             expectNone("after Back, the sheet still open");
             app->key(Qt::Key_Escape);
         }},
        {"after Escape on the confirmation", [&] { app->key(Qt::Key_Escape); }},
        {"after a send went out",
         [&] {
             app->click(QStringLiteral("signButton"));
             ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("sendResult")); }))
                 << app->text(QStringLiteral("sendConfirmError")).toStdString();
             expectNone("after a send went out, its result shown");
             app->click(QStringLiteral("doneButton"));
         }},
    };
    for (const Ending& ending : endings) {
        app->click(QStringLiteral("sendButton"));
        ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("sendForm")); }));
        app->type(QStringLiteral("recipientField"), QString::fromLatin1(friendAddress));
        app->type(QStringLiteral("amountField"), QStringLiteral("0.001"));
        app->click(QStringLiteral("reviewButton"));
        ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("sendConfirm")); }))
            << app->text(QStringLiteral("sendFormError")).toStdString();
        app->type(QStringLiteral("passwordField"), QString::fromLatin1(e2ePassword));
        EXPECT_GT(liveCount(password.find()), 0u) << ending.name;
        ending.end();
        ASSERT_TRUE(waitFor([&] {
            const QQuickItem* home = app->find(QStringLiteral("homeView"));
            return home && !home->property("showSend").toBool() && !app->shows(QStringLiteral("sendView"));
        })) << ending.name;
        expectNone(ending.name);
    }

    app->click(QStringLiteral("lockButton"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("unlockView")); }));
    expectNone("after the lock");
}

} // namespace
} // namespace tarnwell::testing
