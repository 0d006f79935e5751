// The first-run flow's sealing, as every window shares it: one at a time, never over a vault
// that is there, and nothing written for a window that has gone. The vault, the address shown
// and each chain's set-up always come from one phrase.

#include "AppStateFixture.h"

#include "App/State/WalletContext.h"

namespace tarnwell::testing {
namespace {

constexpr const char* otherMnemonic = "legal winner thank year wave sausage worth useful legal winner thank yellow";
constexpr const char* otherPassword = "another password";

class CreateWalletTest : public AppStateTest {
protected:
    using Result = std::optional<std::optional<std::string>>;
    // Starts a sealing held on `gate`; `result` is set when it has ended.
    static void startHeld(AppState& state, const char* phrase, const char* password, Gate& gate, Result& result,
                          std::stop_token cancel = {})
    {
        auto creating =
            state.createWallet(SecureString(phrase), SecureString(password), cancel, [&gate] { gate.pass(); });
        collect(std::move(creating), &result);
    }
    static QCoro::Task<> collect(QCoro::Task<std::optional<std::string>> creating, Result* result)
    {
        auto failure = co_await std::move(creating);
        *result = std::move(failure);
    }
    std::string vaultPhrase(const char* password) const
    {
        return std::string(keyManager->exportMnemonic(password).view());
    }
};

TEST_F(CreateWalletTest, ASecondSealingIsRefusedWhileOneRunsAndNoneOnceAWalletIsThere)
{
    auto state = makeState();
    ASSERT_EQ(state->phase(), AppState::Phase::Onboarding);
    Gate sealing;
    sealing.hold();
    Result first;
    startHeld(*state, testPhrase, testPassword, sealing, first);
    ASSERT_TRUE(arrivals(sealing, 1));
    EXPECT_TRUE(state->creatingWallet());

    // Another window's Import meanwhile: refused at once, nothing sealed.
    Gate second;
    Result refused;
    startHeld(*state, otherMnemonic, otherPassword, second, refused);
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }));
    EXPECT_EQ(*refused, std::optional<std::string>(WalletContext::creatingElsewhereMessage));
    EXPECT_EQ(second.arrived(), 0u);

    sealing.open();
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, std::nullopt);
    EXPECT_FALSE(state->creatingWallet());
    EXPECT_EQ(state->phase(), AppState::Phase::Unlocked);
    EXPECT_EQ(state->address(), KeyManager::derive(testPhrase).address);
    EXPECT_EQ(vaultPhrase(testPassword), testPhrase);

    // With the wallet open, a flow that is still about (its window not yet gone) seals nothing.
    Result late;
    startHeld(*state, otherMnemonic, otherPassword, second, late);
    ASSERT_TRUE(waitUntil([&] { return late.has_value(); }));
    EXPECT_EQ(*late, std::optional<std::string>(KeyManager::walletExistsMessage));
    EXPECT_EQ(second.arrived(), 0u);
    EXPECT_EQ(vaultPhrase(testPassword), testPhrase);

    // Once the settings screen has deleted it, a new first wallet is sealed.
    keyManager->deleteVault();
    state->walletDeleted();
    Result next;
    startHeld(*state, otherMnemonic, otherPassword, second, next);
    ASSERT_TRUE(waitUntil([&] { return next.has_value(); }));
    EXPECT_EQ(*next, std::nullopt);
    EXPECT_EQ(state->address(), KeyManager::derive(otherMnemonic).address);
    EXPECT_EQ(vaultPhrase(otherPassword), otherMnemonic);
    state->lock();
    settle();
}

// A vault that another copy of the application wrote, before this sealing or while it ran, stays;
// every window follows it to the unlock screen.
TEST_F(CreateWalletTest, AVaultFoundThereIsKeptAndShownLocked)
{
    const struct {
        const char* name;
        bool whileSealing;
    } cases[] = {{"before", false}, {"while sealing", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(keyManager->vaultURL());
        auto state = makeState();
        ASSERT_EQ(state->phase(), AppState::Phase::Onboarding);
        const KeyManager elsewhere(keyManager->vaultURL(), 10000);
        if (!c.whileSealing) elsewhere.saveWallet(otherMnemonic, otherPassword);
        Gate sealing;
        sealing.hold();
        Result result;
        startHeld(*state, testPhrase, testPassword, sealing, result);
        if (c.whileSealing) {
            ASSERT_TRUE(arrivals(sealing, 1));
            elsewhere.saveWallet(otherMnemonic, otherPassword);
        }
        sealing.open();
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, std::optional<std::string>(KeyManager::walletExistsMessage));
        EXPECT_EQ(state->phase(), AppState::Phase::Locked);
        EXPECT_EQ(state->address(), std::nullopt);
        EXPECT_FALSE(state->creatingWallet());
        EXPECT_EQ(vaultPhrase(otherPassword), otherMnemonic);
        settle();
    }
}

TEST_F(CreateWalletTest, ASealingWhoseWindowWentWritesNothing)
{
    auto state = makeState();
    Gate sealing;
    sealing.hold();
    std::stop_source window;
    Result result;
    startHeld(*state, testPhrase, testPassword, sealing, result, window.get_token());
    ASSERT_TRUE(arrivals(sealing, 1));
    window.request_stop(); // the window closes while the vault key is derived
    sealing.open();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(keyManager->hasVault());
    EXPECT_EQ(state->phase(), AppState::Phase::Onboarding);
    EXPECT_EQ(state->address(), std::nullopt);
    EXPECT_FALSE(state->creatingWallet());

    // Another window may seal now.
    Result next;
    startHeld(*state, otherMnemonic, otherPassword, sealing, next);
    ASSERT_TRUE(waitUntil([&] { return next.has_value(); }));
    EXPECT_EQ(*next, std::nullopt);
    EXPECT_EQ(state->address(), KeyManager::derive(otherMnemonic).address);
    state->lock();
    settle();
}

} // namespace
} // namespace tarnwell::testing
