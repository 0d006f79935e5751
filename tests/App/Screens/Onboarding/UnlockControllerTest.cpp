#include "App/Screens/Unlock/UnlockController.h"
#include "App/SecretText.h"
#include "App/Support/ScreenFixture.h"
#include "App/Support/TypedField.h"
#include "App/Support/WorkerHold.h"

namespace tarnwell::testing {
namespace {

class UnlockControllerTest : public ScreenTest {
protected:
    UnlockControllerTest()
    {
        keyManager->saveWallet(testPhrase, screenPassword);
        unlock.setAppState(&makeState());
    }
    ~UnlockControllerTest() override { unlock.setAppState(nullptr); }

    UnlockController unlock;
};

// "Unlock" takes a typed password, one attempt at a time, and shows its button's word for it.
TEST_F(UnlockControllerTest, UnlockNeedsATypedPasswordAndNoAttemptUnderWay)
{
    EXPECT_FALSE(unlock.unlockAllowed());
    EXPECT_EQ(unlock.buttonText(), QStringLiteral("Unlock"));
    TypedField field(QString::fromLatin1(screenPassword));
    unlock.unlock(&field); // the view says nothing is typed: the press does nothing
    EXPECT_FALSE(unlock.unlocking());
    EXPECT_EQ(field.text(), QString::fromLatin1(screenPassword));

    unlock.setPasswordTyped(true);
    EXPECT_TRUE(unlock.unlockAllowed());
    {
        WorkerHold workers;
        ASSERT_TRUE(workers.holding());
        unlock.unlock(&field);
        EXPECT_TRUE(unlock.unlocking());
        EXPECT_FALSE(unlock.unlockAllowed());
        EXPECT_EQ(unlock.buttonText(), QStringLiteral("Unlocking\u2026"));
    }
    ASSERT_TRUE(waitUntil([&] { return state->phase() == AppState::Phase::Unlocked; }));
    EXPECT_FALSE(unlock.unlocking());
}

// A refused password stays in its field with the vault's reason, which goes as the next
// attempt starts; one that opens the wallet is emptied from its field.
TEST_F(UnlockControllerTest, AWrongPasswordShowsWhyAndTheRightOneIsEmptied)
{
    int used = 0;
    QObject::connect(&unlock, &UnlockController::passwordUsed, [&used] { ++used; });
    unlock.setPasswordTyped(true);
    TypedField wrong(QStringLiteral("not it"));
    unlock.unlock(&wrong);
    ASSERT_TRUE(waitUntil([&] { return !unlock.unlocking(); }));
    EXPECT_EQ(unlock.errorMessage(), QStringLiteral("Incorrect password."));
    EXPECT_EQ(used, 0);
    EXPECT_EQ(state->phase(), AppState::Phase::Locked);

    {
        WorkerHold workers;
        ASSERT_TRUE(workers.holding());
        auto attempt = unlock.unlockAsync(securePassword(QString::fromLatin1(screenPassword)));
        EXPECT_EQ(unlock.errorMessage(), QString());
        workers.release();
        QCoro::waitFor(std::move(attempt));
    }
    EXPECT_EQ(unlock.errorMessage(), QString());
    EXPECT_EQ(used, 1);
    EXPECT_EQ(state->phase(), AppState::Phase::Unlocked);
}

} // namespace
} // namespace tarnwell::testing
