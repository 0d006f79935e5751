#pragma once

#include "App/State/AppState.h"
#include "App/State/WalletContext.h"
#include "Platform/SecureBytes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tarnwell {

// The logic of the settings sheet: the active EVM network, the fiat settings, the custom
// endpoint of the active network, the recovery-phrase export and the wallet's deletion.
// A revealed phrase is kept in wiped memory only while it is shown, and reaches the item that
// shows it from here, never through a binding (a script string would outlive the hiding).
class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarnwell::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged REQUIRED)
    Q_PROPERTY(QStringList networkLabels READ networkLabels CONSTANT)
    Q_PROPERTY(int networkIndex READ networkIndex WRITE setNetworkIndex NOTIFY changed)
    Q_PROPERTY(bool mainnetWarningVisible READ mainnetWarningVisible NOTIFY changed)
    Q_PROPERTY(bool pricesEnabled READ pricesEnabled WRITE setPricesEnabled NOTIFY changed)
    Q_PROPERTY(QString fiatCurrency READ fiatCurrency WRITE setFiatCurrency NOTIFY changed)
    Q_PROPERTY(QStringList fiatOptions READ fiatOptions CONSTANT)
    Q_PROPERTY(QString rpcHeading READ rpcHeading NOTIFY changed)
    Q_PROPERTY(QString rpcCaption READ rpcCaption NOTIFY changed)
    Q_PROPERTY(QString rpcOverride READ rpcOverride WRITE setRpcOverride NOTIFY changed)
    Q_PROPERTY(bool phraseShown READ phraseShown NOTIFY changed)
    // The text item the phrase shows in: filled on a reveal, emptied on Hide.
    Q_PROPERTY(QObject* phraseView READ phraseView WRITE setPhraseView NOTIFY phraseViewChanged)
    Q_PROPERTY(QString exportError READ exportError NOTIFY changed)
    Q_PROPERTY(QString deleteError READ deleteError NOTIFY changed)

public:
    explicit SettingsController(QObject* parent = nullptr);
    ~SettingsController() override;

    // The central state this sheet works on. QML hands over the AppState singleton; tests
    // hand a context directly.
    AppState* appState() const { return appState_; }
    void setAppState(AppState* appState);
    void setContext(std::shared_ptr<WalletContext> context);

    QStringList networkLabels() const;
    int networkIndex() const;
    void setNetworkIndex(int index);
    bool mainnetWarningVisible() const;
    bool pricesEnabled() const;
    void setPricesEnabled(bool enabled);
    QString fiatCurrency() const;
    void setFiatCurrency(const QString& code);
    QStringList fiatOptions() const;
    QString rpcHeading() const;
    QString rpcCaption() const;
    QString rpcOverride() const { return rpcOverride_; }
    void setRpcOverride(const QString& text);
    bool phraseShown() const { return mnemonic_.has_value(); }
    QObject* phraseView() const { return phraseView_; }
    void setPhraseView(QObject* view);
    QString exportError() const { return exportError_; }
    QString deleteError() const { return deleteError_; }

    // Stores the trimmed endpoint text for the active network (or removes it when blank)
    // and refreshes the balances.
    Q_INVOKABLE void save();
    // Opens the vault off the interface thread and shows the phrase. QML hands over the
    // password field itself, read here.
    Q_INVOKABLE void reveal(QObject* passwordField);
    Q_INVOKABLE void hide();
    Q_INVOKABLE void deleteWallet(const QString& confirmation);

signals:
    void appStateChanged();
    void changed();
    void dismissRequested();
    // The reveal opened the vault: the typed password has done its work.
    void passwordUsed();
    void phraseViewChanged();

private:
    void loadOverride();
    QCoro::Task<> revealWith(KeyManager::Password password);

    QPointer<AppState> appState_;
    std::shared_ptr<WalletContext> context_;
    QMetaObject::Connection networkConnection_;
    QMetaObject::Connection pricesConnection_;
    QMetaObject::Connection currencyConnection_;

    QString rpcOverride_;
    std::optional<SecureString> mnemonic_;
    QPointer<QObject> phraseView_;
    QString exportError_;
    QString deleteError_;
};

} // namespace tarnwell
