/*
 * Fills in the Tron case of the shared chain screen. The Shape constant makes USDT the first
 * asset, with TRX paying the burn, and the estimate's busy state shows on the form. sendToken
 * decides whether amounts parse as USDT units or sun, and which formatter the balance rows and
 * form line use. estimateSend captures a service call, and the static members turn its prepared
 * send into rows, a transaction link and signing work. trxWarning compares the prepared USDT
 * send's estimated burn with the TRX balance shown.
 */
#include "App/Screens/Tron/TronScreenController.h"

#include "App/State/WalletContext.h"
#include "Models/TokenAmount.h"

namespace tarnwell {

namespace {
// The form opens with USDT, whose sends burn TRX; it shows an estimate under way too.
constexpr ChainScreenController::Shape shape{.tokenFirst = true,
                                             .token = "USDT",
                                             .coin = "TRX",
                                             .estimateBusy = ChainScreenController::EstimateBusy::form,
                                             .testBadge = "NILE \u00B7 test"};

QString usdtAmount(std::uint64_t units)
{
    return QString::fromStdString(TokenAmount::format(BigUInt(units), TronService::usdtDecimals));
}
// formatTRX output with the TRX unit attached; used for balances, the confirmation's amount and
// its fee.
QString trxAmount(std::uint64_t sun) { return AssetRow::withUnit(TronService::formatTRX(sun), shape.coin); }
} // namespace

TronScreenController::TronScreenController(QObject* parent)
    : ChainScreenController(&WalletContext::chain<tron::Network>, shape, parent)
{
}

QList<AssetRow> TronScreenController::assetRows() const
{
    const Balances balances = shownBalances();
    // Both rows read 0 while no balances are known.
    return {{.label = QString::fromUtf8(shape.token),
             .amount = usdtAmount(balances.usdtUnits),
             .fiat = fiatLine(balances.usdtUnits, TronService::usdtDecimals, shape.token)},
            {.label = AssetRow::feesLabel(shape.coin),
             .amount = trxAmount(balances.trxSun),
             .fiat = fiatLine(balances.trxSun, TronService::trxDecimals, shape.coin)}};
}

QString TronScreenController::balanceLine() const
{
    const Balances balances = shownBalances();
    // The USDT amount gets unit() appended, while trxAmount carries its own unit.
    return QStringLiteral("Balance: ")
         + (sendToken() ? usdtAmount(balances.usdtUnits) + u' ' + unit() : trxAmount(balances.trxSun));
}

std::optional<std::uint64_t> TronScreenController::parsedAmount() const
{
    const std::string text = flow()->amountInput().toStdString();
    // A failed parse yields no value, which validAmount treats as 0 and estimateSend treats as
    // nothing to estimate.
    return sendToken() ? TronService::parseUSDT(text) : TronService::parseTRX(text);
}

bool TronScreenController::trxWarning() const
{
    // Only a prepared USDT send can warn; with a TRX send or no send, this returns false.
    const auto& send = prepared();
    if (!send || !send->isUSDT) return false;
    // The balance and the burn of one network: a send prepared elsewhere is dropped, and
    // until the switch is published its balances still count as none.
    const bool sameNetwork = chain() && send->network == chain()->network();
    const std::uint64_t trx = sameNetwork ? shownBalances().trxSun : 0;
    // The test is strictly less than. For example, trxSun 5 against estimatedFeeSun 8 warns, while
    // 8 against 8 does not.
    return trx < send->estimatedFeeSun;
}

bool TronScreenController::validRecipient(const std::string& recipient) const
{
    return TronService::validate(recipient);
}

bool TronScreenController::validAmount() const { return parsedAmount().value_or(0) > 0; }

SendTarget TronScreenController::target(const WalletContext&, const TronService::PreparedTronSend& send)
{
    const tron::Network network = send.network;
    // The explorer link is built from the txid handed in after the send.
    return {network.isTestnet(), [network](const std::string& txid) { return network.explorerTxURL(txid); }};
}

std::function<PreparedSend()> TronScreenController::estimateSend(WalletContext& app) const
{
    const auto amount = parsedAmount();
    if (!amount) return {};
    // Recipient, units and asset are captured now, so later form edits cannot change an estimate
    // under way.
    return [service = app.service<tron::Network>(), to = trimmedRecipient(), units = *amount, usdt = sendToken()] {
        return PreparedSend::of<TronScreenController>(service->estimateSend(to, units, usdt));
    };
}

PreparedSend::SignedWork TronScreenController::send(WalletContext& app, const TronService::PreparedTronSend& prepared)
{
    // The prepared send is captured in the work; the phrase arrives only when the work runs.
    return [service = app.service<tron::Network>(), prepared](std::string_view phrase) {
        return service->send(prepared, phrase);
    };
}

Confirmation TronScreenController::confirmationRows(const TronService::PreparedTronSend& send)
{
    // The USDT amount gets the token name appended, while trxAmount carries TRX itself.
    const QString amount = send.isUSDT ? usdtAmount(send.amountUnits) + u' ' + QString::fromUtf8(shape.token)
                                       : trxAmount(send.amountUnits);
    // The fee is shown as an upper bound with a less-than-or-equal prefix, and is marked as
    // burned.
    return {.recipient = QString::fromStdString(send.recipient),
            .amount = amount,
            .network = QString::fromUtf8(send.network.displayName()),
            .fee = QStringLiteral("\u2264 ") + trxAmount(send.estimatedFeeSun) + QStringLiteral(" (burned)")};
}

} // namespace tarnwell
