#pragma once

#include "App/State/AppState.h"
#include "App/State/WalletContext.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tarnwell {

// What the receive sheet shows of the EVM account: the address, its QR code when one can be
// made of it, and the caption naming the selected network.
class ReceiveController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarnwell::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged REQUIRED)
    Q_PROPERTY(bool hasAddress READ hasAddress NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QString network READ network NOTIFY changed)
    // False without an address or when the text is too long for any QR code: nothing is drawn then.
    Q_PROPERTY(bool showsQR READ showsQR NOTIFY changed)
    Q_PROPERTY(QString qrSource READ qrSource NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)

public:
    explicit ReceiveController(QObject* parent = nullptr);

    // The central state this sheet works on. QML hands over the AppState singleton; tests
    // hand a context directly.
    AppState* appState() const { return appState_; }
    void setAppState(AppState* appState);
    void setContext(std::shared_ptr<WalletContext> context);

    bool hasAddress() const;
    QString address() const;
    QString network() const;
    bool showsQR() const;
    QString qrSource() const;
    QString caption() const;

signals:
    void appStateChanged();
    void changed();

private:
    QPointer<AppState> appState_;
    std::shared_ptr<WalletContext> context_;
    QMetaObject::Connection addressConnection_;
    QMetaObject::Connection networkConnection_;
};

} // namespace tarnwell
