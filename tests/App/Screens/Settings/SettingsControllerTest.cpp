/*
 * Tests for SettingsController with no QML, driven against a FakeWalletContext. The fixture hands
 * that shared context to the controller before each test, so later changes to the context's
 * network, preferences or vault show through the controller. The helper stored reads a network's
 * RPC override from the context's preferences, and nullopt means no entry. Password and phrase
 * move through plain QObjects with a "text" property: reveal reads the password from one, and the
 * phrase is written into whichever object setPhraseView last received. Reveal finishes
 * asynchronously, so those tests wait on phraseShown or exportError.
 */
#include "App/Screens/Settings/SettingsController.h"
#include "App/Support/FakeWalletContext.h"
#include "App/Support/TypedField.h"
#include "Services/PriceService.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarnwell {
namespace {

using testing::FakeWalletContext;
using testing::TypedField;
using testing::waitUntil;

// Turns Qt strings into std::string so gtest can compare and print them.
std::string s(const QString& text) { return text.toStdString(); }

class SettingsControllerTest : public ::testing::Test {
protected:
    // Runs before each test body, so every test starts with the controller bound to this fixture's
    // context.
    void SetUp() override { controller.setContext(context); }

    // Returns nullopt when no override is stored for that network.
    std::optional<std::string> stored(EvmNetwork network) const
    {
        return context->preferences()->text(rpcOverrideKey(network));
    }

