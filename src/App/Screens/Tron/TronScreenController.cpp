#include "App/Screens/Tron/TronScreenController.h"

#include "App/State/AppState.h"
#include "Models/TokenAmount.h"

namespace tarnwell {

TronScreenController::TronScreenController(QObject* parent)
    // The form shows an estimate under way too.
    : ChainScreenController(&AppState::tron,
                            {.tokenFirst = true,
                             .token = "USDT",
                             .coin = "TRX",
                             .estimateBusy = EstimateBusy::form,
                             .testBadge = "NILE \u00B7 test"},
                            parent)
{
}

QString TronScreenController::trxText() const
{
    return QString::fromStdString(TronService::formatTRX(shownBalances().trxSun) + " TRX");
}

QString TronScreenController::usdtText() const
{
    return QString::fromStdString(TokenAmount::format(BigUInt(shownBalances().usdtUnits), TronService::usdtDecimals));
}

QString TronScreenController::trxFiat() const
{
    return fiatLine(shownBalances().trxSun, TronService::trxDecimals, "TRX");
}

QString TronScreenController::usdtFiat() const
{
    return fiatLine(shownBalances().usdtUnits, TronService::usdtDecimals, "USDT");
}

QString TronScreenController::balanceLine() const
{
    return QStringLiteral("Balance: ") + (sendToken() ? usdtText() + QStringLiteral(" USDT") : trxText());
}

std::optional<std::uint64_t> TronScreenController::parsedAmount() const
{
    const std::string text = flow()->amountInput().toStdString();
    return sendToken() ? TronService::parseUSDT(text) : TronService::parseTRX(text);
}

bool TronScreenController::trxWarning() const
{
    const auto& send = prepared();
    if (!send || !send->isUSDT) return false;
    // The balance and the burn of one network: a send prepared elsewhere is dropped, and
    // until the switch is published its balances still count as none.
    const bool sameNetwork = chain() && send->network == chain()->network();
    const std::uint64_t trx = sameNetwork ? shownBalances().trxSun : 0;
    return trx < send->estimatedFeeSun;
}

bool TronScreenController::validRecipient(const std::string& recipient) const
{
    return TronService::validate(recipient);
}

bool TronScreenController::validAmount() const { return parsedAmount().value_or(0) > 0; }

SendTarget TronScreenController::target(const AppState&, const TronService::PreparedTronSend& send)
{
    const tron::Network network = send.network;
    return {network.isTestnet(), [network](const std::string& txid) { return network.explorerTxURL(txid); }};
}

std::function<PreparedSend()> TronScreenController::estimateSend(AppState& app) const
{
    const auto amount = parsedAmount();
    if (!amount) return {};
    return [service = app.tronService(), to = trimmedRecipient(), units = *amount, usdt = sendToken()] {
        return PreparedSend::of<TronScreenController>(service->estimateSend(to, units, usdt));
    };
}

PreparedSend::SignedWork TronScreenController::send(AppState& app, const TronService::PreparedTronSend& prepared)
{
    return [service = app.tronService(), prepared](std::string_view phrase) { return service->send(prepared, phrase); };
}

Confirmation TronScreenController::confirmationRows(const TronService::PreparedTronSend& send)
{
    const std::string amount = send.isUSDT
                                 ? TokenAmount::format(BigUInt(send.amountUnits), TronService::usdtDecimals) + " USDT"
                                 : TronService::formatTRX(send.amountUnits) + " TRX";
    const std::string fee = "\u2264 " + TronService::formatTRX(send.estimatedFeeSun) + " TRX (burned)";
    return {.recipient = QString::fromStdString(send.recipient),
            .amount = QString::fromStdString(amount),
            .network = QString::fromUtf8(send.network.displayName()),
            .fee = QString::fromStdString(fee)};
}

} // namespace tarnwell
