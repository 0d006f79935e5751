#pragma once

#include "Services/BitcoinService.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace tarnwell {

class AppState;

// The Bitcoin screen's state and actions: fee rates, the form with its checks, the
// preparation kept by the service, the signature and broadcast, the network switch with
// the vault password, and the reveal of a fresh receive address.
class BitcoinScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString recipient READ recipient WRITE setRecipient NOTIFY changed)
    Q_PROPERTY(QString amountInput READ amountInput WRITE setAmountInput NOTIFY changed)
    Q_PROPERTY(bool recipientInvalid READ recipientInvalid NOTIFY changed)
    Q_PROPERTY(bool sendFormValid READ sendFormValid NOTIFY changed)
    Q_PROPERTY(QVariant fees READ feesQml NOTIFY changed)
    Q_PROPERTY(int selectedRate READ selectedRateQml WRITE setSelectedRateQml NOTIFY changed)
    Q_PROPERTY(QVariant prepared READ preparedQml NOTIFY changed)
    Q_PROPERTY(bool hasPrepared READ hasPrepared NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QVariant sentTxid READ sentTxidQml NOTIFY changed)
    Q_PROPERTY(QVariant errorMessage READ errorMessageQml NOTIFY changed)
    Q_PROPERTY(QVariant receiveAddress READ receiveAddressQml NOTIFY changed)
    Q_PROPERTY(QString networkName READ networkName NOTIFY changed)
    Q_PROPERTY(QString explorerURL READ explorerURL NOTIFY changed)
    Q_PROPERTY(QString explorerHost READ explorerHost CONSTANT)

public:
    explicit BitcoinScreenController(QObject* parent = nullptr);
    explicit BitcoinScreenController(AppState* state, QObject* parent = nullptr);

    QString recipient() const { return recipient_; }
    void setRecipient(const QString& value);
    QString amountInput() const { return amountInput_; }
    void setAmountInput(const QString& value);

    bool recipientInvalid() const;
    bool sendFormValid() const;
    const std::optional<BitcoinService::FeeRates>& fees() const { return fees_; }
    QVariant feesQml() const;
    std::uint64_t selectedRate() const { return selectedRate_; }
    int selectedRateQml() const { return static_cast<int>(selectedRate_); }
    void setSelectedRateQml(int rate);
    const std::optional<BitcoinService::PreparedBTCSend>& prepared() const { return prepared_; }
    QVariant preparedQml() const;
    bool hasPrepared() const { return prepared_.has_value(); }
    bool sending() const { return sending_; }
    const std::optional<std::string>& sentTxid() const { return sentTxid_; }
    QVariant sentTxidQml() const;
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    QVariant errorMessageQml() const;
    const std::optional<std::string>& receiveAddress() const { return receiveAddress_; }
    QVariant receiveAddressQml() const;
    QString networkName() const;
    QString explorerURL() const;
    static QString explorerHost();

    // When the sheet is shown: the recommended rates, and the half-hour rate chosen.
    Q_INVOKABLE void loadFees();
    // "Review".
    Q_INVOKABLE void prepare();
    // The confirmation's "Back": the kept transaction is dropped by the service.
    Q_INVOKABLE void leaveConfirmation();
    // "Sign & send" with the typed password; `sent()` tells the view to empty its field.
    Q_INVOKABLE void broadcast(const QString& password);
    // The network panel's button; `switched()` on success, `errorMessage` otherwise.
    Q_INVOKABLE void switchNetwork(const QString& password);
    // The overview's "Receive" empties the address; entering receive mode reveals one.
    Q_INVOKABLE void clearReceiveAddress();
    Q_INVOKABLE void revealAddress();
    Q_INVOKABLE void leaveForm();
    Q_INVOKABLE void finishSent();

    QCoro::Task<> loadFeesAsync();
    QCoro::Task<> prepareAsync();
    QCoro::Task<> leaveConfirmationAsync();
    QCoro::Task<> broadcastAsync(SecureString password);
    QCoro::Task<> switchNetworkAsync(SecureString password);
    QCoro::Task<> revealAddressAsync();

signals:
    void changed();
    void sent();
    void switched();

private:
    void setError(std::optional<std::string> message);
    BitcoinService::BTCNetwork network() const;

    QPointer<AppState> app_;
    std::optional<std::string> receiveAddress_;
    QString recipient_;
    QString amountInput_;
    std::optional<BitcoinService::FeeRates> fees_;
    std::uint64_t selectedRate_ = 2;
    std::optional<BitcoinService::PreparedBTCSend> prepared_;
    bool sending_ = false;
    std::optional<std::string> sentTxid_;
    std::optional<std::string> errorMessage_;
};

} // namespace tarnwell