    std::shared_ptr<FakeWalletContext> context = std::make_shared<FakeWalletContext>();
    SettingsController controller;
};

// Expects 11 labels; only the first, Base Sepolia, is a testnet. Index i selects allNetworks()[i],
// so label order must follow allNetworks.
TEST_F(SettingsControllerTest, ListsEveryNetworkAndWarnsOnMainnets)
{
    const QStringList labels = controller.networkLabels();
    ASSERT_EQ(labels.size(), 11);
    EXPECT_EQ(s(labels[0]), "Base Sepolia (testnet)");
    for (int i = 1; i < labels.size(); ++i) EXPECT_FALSE(labels[i].endsWith(" (testnet)")) << s(labels[i]);
    EXPECT_EQ(controller.networkIndex(), 0);
    EXPECT_FALSE(controller.mainnetWarningVisible());
    for (int i = 1; i < 11; ++i) {
        controller.setNetworkIndex(i);
        EXPECT_EQ(context->network(), allNetworks()[i]);
        EXPECT_TRUE(controller.mainnetWarningVisible()) << i;
    }
}

// Currency changes pass through only when the currency is among fiatOptions.
TEST_F(SettingsControllerTest, FiatSettingsGoToTheState)
{
    EXPECT_EQ(s(controller.fiatOptions().join(",")), "USD,CAD,EUR");
    controller.setPricesEnabled(true);
    EXPECT_TRUE(context->pricesEnabled());
    controller.setFiatCurrency("EUR");
    EXPECT_EQ(context->fiatCurrency(), "EUR");
    // GBP is not offered, so the earlier EUR stays.
    controller.setFiatCurrency("GBP"); // not offered
    EXPECT_EQ(context->fiatCurrency(), "EUR");
    controller.setPricesEnabled(false);
    EXPECT_FALSE(controller.pricesEnabled());
    // Turning prices off keeps the chosen currency for when they are turned back on.
    EXPECT_EQ(s(controller.fiatCurrency()), "EUR"); // kept while hidden
}

TEST_F(SettingsControllerTest, EndpointTextsNameTheActiveNetwork)
{
    // Base Sepolia is the network a fresh context starts on.
    EXPECT_EQ(s(controller.rpcHeading()), "Custom RPC for Base Sepolia");
    EXPECT_EQ(s(controller.rpcCaption()),
              "Leave empty to use the built-in keyless endpoints (sepolia.base.org, base-sepolia-rpc.publicnode.com) "
              "with automatic failover. A dedicated Alchemy/QuickNode URL is more reliable; no key is ever required "
              "to run Tarnwell.");
    context->setNetwork(EvmNetwork::ethereum);
    EXPECT_EQ(s(controller.rpcHeading()), "Custom RPC for Ethereum");
    EXPECT_TRUE(controller.rpcCaption().contains("(ethereum-rpc.publicnode.com, eth.llamarpc.com, eth.drpc.org)"));
}

// Saving stores the trimmed text for the active network only, and text that is blank once trimmed
// removes the entry. Every save refreshes the context, removals included.
TEST_F(SettingsControllerTest, EndpointOverrideIsLoadedSavedTrimmedAndRemoved)
{
    // Overrides stored on other networks must not leak into the Base Sepolia field, which starts
    // empty.
    context->preferences()->set(rpcOverrideKey(EvmNetwork::ethereum), std::string("https://eth.example/key"));
    context->preferences()->set(rpcOverrideKey(EvmNetwork::polygon), std::string("https://polygon.example"));
    EXPECT_TRUE(controller.rpcOverride().isEmpty());

    struct Case {
        std::string typed;
        std::optional<std::string> stored;
    };
    const std::vector<Case> cases{
        {"  https://base.example/rpc \n", "https://base.example/rpc"},
        {"not a url", "not a url"}, // kept as typed; the endpoint list decides whether to use it
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    int refreshes = 0;
    for (const Case& c : cases) {
        controller.setRpcOverride(QString::fromStdString(c.typed));
        controller.save();
        EXPECT_EQ(stored(EvmNetwork::baseSepolia), c.stored) << c.typed;
        EXPECT_EQ(s(controller.rpcOverride()), c.typed); // the field keeps the text
        // refreshes counts the expected saves, so each case must add exactly one refresh.
        EXPECT_EQ(context->refreshCount, ++refreshes);
    }
    EXPECT_EQ(stored(EvmNetwork::polygon), "https://polygon.example"); // other networks untouched

    // A network change replaces the unsaved text with that network's stored value.
    controller.setRpcOverride("typed, never saved");
    // Switching network discards the unsaved text and loads that network's stored value.
    context->setNetwork(EvmNetwork::ethereum);
    EXPECT_EQ(s(controller.rpcOverride()), "https://eth.example/key");
    context->setNetwork(EvmNetwork::arbitrum);
    // With no entry stored for Arbitrum, the field is empty and nothing is written by the switch.
    EXPECT_TRUE(controller.rpcOverride().isEmpty());
    EXPECT_FALSE(stored(EvmNetwork::arbitrum).has_value());
}

// The first reveal uses a wrong password and must fail without showing anything.
TEST_F(SettingsControllerTest, RevealShowsThePhraseUntilHidden)
{
    context->createVault();
    TypedField wrong(QStringLiteral("wrong"));
    controller.reveal(&wrong);
    // Reveal finishes asynchronously, so the test polls until the error appears.
    ASSERT_TRUE(waitUntil([&] { return !controller.exportError().isEmpty(); }));
    EXPECT_EQ(s(controller.exportError()), "Incorrect password.");
    EXPECT_FALSE(controller.phraseShown());

    // From the password field to the item that shows the phrase, with no text passed between.
    QObject field;
    field.setProperty("text", QString::fromLatin1(testing::testPassword));
    QObject shown;
    // The phrase is written into this object's text property once it is revealed.
    controller.setPhraseView(&shown);
    controller.reveal(&field);
    // The error is cleared as soon as reveal starts, before the asynchronous result comes in.
    EXPECT_TRUE(controller.exportError().isEmpty()); // cleared as the attempt starts
    ASSERT_TRUE(waitUntil([&] { return controller.phraseShown(); }));
    EXPECT_TRUE(shown.property("text").toString() == QString::fromLatin1(testing::testPhrase));
    // The phrase the controller holds shows in the item it is handed next.
    QObject next;
    controller.setPhraseView(&next);
    // Handing a new view while a phrase is held fills it at once.
    EXPECT_TRUE(next.property("text").toString() == QString::fromLatin1(testing::testPhrase));
    controller.setPhraseView(&shown);
    // hide clears the view's text and the held phrase, so a later view gets nothing.
    controller.hide();
    EXPECT_FALSE(controller.phraseShown());
    EXPECT_TRUE(shown.property("text").toString().isEmpty());
    controller.setPhraseView(&next); // it holds none
    EXPECT_TRUE(next.property("text").toString().isEmpty());
}

// The phrase of a vault an earlier build sealed under a pasted line break shows for the
// password pasted with it, as the unlock opens it.
TEST_F(SettingsControllerTest, RevealTakesThePasswordAsTypedForAVaultSealedWithItsLineBreak)
{
    // Seals a vault under a password that contains a line break, so reveal must pass the text on
    // untrimmed.
    context->keyManager().saveWallet(testing::testPhrase, "pass\nword");
    QObject field;
    field.setProperty("text", QStringLiteral("pass\nword"));
    QObject shown;
    controller.setPhraseView(&shown);
    controller.reveal(&field);
    // Waits for either outcome, so a failure prints the error instead of timing out.
    ASSERT_TRUE(waitUntil([&] { return controller.phraseShown() || !controller.exportError().isEmpty(); }));
    EXPECT_TRUE(controller.phraseShown()) << s(controller.exportError());
    EXPECT_TRUE(shown.property("text").toString() == QString::fromLatin1(testing::testPhrase));
    controller.hide();
}

TEST_F(SettingsControllerTest, RevealWithoutVaultSaysSo)
{
    // A blank password with no vault reports the missing wallet.
    TypedField blank(QStringLiteral(" "));
    controller.reveal(&blank);
    ASSERT_TRUE(waitUntil([&] { return !controller.exportError().isEmpty(); }));
    EXPECT_EQ(s(controller.exportError()), "No wallet exists on this computer yet.");
}

TEST_F(SettingsControllerTest, DeletionNeedsTheExactWord)
{
    context->createVault();
    int dismissals = 0;
    QObject::connect(&controller, &SettingsController::dismissRequested, [&] { ++dismissals; });
    // Case, padding and the empty string are each rejected: only the exact word counts.
    for (const char* typed : {"delete", "Delete", "DELETE ", " DELETE", ""}) {
        controller.deleteWallet(typed);
        EXPECT_EQ(s(controller.deleteError()), "Type DELETE (all caps) to confirm.") << typed;
        EXPECT_TRUE(context->vault().hasVault()) << typed;
    }
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(context->deletedCount, 0);

    controller.deleteWallet("DELETE");
    EXPECT_FALSE(context->vault().hasVault());
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(context->deletedCount, 1);

    // A second confirmed delete with no vault left raises no error and still counts as a deletion.
    controller.deleteWallet("DELETE"); // no vault any more: still fine
    EXPECT_EQ(context->deletedCount, 2);
}

TEST_F(SettingsControllerTest, FailedRemovalShowsTheFileSystemError)
{
    // A folder with something in it where the vault file should be: its removal fails for
    // every user, root included.
    const auto vault = context->vault().vaultURL();
    // A non-empty directory at the vault path makes the removal fail.
    std::filesystem::create_directories(vault / "inside");
    controller.deleteWallet("DELETE");
    EXPECT_FALSE(controller.deleteError().isEmpty());
    // The error is the file system's message, not the confirmation prompt.
    EXPECT_NE(s(controller.deleteError()), "Type DELETE (all caps) to confirm.");
    EXPECT_TRUE(std::filesystem::exists(vault));
    // A failed removal must not count as a deletion.
    EXPECT_EQ(context->deletedCount, 0);
}

} // namespace
} // namespace tarnwell
