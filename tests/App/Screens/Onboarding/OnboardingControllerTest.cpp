/*
 * Tests OnboardingController, the flow that creates a wallet or imports one and then seals the
 * vault through KeyManager. Creating goes through a password, a shown twelve-word phrase and three
 * drawn words to verify; importing goes through a password and a typed phrase. Text fields are
 * TypedField objects passed to the controller's slots as QML passes its items. Most tests use
 * OnboardingContext over the fixture's keyManager; later ones bind two controllers to one AppState
 * to check that only one sealing runs across windows. A Gate held before sealing pauses a flow
 * while saving() is true, so a test can act then and release it.
 */
#include "App/Screens/Onboarding/OnboardingController.h"
#include "App/Support/FakeWalletContext.h"
#include "App/Support/ScreenFixture.h"
#include "App/Support/TypedField.h"
#include "fakes/Gate.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tarnwell::testing {
namespace {

// A typed word that matches none: "wrong" is itself a recovery word, and a drawn phrase holds it
// at an asked place once in a while.
const QString notAWord = QStringLiteral("notaword");

// The state as the flow sees it: the given vault, and whoever is handed the sealed wallet.
class OnboardingContext : public FakeWalletContext {
public:
    using Created = std::function<void(const KeyManager::UnlockedWallet&)>;
    // Shares the KeyManager with the fixture, so a vault sealed through the flow is visible
    // through keyManager in the test.
    OnboardingContext(std::shared_ptr<KeyManager> keys, Created created)
        : keys_(std::move(keys)), created_(std::move(created))
    {
    }
    // Returns a KeyManager by value, built from the shared one.
    KeyManager keyManager() const override { return *keys_; }
    void didCreateWallet(const KeyManager::UnlockedWallet& wallet) override
    {
        // A default-constructed Created is empty, so a flow made without a callback seals and
        // simply drops the wallet.
        if (created_) created_(wallet);
    }

private:
    std::shared_ptr<KeyManager> keys_;
    Created created_;
};

class OnboardingControllerTest : public ScreenTest {
protected:
    OnboardingControllerTest()
    {
        // The fixture's own flow records the created wallet's address in unlockedAddress, which a
        // test checks after sealing.
        flow.setContext(std::make_shared<OnboardingContext>(
            keyManager, [this](const KeyManager::UnlockedWallet& wallet) { unlockedAddress = wallet.address; }));
    }
    // The correct answers: the phrase words at the positions the flow drew.
    QStringList rightWords() const { return askedWords(flow, phrase); }
    // The words `f` asks for of `words`, in its order.
    static QStringList askedWords(const OnboardingController& f, const QStringList& words)
    {
        QStringList asked;
        // verifyIndices holds 0-based positions into the phrase, read as ints.
        for (const QVariant& index : f.verifyIndices()) asked << words.at(index.toInt());
        return asked;
    }
    // The words the phrase step shows, each read into a cell as the step's cells are.
    static QStringList shownWords(const OnboardingController& f)
    {
        QStringList words;
        // showWord writes word i into the cell, as the phrase step fills its cells.
        for (int i = 0; i < f.shownWordCount(); ++i) {
            TypedField cell;
            f.showWord(&cell, i);
            words << cell.text();
        }
        return words;
    }
    // The password step's Continue with its two fields as typed.
    static void continueWith(OnboardingController& f, const QString& password, const QString& confirmation)
    {
        TypedField typed(password);
        TypedField again(confirmation);
        f.continueWithPassword(&typed, &again);
    }
    // Types the same text into both fields, so only the password rules can reject it.
    static void continueWith(OnboardingController& f, const QString& password) { continueWith(f, password, password); }
    // Confirm with the word fields as typed.
    static void confirmWith(OnboardingController& f, const QStringList& words)
    {
        // The fields stay alive in `fields` until confirm returns. confirm receives them as plain
        // QObject pointers, in the order typed.
        std::vector<std::unique_ptr<TypedField>> fields;
        QList<QObject*> handed;
        for (const QString& word : words) handed << fields.emplace_back(std::make_unique<TypedField>(word)).get();
        f.confirm(handed);
    }
    // Import with the phrase as typed.
    static void importWith(OnboardingController& f, const QString& typed)
    {
        TypedField field(typed);
        f.importPhrase(&field);
    }
    // "Create", a password, "Verify": `f` asks for three words of the phrase it showed.
    static QStringList toVerification(OnboardingController& f)
    {
        f.createNew();
        continueWith(f, QStringLiteral("password"));
        const QStringList words = shownWords(f);
        // The words are read before drawVerification, while the phrase step still shows them.
        f.drawVerification();
        return words;
    }
    // "Import", a password: `f` waits for the phrase.
    static void toImport(OnboardingController& f)
    {
        f.importExisting();
        continueWith(f, QStringLiteral("password"));
    }
    void toPhrase()
    {
        flow.createNew();
        continueWith(flow, QStringLiteral("password"));
        // A failed ASSERT here returns only from this helper; the calling test carries on.
        ASSERT_EQ(flow.step(), OnboardingController::ShowMnemonic);
        phrase = shownWords(flow);
    }
    bool waitSaved()
    {
        // Sealing runs asynchronously, so this waits for saving() to turn false.
        return waitUntil([&] { return !flow.saving(); });
    }

