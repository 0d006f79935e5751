/*
 * Fills in the Solana case of the shared chain screen. The Shape constant makes USDC the first
 * asset, with SOL paying fees. sendToken decides whether the flow's amount text is parsed as USDC
 * units or lamports, and which formatter the balance rows and form line use. estimateSend captures
 * the service, the trimmed recipient and the units into a task. PreparedSend::of turns the task's
 * prepared send into confirmation rows, a target and signing work, using the static members here.
 */
#include "App/Screens/Solana/SolanaScreenController.h"

#include "App/State/WalletContext.h"
#include "Models/TokenAmount.h"

namespace tarnwell {

namespace {
// The form opens with USDC; SOL pays the fees.
constexpr ChainScreenController::Shape shape{
    .tokenFirst = true, .token = "USDC", .coin = "SOL", .testBadge = "DEVNET \u00B7 test"};

QString usdcAmount(std::uint64_t units)
{
    // No unit is appended here; callers add one where the line needs it.
    return QString::fromStdString(TokenAmount::format(BigUInt(units), SolanaService::usdcDecimals));
}
QString solAmount(std::uint64_t lamports) { return AssetRow::withUnit(SolanaService::formatSOL(lamports), shape.coin); }
} // namespace

SolanaScreenController::SolanaScreenController(QObject* parent)
    : ChainScreenController(&WalletContext::chain<sol::Network>, shape, parent)
{
}

QList<AssetRow> SolanaScreenController::assetRows() const
{
    // Taken from shownBalances, so both rows read 0 while no balances are known.
    const Balances balances = shownBalances();
    return {{.label = QString::fromUtf8(shape.token),
             .amount = usdcAmount(balances.usdcUnits),
             .fiat = fiatLine(balances.usdcUnits, SolanaService::usdcDecimals, shape.token)},
            {.label = AssetRow::feesLabel(shape.coin),
             .amount = solAmount(balances.lamports),
             .fiat = fiatLine(balances.lamports, SolanaService::solDecimals, shape.coin)}};
}

QString SolanaScreenController::balanceLine() const
{
    const Balances balances = shownBalances();
    // sendToken picks the asset. The USDC amount gets unit() appended, while solAmount carries its
    // own unit.
    return QStringLiteral("Balance: ")
         + (sendToken() ? usdcAmount(balances.usdcUnits) + u' ' + unit() : solAmount(balances.lamports));
}

bool SolanaScreenController::recipientIsOwn() const
{
    // With no chain or no known address, nothing counts as a match.
    const auto own = chain() ? chain()->address() : std::nullopt;
    // As typed, as the address check takes it: with a blank around it, the address is invalid.
    return own && flow()->recipient().toStdString() == *own;
}

std::optional<std::uint64_t> SolanaScreenController::parsedAmount() const
{
    const std::string text = flow()->amountInput().toStdString();
    // A parse failure yields no value, which validAmount treats as 0 and estimateSend treats as
    // nothing to estimate.
    return sendToken() ? SolanaService::parseUSDC(text) : SolanaService::parseSOL(text);
}

// Adds the own-address refusal on top of the shared form checks.
bool SolanaScreenController::formValid() const { return ChainScreenController::formValid() && !recipientIsOwn(); }

bool SolanaScreenController::validRecipient(const std::string& recipient) const
{
    return SolanaService::validate(recipient);
}

bool SolanaScreenController::validAmount() const { return parsedAmount().value_or(0) > 0; }

SendTarget SolanaScreenController::target(const WalletContext&, const SolanaService::PreparedSOLSend& send)
{
    const sol::Network network = send.network;
    // The explorer link is built from the transaction signature handed in after the send.
    return {network.isTestnet(), [network](const std::string& signature) { return network.explorerTxURL(signature); }};
}

std::function<PreparedSend()> SolanaScreenController::estimateSend(WalletContext& app) const
{
    const auto amount = parsedAmount();
    // An empty function means there is nothing to estimate.
    if (!amount) return {};
    // Recipient, units and asset are captured now, so later edits to the form cannot change an
    // estimate already under way.
    return [service = app.service<sol::Network>(), to = trimmedRecipient(), units = *amount, usdc = sendToken()] {
        return PreparedSend::of<SolanaScreenController>(service->estimateSend(to, units, usdc));
    };
}

PreparedSend::SignedWork SolanaScreenController::send(WalletContext& app,
                                                      const SolanaService::PreparedSOLSend& prepared)
{
    // The prepared send is captured in the work; the phrase arrives only when the work runs.
    return [service = app.service<sol::Network>(), prepared](std::string_view phrase) {
        return service->send(prepared, phrase);
    };
}

Confirmation SolanaScreenController::confirmationRows(const SolanaService::PreparedSOLSend& send)
{
    // What will be sent, to the last digit: the balances' 6-digit cut would show 1 lamport as 0.
    const QString amount =
        send.isUSDC ? AssetRow::withUnit(TokenAmount::format(BigUInt(send.amountUnits), SolanaService::usdcDecimals),
                                         shape.token)
                    : AssetRow::withUnit(TokenAmount::format(BigUInt(send.amountUnits), SolanaService::solDecimals),
                                         shape.coin);
    // The fee uses solAmount's shorter formatting, while the amount above keeps every digit.
    return {.recipient = QString::fromStdString(send.recipient),
            .amount = amount,
            .network = QString::fromUtf8(send.network.displayName()),
            .fee = solAmount(send.estimatedFeeLamports)};
}

} // namespace tarnwell
