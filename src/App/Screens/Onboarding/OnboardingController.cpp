#include "App/Screens/Onboarding/OnboardingController.h"

#include "App/SecretText.h"
#include "App/State/AppState.h"
#include "App/State/LiveFrames.h"
#include "Platform/Random.h"

#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

namespace tarnwell {

namespace {

// A uniform draw below `bound` from the secure random source (rejection sampling).
std::uint32_t uniformBelow(std::uint32_t bound)
{
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        std::array<std::uint8_t, 4> bytes{};
        randomFill(bytes);
        const std::uint32_t value =
            std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
        if (value < limit) return value % bound;
    }
}

// The words of a phrase, where they stand in it: no copy of the phrase is made.
std::vector<std::string_view> wordsOf(std::string_view phrase)
{
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < phrase.size();) {
        const std::size_t end = std::min(phrase.find(' ', at), phrase.size());
        if (end > at) words.push_back(phrase.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

} // namespace

OnboardingController::OnboardingController(QObject* parent) : QObject(parent) { }

OnboardingController::~OnboardingController() { gone_.request_stop(); }

void OnboardingController::setAppState(AppState* appState)
{
    if (appState_ == appState) return;
    appState_ = appState;
    setContext(appState ? appState->asContext() : nullptr);
    emit appStateChanged();
}

void OnboardingController::setContext(std::shared_ptr<WalletContext> context)
{
    disconnect(sealedConnection_);
    context_ = std::move(context);
    if (context_)
        sealedConnection_ =
            connect(context_.get(), &WalletContext::firstWalletSealed, this, &OnboardingController::firstWalletSealed);
}

// A copy: it holds only the vault's location, so the sealing may keep it.
std::shared_ptr<KeyManager> OnboardingController::keyManager() const
{
    return context_ ? std::make_shared<KeyManager>(context_->keyManager()) : nullptr;
}

int OnboardingController::shownWordCount() const
{
    return step_ == ShowMnemonic ? int(wordsOf(mnemonic_.view()).size()) : 0;
}

void OnboardingController::showWord(QObject* label, int index) const
{
    if (!label || step_ != ShowMnemonic || index < 0) return;
    const std::vector<std::string_view> words = wordsOf(mnemonic_.view());
    if (std::size_t(index) >= words.size()) return;
    const std::string_view word = words[std::size_t(index)];
    label->setProperty("text", QString::fromUtf8(word.data(), qsizetype(word.size())));
}

QVariantList OnboardingController::verifyIndices() const
{
    QVariantList list;
    if (drawn_)
        for (int index : verifyIndices_) list.append(index);
    return list;
}

int OnboardingController::perceivedLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

bool OnboardingController::wordMatches(const QString& entered, const QString& expected)
{
    return entered.trimmed().toLower() == expected;
}

void OnboardingController::setStep(Step step, bool importing)
{
    if (step_ == step && importing_ == importing) return;
    const bool wordsWereShown = step_ == ShowMnemonic;
    step_ = step;
    importing_ = importing;
    emit stepChanged();
    if (wordsWereShown != (step_ == ShowMnemonic)) emit shownWordsChanged();
}

void OnboardingController::setError(const QString& message)
{
    if (errorMessage_ == message) return;
    errorMessage_ = message;
    emit errorMessageChanged();
}

QString OnboardingController::savingText() const
{
    if (!saving_) return {};
    return importing_ ? QStringLiteral("Importing…") : QStringLiteral("Creating the wallet…");
}

// While sealing, nothing may change the phrase or the password being sealed: every action
// of the flow waits for the outcome.
void OnboardingController::createNew()
{
    if (!saving_) setStep(SetPassword, false);
}
void OnboardingController::importExisting()
{
    if (!saving_) setStep(SetPassword, true);
}
void OnboardingController::backToPassword(bool importing)
{
    // The flow has one error line: what an import said is still there on the password step.
    if (!saving_) setStep(SetPassword, importing);
}
void OnboardingController::showPhraseAgain()
{
    if (!saving_) setStep(ShowMnemonic, false);
}

void OnboardingController::continueWithPassword(QObject* passwordField, QObject* confirmationField)
{
    if (saving_) return;
    const QString password = passwordFieldText(passwordField);
    const QString confirmation = passwordFieldText(confirmationField);
    if (perceivedLength(password) < 8) {
        setError(QStringLiteral("Password must be at least 8 characters."));
        return;
    }
    if (password != confirmation) {
        setError(QStringLiteral("Passwords do not match."));
        return;
    }
    setError({});
    password_ = secureText(password);
    if (importing_) {
        setStep(ImportPhrase, true);
        return;
    }
    const std::shared_ptr<KeyManager> keys = keyManager();
    try {
        if (!keys) throw std::runtime_error("The wallet is not ready.");
        mnemonic_ = keys->generateMnemonic();
    } catch (const std::exception& error) {
        setError(QString::fromUtf8(error.what()));
        return;
    }
    emit mnemonicChanged();
    setStep(ShowMnemonic, false);
}

void OnboardingController::drawVerification()
{
    if (saving_) return;
    std::array<int, 12> positions{};
    std::iota(positions.begin(), positions.end(), 0);
    // Fisher-Yates over the secure source.
    for (std::size_t i = positions.size() - 1; i > 0; --i)
        std::swap(positions[i], positions[uniformBelow(std::uint32_t(i + 1))]);
    std::copy_n(positions.begin(), 3, verifyIndices_.begin());
    std::sort(verifyIndices_.begin(), verifyIndices_.end());
    drawn_ = true;
    emit verifyIndicesChanged();
    setError({});
    setStep(VerifyMnemonic, false);
    emit verifyInputsCleared();
}

void OnboardingController::confirm(const QList<QObject*>& wordFields)
{
    if (saving_) return;
    const std::vector<std::string_view> expected = wordsOf(mnemonic_.view());
    for (std::size_t i = 0; i < verifyIndices_.size(); ++i) {
        const int position = verifyIndices_[i];
        const QString entered = qsizetype(i) < wordFields.size() ? fieldText(wordFields[qsizetype(i)]) : QString();
        const bool asked = drawn_ && std::size_t(position) < expected.size();
        const std::string_view word = asked ? expected[std::size_t(position)] : std::string_view();
        if (!asked || !wordMatches(entered, QString::fromUtf8(word.data(), qsizetype(word.size())))) {
            setError(QStringLiteral("Word #%1 does not match. Check your backup.").arg(position + 1));
            return;
        }
    }
    persist(mnemonic_);
}

void OnboardingController::importPhrase(QObject* phraseField)
{
    if (saving_) return;
    SecureString typed = secureText(phraseField);
    if (!KeyManager::validate(typed.view())) {
        setError(QStringLiteral("This recovery phrase is not valid. Check the words and their order."));
        return;
    }
    persist(std::move(typed));
}

void OnboardingController::persist(SecureString phrase)
{
    // A new attempt: what the last one said no longer stands beside it.
    setError({});
    if (!context_) {
        setError(QStringLiteral("The wallet is not ready."));
        return;
    }
    saving_ = true;
    // The phrase and password are the ones of this press. Whether another window is sealing is
    // the state's to say: that refusal comes back before seal() returns, so the step never
    // shows as saving for it.
    seal(QPointer(this), context_, std::move(phrase), password_, gone_.get_token(), beforeSealing_);
    if (saving_) emit savingChanged();
}

// Sealing derives the vault key with 600,000 rounds, off the interface thread. It holds the
// context, not this flow, so the state learns how it ended even when the window has closed.
QCoro::Task<> OnboardingController::seal(QPointer<OnboardingController> self, std::shared_ptr<WalletContext> context,
                                         SecureString phrase, SecureString password, std::stop_token cancel,
                                         std::function<void()> beforeSealing)
{
    const LiveFrames::Guard frame;
    auto creating = context->createWallet(std::move(phrase), std::move(password), cancel, std::move(beforeSealing));
    const std::optional<std::string> failure = co_await std::move(creating);
    if (!self) co_return;
    self->saving_ = false;
    emit self->savingChanged();
    if (failure)
        self->setError(QString::fromStdString(*failure));
    else
        self->reset();
}

// The state opens the wallet in every window; the one whose flow sealed it is saving. A flow
// still on the first step chose nothing, so its window simply follows. Any other had its
// person choose a password (and maybe see or type a phrase) that the vault does not hold.
void OnboardingController::firstWalletSealed()
{
    if (saving_ || step_ == Welcome || step_ == SetUpElsewhere) return;
    QString text = QStringLiteral(
        "The wallet was set up in another window, with the password chosen there. Use that password to unlock it.");
    if (!mnemonic_.empty())
        text += QStringLiteral(" The recovery phrase shown in this window belongs to no wallet: do not keep it as a "
                               "backup.");
    else if (importing_ && !password_.empty())
        text += QStringLiteral(" The recovery phrase entered in this window was not imported.");
    setUpElsewhereText_ = text;
    // Nothing chosen here is of use any more: it goes now, not when the window does.
    clear(SetUpElsewhere);
}

void OnboardingController::goOnToWallet()
{
    if (step_ != SetUpElsewhere) return;
    setUpElsewhereText_.clear();
    setStep(Welcome, false);
}

void OnboardingController::reset()
{
    if (!saving_) clear(Welcome);
}

void OnboardingController::clear(Step step)
{
    password_ = SecureString();
    if (!mnemonic_.empty()) {
        mnemonic_ = SecureString();
        emit mnemonicChanged();
    }
    setError({});
    setStep(step, false);
    emit fieldsCleared();
}

} // namespace tarnwell
