#pragma once

#include "App/State/AppState.h"
#include "App/State/WalletContext.h"
#include "Platform/SecureBytes.h"
#include "Services/KeyManager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <memory>
#include <stop_token>

namespace tarnwell {

// The first-run flow: password rules, the new phrase and its three-word check, the import
// check, and sealing the vault off the interface thread. The phrase and the password live
// here (wiped) until the vault is written; QML only shows the words. The sealing itself is the
// state's, one for every window; a flow that goes while it runs has it write nothing.
class OnboardingController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The central state the new wallet goes to; the view hands over the `AppState` singleton.
    Q_PROPERTY(tarnwell::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged REQUIRED)

    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY stepChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // How many word cells the phrase step shows: none once it is left. Each cell's text comes
    // from showWord(), so the words live in their labels only.
    Q_PROPERTY(int shownWordCount READ shownWordCount NOTIFY shownWordsChanged)
    Q_PROPERTY(QVariantList verifyIndices READ verifyIndices NOTIFY verifyIndicesChanged)
    // While the vault is sealed the step shows `savingText` beside a spinner, and nothing
    // that could change the phrase or the password takes input.
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString savingText READ savingText NOTIFY savingChanged)
    Q_PROPERTY(bool controlsEnabled READ controlsEnabled NOTIFY savingChanged)
    // Another window's flow sealed the wallet while this one was under way: the window stays
    // on this flow, which says why nothing chosen here opens it, until its person goes on.
    Q_PROPERTY(bool holdsWindow READ holdsWindow NOTIFY stepChanged)
    Q_PROPERTY(QString setUpElsewhereText READ setUpElsewhereText NOTIFY stepChanged)

public:
    enum Step { Welcome, SetPassword, ShowMnemonic, VerifyMnemonic, ImportPhrase, SetUpElsewhere };
    Q_ENUM(Step)

    explicit OnboardingController(QObject* parent = nullptr);
    ~OnboardingController() override;

    // The vault is written and the wallet opened by the context's createWallet. QML hands over
    // the AppState singleton; tests hand a context directly.
    AppState* appState() const { return appState_; }
    void setAppState(AppState* appState);
    void setContext(std::shared_ptr<WalletContext> context);
    // Runs on the worker just before the vault is sealed; tests hold the sealing there.
    void setBeforeSealing(std::function<void()> wait) { beforeSealing_ = std::move(wait); }

    Step step() const { return step_; }
    bool importing() const { return importing_; }
    QString errorMessage() const { return errorMessage_; }
    QVariantList verifyIndices() const;
    int shownWordCount() const;
    // Gives a cell's label the word at `index` of the phrase shown.
    Q_INVOKABLE void showWord(QObject* label, int index) const;
    bool saving() const { return saving_; }
    QString savingText() const;
    bool controlsEnabled() const { return !saving_; }
    bool holdsWindow() const { return step_ == SetUpElsewhere; }
    QString setUpElsewhereText() const { return holdsWindow() ? setUpElsewhereText_ : QString(); }

    // Counts user-perceived characters, so eight emoji are eight.
    static int perceivedLength(const QString& text);
    // Trimmed and lower-cased, as a written-down word is compared.
    static bool wordMatches(const QString& entered, const QString& expected);

    Q_INVOKABLE void createNew();
    Q_INVOKABLE void importExisting();
    // The password step's Continue. On success the password is kept for sealing.
    // The fields themselves, so their text goes to C++ without a script copy.
    Q_INVOKABLE void continueWithPassword(QObject* passwordField, QObject* confirmationField);
    Q_INVOKABLE void backToPassword(bool importing);
    Q_INVOKABLE void drawVerification();
    Q_INVOKABLE void showPhraseAgain();
    // `wordFields`: the three entries in the order of verifyIndices; QML hands over the fields.
    Q_INVOKABLE void confirm(const QList<QObject*>& wordFields);
    Q_INVOKABLE void importPhrase(QObject* phraseField);
    Q_INVOKABLE void reset();
    // From the set-up-elsewhere step on to the wallet: the window follows the state again.
    Q_INVOKABLE void goOnToWallet();

signals:
    void appStateChanged();
    void stepChanged();
    void errorMessageChanged();
    // A phrase was drawn or dropped.
    void mnemonicChanged();
    void verifyIndicesChanged();
    void shownWordsChanged();
    void savingChanged();
    // Emitted by reset(): the screen empties all its fields.
    void fieldsCleared();
    // Emitted by each verification draw: the three word fields start empty.
    void verifyInputsCleared();

private:
    void setStep(Step step, bool importing);
    void setError(const QString& message);
    // A first wallet was sealed; unless it was this flow's, what was chosen here is dropped.
    void firstWalletSealed();
    // Drops the password, the phrase, the error and every field's text, and goes to `step`.
    void clear(Step step);
    void persist(SecureString phrase);
    static QCoro::Task<> seal(QPointer<OnboardingController> self, std::shared_ptr<WalletContext> context,
                              SecureString phrase, SecureString password, std::stop_token cancel,
                              std::function<void()> beforeSealing);
    std::shared_ptr<KeyManager> keyManager() const;

    Step step_ = Welcome;
    bool importing_ = false;
    QString errorMessage_;
    QString setUpElsewhereText_;
    SecureString password_;
    SecureString mnemonic_;
    std::array<int, 3> verifyIndices_{};
    bool drawn_ = false;
    bool saving_ = false;
    QPointer<AppState> appState_;
    std::shared_ptr<WalletContext> context_;
    QMetaObject::Connection sealedConnection_;
    std::function<void()> beforeSealing_;
    // Requested when the flow goes: a sealing it started writes nothing from then on.
    std::stop_source gone_;
};

} // namespace tarnwell
