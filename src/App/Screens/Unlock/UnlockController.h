#pragma once

#include "App/State/AppState.h"
#include "Services/KeyManager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tarnwell {

// The lock screen: the vault password opens the wallet off the interface thread, one attempt
// at a time. A refused password stays in its field, with the vault's reason beside it; one that
// opens the wallet is emptied from its field (`passwordUsed`).
class UnlockController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The central state whose wallet opens; the view hands over the `AppState` singleton.
    // (Spelt with its namespace, so the QML tools can match it to the registered type.)
    Q_PROPERTY(tarnwell::AppState* appState READ appState WRITE setAppState NOTIFY changed REQUIRED)
    // Whether the field holds a password (the view says so; it never hands over the text).
    Q_PROPERTY(bool passwordTyped READ passwordTyped WRITE setPasswordTyped NOTIFY changed)
    Q_PROPERTY(bool unlocking READ unlocking NOTIFY changed)
    Q_PROPERTY(bool unlockAllowed READ unlockAllowed NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    // Why the last attempt did not open the wallet; "" for none and while an attempt runs.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)

public:
    explicit UnlockController(QObject* parent = nullptr);

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state);
    bool passwordTyped() const { return passwordTyped_; }
    void setPasswordTyped(bool typed);
    bool unlocking() const { return unlocking_; }
    // "Unlock" needs a typed password and no attempt under way.
    bool unlockAllowed() const { return passwordTyped_ && !unlocking_; }
    // "Unlocking…" while an attempt runs, else "Unlock".
    QString buttonText() const;
    QString errorMessage() const { return errorMessage_; }

    // "Unlock" (or Return in the field): reads the password from the field itself, so no
    // script string of it outlives the attempt. Does nothing unless `unlockAllowed`.
    Q_INVOKABLE void unlock(QObject* passwordField);
    // The awaitable form, for tests.
    QCoro::Task<> unlockAsync(KeyManager::Password password);

signals:
    void changed();
    // The wallet opened: the view empties the password field.
    void passwordUsed();

private:
    QPointer<AppState> appState_;
    bool passwordTyped_ = false;
    bool unlocking_ = false;
    QString errorMessage_;
};

} // namespace tarnwell
