#pragma once

#include "App/OffThread.h"
#include "Platform/SecureBytes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace tarnwell {

class AppState;
class KeyManager;

// What every chain screen keeps while its sheet is open: the mode, the typed recipient and
// amount, the one inline error text and the identifier of the last successful send.
// Screens are thrown away when their sheet closes; work they started runs on, and writes
// to a screen that is gone are dropped.
class ChainScreenController : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString recipient READ recipient WRITE setRecipient NOTIFY recipientChanged)
    Q_PROPERTY(QString amountInput READ amountInput WRITE setAmountInput NOTIFY amountInputChanged)
    Q_PROPERTY(QVariant errorMessage READ errorMessageQml NOTIFY errorMessageChanged)

public:
    explicit ChainScreenController(QObject* parent = nullptr);

    // Tests hand their own state in; the application's one is used otherwise.
    void setAppState(AppState* state);
    AppState* appState() const;

    QString mode() const { return mode_; }
    void setMode(const QString& mode);
    QString recipient() const { return recipient_; }
    void setRecipient(const QString& text);
    QString amountInput() const { return amountInput_; }
    void setAmountInput(const QString& text);
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    QVariant errorMessageQml() const;
    const std::optional<QString>& sentResult() const { return sent_; }
    QVariant sentResultQml() const;

    // The form's "Back": to the overview, the error text gone; what was typed stays.
    Q_INVOKABLE void backFromForm();
    // The sent view's "Done": result, prepared send, recipient and amount cleared, then the overview.
    Q_INVOKABLE void sentDone();
    // The confirmation view's "Back" (the password field is emptied by the view).
    Q_INVOKABLE void backFromConfirm();

    // The recipient as the estimate takes it: white space and line breaks around it removed.
    std::string trimmedRecipient() const;

signals:
    void modeChanged();
    void recipientChanged();
    void amountInputChanged();
    void errorMessageChanged();
    void sentResultChanged();
    void preparedChanged();
    // A send (or the XRP Ledger trust line) went through: the view empties that password field.
    void passwordUsed();

protected:
    void setErrorMessage(std::optional<QString> text);
    void setSentResult(std::optional<QString> text);
    virtual void clearPrepared() = 0;
    // Whether the prepared send was made for another network than the chain's current one.
    virtual bool preparedIsStale() const = 0;
    // A send reviewed on one network is never confirmed under another: it is dropped as
    // soon as the chain's network changes, and an estimate that ends after a switch is dropped.
    using NetworkSignal = void (AppState::*)();
    void followNetwork(NetworkSignal changed);
    int networkSwitches() const { return networkSwitches_; }
    void dropStalePrepared();

    // Opens the vault with the password on a worker thread and keeps only the phrase;
    // the failure's message otherwise (as the vault words it: "Incorrect password.").
    struct Unlocked {
        std::shared_ptr<const SecureString> phrase;
        std::string error;
    };
    static QCoro::Task<Unlocked> unlockPhrase(std::shared_ptr<KeyManager> keyManager, SecureString password);

    // The unlock, then `op(phrase)` on a worker thread: its result, or the first failure's
    // message. The phrase is gone once this returns.
    template <class Op>
    static QCoro::Task<Outcome<std::string>> withPhrase(std::shared_ptr<KeyManager> keyManager, SecureString password,
                                                         Op op)
    {
        auto opening = unlockPhrase(std::move(keyManager), std::move(password));
        auto unlocked = co_await std::move(opening);
        if (!unlocked.phrase) {
            co_return Outcome<std::string>{std::nullopt, unlocked.error};
        }
        auto work = offThread([op = std::move(op), phrase = std::move(unlocked.phrase)]() mutable {
            auto result = op(phrase->view());
            phrase.reset();
            return result;
        });
        co_return co_await std::move(work);
    }

private:
    void connectNetwork();
    void onNetworkChanged();

    QPointer<AppState> appState_;
    NetworkSignal networkChanged_ = nullptr;
    int networkSwitches_ = 0;
    QString mode_ = QStringLiteral("overview");
    QString recipient_;
    QString amountInput_;
    std::optional<QString> errorMessage_;
    std::optional<QString> sent_;
};

} // namespace tarnwell
