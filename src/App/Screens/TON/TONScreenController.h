#pragma once

#include "App/Screens/Chains/ChainScreenController.h"
#include "Services/TONService.h"

#include <cstdint>
#include <optional>

namespace tarnwell {

// The TON screen: TON or USDT, the form's checks, the estimate and the signed send as calls
// on the TON service. Its view shows one busy state for the estimate and the send.
class TONScreenController : public ChainScreen<TONService::PreparedTONSend> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sendUSDT READ sendToken WRITE setSendToken NOTIFY sendTokenChanged)
    Q_PROPERTY(QVariant sentRef READ sentResultQml NOTIFY sentResultChanged)

public:
    explicit TONScreenController(QObject* parent = nullptr);

protected:
    bool validRecipient(const std::string& recipient) const override;
    bool validAmount() const override;
    std::string networkDisplayName(const AppState& app) const override;
    bool onTestNetwork(const AppState& app) const override;
    std::function<TONService::PreparedTONSend()> estimateSend(AppState& app) const override;
    SignedWork send(AppState& app, const TONService::PreparedTONSend& prepared) const override;
    bool madeForCurrentNetwork(const AppState& app, const TONService::PreparedTONSend& prepared) const override;
    // {recipient, amount, network, fee, isUSDT}
    QVariantMap confirmationRows(const TONService::PreparedTONSend& send) const override;
    // The link is the account's page on the explorer: the send's reference is no link of its own.
    SendTarget target(const AppState& app, const TONService::PreparedTONSend& send) const override;

private:
    std::optional<std::uint64_t> parsedAmount() const;
};

} // namespace tarnwell