    OnboardingController flow;
    QStringList phrase; // as toPhrase() saw it shown
    std::string unlockedAddress;
};

struct PasswordCase {
    const char* password;
    const char* confirmation;
    const char* error; // empty: accepted
};

TEST_F(OnboardingControllerTest, PasswordRules)
{
    // The last two cases are UTF-8 text. Eight repeats of one 4-byte sequence pass and seven do
    // not, so the minimum counts characters, not bytes (seven repeats are 28 bytes).
    const PasswordCase cases[] = {
        {"12345678", "12345678", ""},
        {"1234567", "1234567", "Password must be at least 8 characters."},
        {"1234567", "different", "Password must be at least 8 characters."},
        {"12345678", "12345679", "Passwords do not match."},
        {"\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91",
         "\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91",
         ""},
        {"\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91",
         "x", "Password must be at least 8 characters."},
    };
    for (const auto& c : cases) {
        OnboardingController local;
        local.setContext(std::make_shared<OnboardingContext>(keyManager, OnboardingContext::Created()));
        local.importExisting();
        continueWith(local, QString::fromUtf8(c.password), QString::fromUtf8(c.confirmation));
        EXPECT_EQ(local.errorMessage(), QString::fromUtf8(c.error)) << "case " << (&c - cases);
        // An accepted password moves an import on to ImportPhrase; a rejected one keeps
        // SetPassword.
        EXPECT_EQ(local.step(), *c.error ? OnboardingController::SetPassword : OnboardingController::ImportPhrase);
    }
}

TEST_F(OnboardingControllerTest, CreatingShowsTwelveWordsAndBackGivesANewPhrase)
{
    toPhrase();
    const QStringList first = shownWords(flow);
    EXPECT_EQ(first.size(), 12);
    // Going back from the phrase on the create path. The next Continue draws a fresh phrase, so
    // the two lists differ.
    flow.backToPassword(false);
    EXPECT_EQ(flow.step(), OnboardingController::SetPassword);
    continueWith(flow, QStringLiteral("password"));
    EXPECT_NE(shownWords(flow), first);
}

TEST_F(OnboardingControllerTest, VerificationDrawsThreeAscendingPositionsEachTime)
{
    toPhrase();
    int cleared = 0;
    int allCleared = 0;
    // verifyInputsCleared should fire once per draw, while fieldsCleared, which clears every
    // field, never fires.
    QObject::connect(&flow, &OnboardingController::verifyInputsCleared, [&] { ++cleared; });
    QObject::connect(&flow, &OnboardingController::fieldsCleared, [&] { ++allCleared; });
    std::set<std::vector<int>> draws;
    // Twenty draws out of 220 possible triples of 12 positions: at least two distinct triples are
    // expected. showPhraseAgain returns to the phrase step between draws.
    for (int i = 0; i < 20; ++i) {
        flow.drawVerification();
        const QVariantList indices = flow.verifyIndices();
        ASSERT_EQ(indices.size(), 3);
        EXPECT_LT(indices[0].toInt(), indices[1].toInt());
        EXPECT_LT(indices[1].toInt(), indices[2].toInt());
        EXPECT_GE(indices[0].toInt(), 0);
        // Positions stay within the twelve words, 0 to 11.
        EXPECT_LE(indices[2].toInt(), 11);
        draws.insert({indices[0].toInt(), indices[1].toInt(), indices[2].toInt()});
        flow.showPhraseAgain();
    }
    EXPECT_GT(draws.size(), 1u);
    EXPECT_EQ(cleared, 20);
    // Only the word fields: the password fields keep their text for "Back".
    EXPECT_EQ(allCleared, 0);
}

TEST_F(OnboardingControllerTest, WrongWordsNameTheLowestPosition)
{
    toPhrase();
    flow.drawVerification();
    QStringList words = rightWords();
    // The second and third asked words are wrong. The message names the lower position, numbered
    // from 1.
    words[1] = notAWord;
    words[2] = notAWord;
    confirmWith(flow, words);
    // Adding 1 turns the 0-based index into the number the message shows.
    const int second = flow.verifyIndices()[1].toInt() + 1;
    EXPECT_EQ(flow.errorMessage(), QStringLiteral("Word #%1 does not match. Check your backup.").arg(second));
    EXPECT_EQ(flow.step(), OnboardingController::VerifyMnemonic);
    EXPECT_FALSE(flow.saving());
}

TEST_F(OnboardingControllerTest, MatchingWordsWithBlanksAndCapitalsSealTheVault)
{
    toPhrase();
    flow.drawVerification();
    QStringList words = rightWords();
    // Blanks around the word, a newline and capitals are all ignored in the comparison.
    words[0] = QStringLiteral("  ") + words[0].toUpper() + QStringLiteral("\n");
    confirmWith(flow, words);
    ASSERT_TRUE(waitSaved());
    EXPECT_EQ(flow.errorMessage(), QString());
    EXPECT_FALSE(unlockedAddress.empty());
    EXPECT_TRUE(keyManager->hasVault());
    EXPECT_EQ(flow.step(), OnboardingController::Welcome);
    // The phrase went with the sealing: its step has no word left to show.
    flow.showPhraseAgain();
    EXPECT_TRUE(shownWords(flow).isEmpty());
}

TEST_F(OnboardingControllerTest, ImportAcceptsMessyValidPhrasesOnly)
{
    const struct {
        const char* phrase;
        bool valid;
    } cases[] = {
        {"ABANDON abandon  abandon abandon abandon abandon\nabandon abandon abandon abandon abandon about ", true},
        {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon", false},
        {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon",
         false},
    };
    for (const auto& c : cases) {
        OnboardingController local;
        std::string address;
        local.setContext(std::make_shared<OnboardingContext>(
            keyManager, [&](const KeyManager::UnlockedWallet& w) { address = w.address; }));
        local.importExisting();
        continueWith(local, QStringLiteral("password"));
        importWith(local, QString::fromUtf8(c.phrase));
        ASSERT_TRUE(waitUntil([&] { return !local.saving(); }));
        if (c.valid) {
            EXPECT_EQ(address, "0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
            EXPECT_EQ(local.step(), OnboardingController::Welcome);
        } else {
            EXPECT_EQ(local.errorMessage(),
                      QStringLiteral("This recovery phrase is not valid. Check the words and their order."));
            EXPECT_EQ(local.step(), OnboardingController::ImportPhrase);
        }
    }
}

TEST_F(OnboardingControllerTest, AFailedVaultWriteKeepsTheStepAndAllowsAnotherTry)
{
    // A folder where the vault file should be: the write fails.
    std::filesystem::create_directories(folder.path() / "blocked" / "vault.json" / "x");
    auto blocked = std::make_shared<KeyManager>(folder.path() / "blocked" / "vault.json", 1000);
    OnboardingController local;
    bool unlocked = false;
    local.setContext(
        std::make_shared<OnboardingContext>(blocked, [&](const KeyManager::UnlockedWallet&) { unlocked = true; }));
    local.importExisting();
    continueWith(local, QStringLiteral("password"));
    importWith(local, QString::fromLatin1(testPhrase));
    ASSERT_TRUE(waitUntil([&] { return !local.saving(); }));
    EXPECT_FALSE(local.errorMessage().isEmpty());
    EXPECT_EQ(local.step(), OnboardingController::ImportPhrase);
    EXPECT_FALSE(unlocked);

    // The flow's one error line: the password step still says why the import failed.
    const QString failure = local.errorMessage();
    // Going back on the import path keeps the failure text on the password step.
    local.backToPassword(true);
    EXPECT_EQ(local.step(), OnboardingController::SetPassword);
    EXPECT_EQ(local.errorMessage(), failure);
}

// An error stays with the flow across "Back" and "Show phrase again" until an accepted Continue.
TEST_F(OnboardingControllerTest, BackKeepsTheErrorUntilAnAcceptedContinue)
{
    const struct {
        const char* name;
        std::function<void(OnboardingController&)> fail, back;
    } cases[] = {
        {"an invalid import",
         [](OnboardingController& f) {
             f.importExisting();
             continueWith(f, QStringLiteral("password"));
             // Three words are too few for a valid phrase, so the import is refused.
             importWith(f, QStringLiteral("zoo zoo zoo"));
         },
         [](OnboardingController& f) { f.backToPassword(true); }},
        {"a word that does not match",
         [](OnboardingController& f) {
             f.createNew();
             continueWith(f, QStringLiteral("password"));
             f.drawVerification();
             confirmWith(f, {notAWord, notAWord, notAWord});
         },
         [](OnboardingController& f) {
             // On the create path the way back goes through the phrase step first.
             f.showPhraseAgain();
             f.backToPassword(false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingController local;
        local.setContext(std::make_shared<OnboardingContext>(keyManager, OnboardingContext::Created()));
        c.fail(local);
        const QString failure = local.errorMessage();
        ASSERT_FALSE(failure.isEmpty());
        c.back(local);
        EXPECT_EQ(local.step(), OnboardingController::SetPassword);
        EXPECT_EQ(local.errorMessage(), failure);
        // Only an accepted Continue clears the error.
        continueWith(local, QStringLiteral("password"));
        EXPECT_EQ(local.errorMessage(), QString());
    }
}

// A new attempt takes the last one's error away: it never stands beside the sealing.
TEST_F(OnboardingControllerTest, ANewAttemptClearsTheLastError)
{
    const struct {
        bool importing;
        QString failure;
    } roads[] = {{false, QStringLiteral("Word #%1 does not match. Check your backup.")},
                 {true, QStringLiteral("This recovery phrase is not valid. Check the words and their order.")}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.importing ? "import" : "create");
        // The gate holds the second, correct attempt in sealing, so the error can be checked while
        // saving() is true.
        Gate sealing;
        sealing.hold();
        OnboardingController local;
        local.setContext(std::make_shared<OnboardingContext>(keyManager, OnboardingContext::Created()));
        local.setBeforeSealing([&sealing] { sealing.pass(); });
        if (road.importing) {
            toImport(local);
            // Two words: an invalid phrase, so the error is set before the valid import.
            importWith(local, QStringLiteral("abandon abandon"));
            EXPECT_EQ(local.errorMessage(), road.failure);
            importWith(local, QString::fromLatin1(testPhrase));
        } else {
            // askedWords picks the asked words out of the phrase toVerification returned.
            QStringList words = askedWords(local, toVerification(local));
            const QStringList right = words;
            words[0] = notAWord;
            confirmWith(local, words);
            // The message names the first asked position, numbered from 1.
            EXPECT_EQ(local.errorMessage(), road.failure.arg(local.verifyIndices()[0].toInt() + 1));
            confirmWith(local, right);
        }
        ASSERT_TRUE(local.saving());
        EXPECT_EQ(local.errorMessage(), QString());
        sealing.open();
        ASSERT_TRUE(waitUntil([&] { return !local.saving(); }));
        // Removing the vault lets the next road seal a first wallet again.
        std::filesystem::remove(keyManager->vaultURL());
    }
}

// Two windows' flows over the one state: while one seals, the other's Import is refused with
// the reason and seals nothing; the wallet that opens is the one in the vault.
TEST_F(OnboardingControllerTest, OneSealingForEveryWindow)
{
    AppState& app = makeState();
    Gate sealing;
    sealing.hold();
    OnboardingController creating, importing;
    // Both flows use the one AppState, which stands for a second window over the same state.
    creating.setAppState(&app);
    importing.setAppState(&app);
    creating.setBeforeSealing([&sealing] { sealing.pass(); });
    Gate refused;
    // The refused gate counts whether the importing flow ever reaches sealing; it must not.
    importing.setBeforeSealing([&refused] { refused.pass(); });

    const QStringList shown = toVerification(creating);
    const QStringList words = askedWords(creating, shown);
    // The whole shown phrase, joined by spaces, to derive the expected address later.
    const std::string phrase = shown.join(u' ').toStdString();
    confirmWith(creating, words);
    // The creating flow is parked in its gate, so its sealing is under way.
    ASSERT_TRUE(waitUntil([&] { return sealing.arrived() == 1; }));

    importing.importExisting();
    continueWith(importing, QStringLiteral("other password"));
    importWith(importing, QString::fromLatin1(testPhrase));
    // The refusal is immediate: no saving, the reason is shown, and the step stays on
    // ImportPhrase.
    EXPECT_FALSE(importing.saving());
    EXPECT_EQ(importing.errorMessage(),
              QStringLiteral("Another window is saving a wallet. This window opens it too once it is saved."));
    EXPECT_EQ(importing.step(), OnboardingController::ImportPhrase);

    sealing.open();
    ASSERT_TRUE(waitUntil([&] { return !creating.saving(); }));
    EXPECT_EQ(app.phase(), AppState::Phase::Unlocked);
    // The wallet that opens is derived from the creating window's phrase.
    EXPECT_EQ(app.address(), KeyManager::derive(phrase).address);
    // Pressed again before its window follows: still nothing sealed over the open wallet.
    importWith(importing, QString::fromLatin1(testPhrase));
    ASSERT_TRUE(waitUntil([&] { return !importing.saving(); }));
    // After the first window's wallet opens, a second Import is refused with a different reason,
    // and nothing is sealed.
    EXPECT_EQ(importing.errorMessage(), QStringLiteral("A wallet already exists on this computer. Unlock it instead."));
    EXPECT_EQ(refused.arrived(), 0u);
    // The vault holds the creating window's phrase under its password, not the importing window's.
    EXPECT_TRUE(keyManager->exportMnemonic("password").view() == phrase);
}

// Two windows' flows over the one state, the other one at each place a person may stand when
// this one's vault is sealed: the window that sealed shows nothing new; any other that had
// left the first step holds its window and says which password opens the wallet, with what was
// chosen there dropped; one still on the first step chose nothing and simply follows.
TEST_F(OnboardingControllerTest, AFlowOvertakenByAnotherWindowSaysWhosePasswordOpensTheWallet)
{
    // The message parts the held window shows: the first always, then one sentence for a phrase
    // shown or one for a phrase entered in that window.
    const QString chosenThere = QStringLiteral(
        "The wallet was set up in another window, with the password chosen there. Use that password to unlock it.");
    const QString phraseShown =
        QStringLiteral(" The recovery phrase shown in this window belongs to no wallet: do not keep it as a backup.");
    const QString phraseEntered = QStringLiteral(" The recovery phrase entered in this window was not imported.");
    using Go = std::function<void(OnboardingController&)>;
    const struct {
        const char* name;
        Go go;
        bool importWhileSealing; // Import pressed, and refused, while the other window seals
        // Whether the other window holds its window after the sealing, with the text it must show.
        bool held;
        QString text;
    } cases[] = {
        {"on the first step", [](OnboardingController&) {}, false, false, {}},
        {"choosing a password", [](OnboardingController& f) { f.importExisting(); }, false, true, chosenThere},
        {"shown a phrase",
         [](OnboardingController& f) {
             f.createNew();
             continueWith(f, QStringLiteral("this window's password"));
         },
         false, true, chosenThere + phraseShown},
        {"back to the password from the phrase",
         [](OnboardingController& f) {
             toVerification(f);
             f.backToPassword(false);
         },
         false, true, chosenThere + phraseShown},
        {"verifying", [](OnboardingController& f) { toVerification(f); }, false, true, chosenThere + phraseShown},
        {"importing", [](OnboardingController& f) { toImport(f); }, false, true, chosenThere + phraseEntered},
        {"import refused", [](OnboardingController& f) { toImport(f); }, true, true, chosenThere + phraseEntered},
    };
    AppState& app = makeState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(app.phase(), AppState::Phase::Onboarding);
        // A fresh pair of flows for each case, both over the one AppState.
        OnboardingController sealing, other;
        sealing.setAppState(&app);
        other.setAppState(&app);
        Gate held;
        held.hold();
        sealing.setBeforeSealing([&held] { held.pass(); });
        bool sealingEverHeld = false;
        // Records whether the sealing flow held its window at any step change; it never should.
        QObject::connect(&sealing, &OnboardingController::stepChanged,
                         [&] { sealingEverHeld |= sealing.holdsWindow(); });
        int cleared = 0;
        QObject::connect(&other, &OnboardingController::fieldsCleared, [&] { ++cleared; });
        // Whether the window holds is known before the phase moves: the root view reads it then.
        std::optional<bool> heldWhenThePhaseMoved;
        QObject::connect(&app, &AppState::phaseChanged, &other, [&] { heldWhenThePhaseMoved = other.holdsWindow(); });

        // Puts the other flow at the case's place before this one starts sealing.
        c.go(other);
        const QStringList shown = toVerification(sealing);
        confirmWith(sealing, askedWords(sealing, shown));
        ASSERT_TRUE(waitUntil([&] { return held.arrived() == 1; }));
        if (c.importWhileSealing) {
            importWith(other, QString::fromLatin1(testPhrase));
            EXPECT_EQ(other.errorMessage(), QString::fromLatin1(WalletContext::creatingElsewhereMessage));
        }
        // While the sealing is held, the other window does not hold yet.
        EXPECT_FALSE(other.holdsWindow());
        held.open();
        ASSERT_TRUE(waitUntil([&] { return !sealing.saving(); }));
        ASSERT_EQ(app.phase(), AppState::Phase::Unlocked);
        EXPECT_EQ(app.address(), KeyManager::derive(shown.join(u' ').toStdString()).address);

        EXPECT_FALSE(sealingEverHeld);
        EXPECT_EQ(sealing.step(), OnboardingController::Welcome);
        EXPECT_EQ(sealing.setUpElsewhereText(), QString());
        // The value read at phaseChanged must equal the final one, so the root view reads the
        // right value when the phase moves.
        EXPECT_EQ(heldWhenThePhaseMoved, std::optional<bool>(c.held));
        EXPECT_EQ(other.holdsWindow(), c.held);
        EXPECT_EQ(other.step(), c.held ? OnboardingController::SetUpElsewhere : OnboardingController::Welcome);
        EXPECT_EQ(other.setUpElsewhereText(), c.text);
        EXPECT_EQ(other.errorMessage(), QString());
        EXPECT_EQ(other.shownWordCount(), 0);
        // The other flow's fields are cleared once when it holds, and never when it was still on
        // the first step.
        EXPECT_EQ(cleared, c.held ? 1 : 0);

        // Going on, the window follows the state again, and the flow is at its start.
        other.goOnToWallet();
        EXPECT_FALSE(other.holdsWindow());
        EXPECT_EQ(other.step(), OnboardingController::Welcome);
        EXPECT_EQ(other.setUpElsewhereText(), QString());

        // Locking, deleting the vault and walletDeleted put the state back in Onboarding, which
        // the next case asserts.
        app.lock();
        keyManager->deleteVault();
        app.walletDeleted();
    }
}

// A window closed while its vault is sealed: nothing is written, and another window may seal.
TEST_F(OnboardingControllerTest, AFlowThatGoesWhileSealingWritesNothing)
{
    AppState& app = makeState();
    Gate sealing;
    sealing.hold();
    // Held in a unique_ptr so the flow can be destroyed while parked in the gate.
    auto gone = std::make_unique<OnboardingController>();
    gone->setAppState(&app);
    gone->setBeforeSealing([&sealing] { sealing.pass(); });
    gone->importExisting();
    continueWith(*gone, QStringLiteral("password"));
    importWith(*gone, QString::fromLatin1(testPhrase));
    ASSERT_TRUE(waitUntil([&] { return sealing.arrived() == 1; }));
    // The flow is destroyed mid-sealing, and the gate is opened only afterwards.
    gone.reset();
    sealing.open();
    // Waits for AppState to report that no wallet is being created any more.
    ASSERT_TRUE(waitUntil([&] { return !app.creatingWallet(); }));
    EXPECT_FALSE(keyManager->hasVault());
    EXPECT_EQ(app.phase(), AppState::Phase::Onboarding);

    OnboardingController next;
    next.setAppState(&app);
    next.importExisting();
    continueWith(next, QStringLiteral("other password"));
    importWith(next, QString::fromLatin1(testPhrase));
    ASSERT_TRUE(waitUntil([&] { return app.phase() == AppState::Phase::Unlocked; }));
    // The second flow seals the same phrase under its own password, and the vault holds that
    // password.
    EXPECT_TRUE(keyManager->exportMnemonic("other password").view() == std::string_view(testPhrase));
}

// While the vault is sealed, no action of the flow changes the step, the phrase or the password:
// what is sealed is what was shown and typed when Confirm or Import was pressed.
TEST_F(OnboardingControllerTest, WhileSealingNothingChangesWhatIsSealed)
{
    const struct {
        bool importing;
        const char* line;
    } roads[] = {{false, "Creating the wallet…"}, {true, "Importing…"}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.line);
        std::filesystem::remove(keyManager->vaultURL()); // each road seals a first wallet
        Gate sealing;
        sealing.hold();
        OnboardingController local;
        std::string address;
        local.setContext(std::make_shared<OnboardingContext>(
            keyManager, [&](const KeyManager::UnlockedWallet& w) { address = w.address; }));
        local.setBeforeSealing([&sealing] { sealing.pass(); });
        // Before any action the controls are enabled and there is no saving text.
        EXPECT_TRUE(local.controlsEnabled());
        EXPECT_FALSE(local.saving());
        EXPECT_EQ(local.savingText(), QString());

        QString sealedPhrase;
        if (road.importing) {
            toImport(local);
            sealedPhrase = QString::fromLatin1(testPhrase);
            importWith(local, sealedPhrase);
        } else {
            const QStringList shown = toVerification(local);
            sealedPhrase = shown.join(u' ');
            confirmWith(local, askedWords(local, shown));
        }
        int drawnOrDropped = 0;
        // Connected after the press, so only changes made during the sealing are counted.
        QObject::connect(&local, &OnboardingController::mnemonicChanged, [&] { ++drawnOrDropped; });
        const OnboardingController::Step step = local.step();
        ASSERT_TRUE(local.saving());
        EXPECT_FALSE(local.controlsEnabled());
        EXPECT_EQ(local.savingText(), QString::fromUtf8(road.line));

        // Every way back to another phrase or password is closed until the outcome.
        local.backToPassword(road.importing);
        local.showPhraseAgain();
        local.drawVerification();
        local.reset();
        continueWith(local, QStringLiteral("another one"));
        importWith(local,
                   QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow"));
        EXPECT_EQ(local.step(), step);
        EXPECT_EQ(drawnOrDropped, 0); // the phrase is the one shown, or none on an import
        EXPECT_EQ(local.errorMessage(), QString());

        sealing.open();
        ASSERT_TRUE(waitUntil([&] { return !local.saving(); }));
        // The gate was passed once only, so the refused actions started no second sealing.
        EXPECT_EQ(sealing.arrived(), 1u);
        EXPECT_TRUE(local.controlsEnabled());
        EXPECT_EQ(local.savingText(), QString());
        EXPECT_EQ(local.step(), OnboardingController::Welcome);
        EXPECT_EQ(address, KeyManager::derive(sealedPhrase.toStdString()).address);
        // The vault holds the normalised sealed phrase under "password", the first password, not
        // "another one".
        EXPECT_TRUE(keyManager->exportMnemonic("password").view()
                    == KeyManager::normalize(sealedPhrase.toStdString()).view());
    }
}

} // namespace
} // namespace tarnwell::testing
