#include "App/Screens/Solana/SolanaScreenController.h"

#include "App/State/AppState.h"
#include "Models/TokenAmount.h"

namespace tarnwell {

SolanaScreenController::SolanaScreenController(QObject* parent)
    : ChainScreenController(&AppState::solana,
                            {.tokenFirst = true, .token = "USDC", .coin = "SOL", .testBadge = "DEVNET \u00B7 test"},
                            parent)
{
}

QString SolanaScreenController::usdcText() const
{
    return QString::fromStdString(TokenAmount::format(BigUInt(shownBalances().usdcUnits), SolanaService::usdcDecimals));
}

QString SolanaScreenController::solText() const
{
    return QString::fromStdString(SolanaService::formatSOL(shownBalances().lamports) + " SOL");
}

QString SolanaScreenController::usdcFiat() const
{
    return fiatLine(shownBalances().usdcUnits, SolanaService::usdcDecimals, "USDC");
}

QString SolanaScreenController::solFiat() const
{
    return fiatLine(shownBalances().lamports, SolanaService::solDecimals, "SOL");
}

QString SolanaScreenController::balanceLine() const
{
    return QStringLiteral("Balance: ") + (sendToken() ? usdcText() + QStringLiteral(" USDC") : solText());
}

bool SolanaScreenController::recipientIsOwn() const
{
    const auto own = chain() ? chain()->address() : std::nullopt;
    // As typed, as the address check takes it: with a blank around it, the address is invalid.
    return own && flow()->recipient().toStdString() == *own;
}

std::optional<std::uint64_t> SolanaScreenController::parsedAmount() const
{
    const std::string text = flow()->amountInput().toStdString();
    return sendToken() ? SolanaService::parseUSDC(text) : SolanaService::parseSOL(text);
}

bool SolanaScreenController::formValid() const { return ChainScreenController::formValid() && !recipientIsOwn(); }

bool SolanaScreenController::validRecipient(const std::string& recipient) const
{
    return SolanaService::validate(recipient);
}

bool SolanaScreenController::validAmount() const { return parsedAmount().value_or(0) > 0; }

SendTarget SolanaScreenController::target(const AppState&, const SolanaService::PreparedSOLSend& send)
{
    const sol::Network network = send.network;
    return {network.isTestnet(), [network](const std::string& signature) { return network.explorerTxURL(signature); }};
}

std::function<PreparedSend()> SolanaScreenController::estimateSend(AppState& app) const
{
    const auto amount = parsedAmount();
    if (!amount) return {};
    return [service = app.solanaService(), to = trimmedRecipient(), units = *amount, usdc = sendToken()] {
        return PreparedSend::of<SolanaScreenController>(service->estimateSend(to, units, usdc));
    };
}

PreparedSend::SignedWork SolanaScreenController::send(AppState& app, const SolanaService::PreparedSOLSend& prepared)
{
    return
        [service = app.solanaService(), prepared](std::string_view phrase) { return service->send(prepared, phrase); };
}

Confirmation SolanaScreenController::confirmationRows(const SolanaService::PreparedSOLSend& send)
{
    // What will be sent, to the last digit: the balances' 6-digit cut would show 1 lamport as 0.
    const std::string amount = send.isUSDC
                                 ? TokenAmount::format(BigUInt(send.amountUnits), SolanaService::usdcDecimals) + " USDC"
                                 : TokenAmount::format(BigUInt(send.amountUnits), SolanaService::solDecimals) + " SOL";
    return {.recipient = QString::fromStdString(send.recipient),
            .amount = QString::fromStdString(amount),
            .network = QString::fromUtf8(send.network.displayName()),
            .fee = QString::fromStdString(SolanaService::formatSOL(send.estimatedFeeLamports) + " SOL")};
}

} // namespace tarnwell
