#include "App/Screens/TON/TONScreenController.h"

#include "App/State/AppState.h"
#include "Models/TokenAmount.h"

namespace tarnwell {

TONScreenController::TONScreenController(QObject* parent)
    // The form and the confirmation show an estimate under way too.
    : ChainScreenController(&AppState::ton,
                            {.token = "USDT", .coin = "TON", .estimateBusy = EstimateBusy::formAndConfirm}, parent)
{
}

bool TONScreenController::usdtShown() const { return chain() && chain()->network() == ton::Network::mainnet; }

bool TONScreenController::assetPickerShown() const { return usdtShown() || sendToken(); }

bool TONScreenController::deployNoteShown() const
{
    return chain() && chain()->balances() && !chain()->balances()->deployed && chain()->balances()->nanotons > 0;
}

QString TONScreenController::tonText() const
{
    return QString::fromStdString(TONService::formatTON(shownBalances().nanotons) + " TON");
}

QString TONScreenController::usdtText() const
{
    return QString::fromStdString(TokenAmount::format(BigUInt(shownBalances().usdtUnits), TONService::usdtDecimals));
}

QString TONScreenController::tonFiat() const
{
    return fiatLine(shownBalances().nanotons, TONService::tonDecimals, "TON");
}

QString TONScreenController::usdtFiat() const
{
    return fiatLine(shownBalances().usdtUnits, TONService::usdtDecimals, "USDT");
}

QString TONScreenController::balanceLine() const
{
    return QStringLiteral("Balance: ") + (sendToken() ? usdtText() + QStringLiteral(" USDT") : tonText());
}

std::optional<std::uint64_t> TONScreenController::parsedAmount() const
{
    const std::string text = flow()->amountInput().toStdString();
    return sendToken() ? TONService::parseUSDT(text) : TONService::parseTON(text);
}

bool TONScreenController::validRecipient(const std::string& recipient) const { return TONService::validate(recipient); }

bool TONScreenController::validAmount() const { return parsedAmount().value_or(0) > 0; }

std::function<PreparedSend()> TONScreenController::estimateSend(AppState& app) const
{
    const auto amount = parsedAmount();
    if (!amount) return {};
    return [service = app.tonService(), to = trimmedRecipient(), units = *amount, usdt = sendToken()] {
        return PreparedSend::of<TONScreenController>(service->estimateSend(to, units, usdt));
    };
}

PreparedSend::SignedWork TONScreenController::send(AppState& app, const TONService::PreparedTONSend& prepared)
{
    return [service = app.tonService(), prepared](std::string_view phrase) { return service->send(prepared, phrase); };
}

Confirmation TONScreenController::confirmationRows(const TONService::PreparedTONSend& send)
{
    // What will be sent, to the last digit: the overview's 6-digit cut would show 1 nanoton as 0.
    const std::string amount = send.isUSDT()
                                 ? TokenAmount::format(BigUInt(send.amountUnits()), TONService::usdtDecimals) + " USDT"
                                 : TokenAmount::format(BigUInt(send.amountUnits()), TONService::tonDecimals) + " TON";
    std::string fee = "\u2248 " + TONService::formatTON(send.estimatedFeeNanotons()) + " TON";
    if (send.isUSDT()) fee += " (excess refunded)";
    return {.recipient = QString::fromStdString(send.recipient()),
            .amount = QString::fromStdString(amount),
            .network = QString::fromUtf8(send.network().displayName()),
            .fee = QString::fromStdString(fee)};
}

SendTarget TONScreenController::target(const AppState& app, const TONService::PreparedTONSend& send)
{
    const ton::Network network = send.network();
    const std::optional<std::string> account = app.ton().address();
    return {network.isTestnet(), [network, account](const std::string&) {
                return account ? network.explorerAddressURL(*account) : std::nullopt;
            }};
}

} // namespace tarnwell
