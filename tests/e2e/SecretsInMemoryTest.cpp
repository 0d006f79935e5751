// After a lock the window's process holds neither the vault password nor the phrase: every
// field, label and script value that held one has been emptied and let go. The scan reads the
// process's own memory as a dump would (e2e/MemoryScan.h); what the allocator has freed is
// overwritten in the process that scans (below), so a copy found is a live one.

#include "e2e/E2eFixture.h"
#include "e2e/MemoryScan.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarnwell::testing {
namespace {

class SecretsInMemoryTest : public E2eTest { };

// The item with this name, shown or not (WalletWindow::find looks at what is visible only).
QQuickItem* anyItem(QQuickItem* item, const QString& name)
{
    if (!item || item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = anyItem(child, name)) return found;
    return nullptr;
}

// The scan runs in a process of its own whose allocator overwrites every block as it is freed
// and keeps none in a per-thread cache unwritten, so a copy it finds is a live one. The setting
// is read at start, hence the new process. Only this case runs so: with it, Mesa's software
// renderer crashes reading freed memory when a second window draws.
constexpr const char* scrubbedHeap = "TARNWELL_E2E_SCRUBBED_HEAP";

bool passesInAScrubbedProcess(const char* filter)
{
    // The child's environment is made before the fork: the child only calls execve.
    std::vector<std::string> environment;
    std::string tunables = "GLIBC_TUNABLES=glibc.malloc.perturb=165:glibc.malloc.tcache_count=0";
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("GLIBC_TUNABLES="))
            tunables += ":" + std::string(text.substr(15));
        else if (!text.starts_with(std::string(scrubbedHeap) + "="))
            environment.emplace_back(text);
    }
    environment.push_back(tunables);
    environment.push_back(std::string(scrubbedHeap) + "=1");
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

TEST_F(SecretsInMemoryTest, NeitherThePasswordNorThePhraseOutlivesALock)
{
#if !defined(__SANITIZE_ADDRESS__)
    if (!std::getenv(scrubbedHeap)) {
        EXPECT_TRUE(
            passesInAScrubbedProcess("--gtest_filter=SecretsInMemoryTest.NeitherThePasswordNorThePhraseOutlivesALock"));
        return;
    }
#endif
    const MemoryScan password(e2ePassword);
    const MemoryScan phrase(e2ePhrase);
    auto app = start();
    importWallet(*app);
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
    closeSheet(*app);

    app->click(QStringLiteral("lockButton"));
    ASSERT_TRUE(waitFor([&] { return app->shows(QStringLiteral("unlockView")); }));
    app->settle();
    const std::vector<MemoryHit> passwordHits = password.find();
    const std::vector<MemoryHit> phraseHits = phrase.find();
    EXPECT_EQ(liveCount(passwordHits), 0u) << "the password: " << describe(passwordHits);
    EXPECT_EQ(liveCount(phraseHits), 0u) << "the phrase: " << describe(phraseHits);
}

} // namespace
} // namespace tarnwell::testing
