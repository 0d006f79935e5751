/*
 * Fills in the TON case of the shared chain screen. TON is the first asset and USDT the token, and
 * the estimate's busy state shows on both the form and the confirmation. USDT is offered only on
 * the main network, but a USDT choice carried onto a test network keeps the picker visible.
 * sendToken decides whether amounts parse as USDT units or nanotons. estimateSend packs a service
 * call, and the static members turn its prepared send into rows, an account link and signing work.
 */
#include "App/Screens/TON/TONScreenController.h"

#include "App/State/WalletContext.h"
#include "Models/TokenAmount.h"

namespace tarnwell {

namespace {
// USDT's sends attach TON for their fees; the form and the confirmation show an estimate under way too.
constexpr ChainScreenController::Shape shape{
    .token = "USDT", .coin = "TON", .estimateBusy = ChainScreenController::EstimateBusy::formAndConfirm};

QString usdtAmount(std::uint64_t units)
{
    return QString::fromStdString(TokenAmount::format(BigUInt(units), TONService::usdtDecimals));
}
QString tonAmount(std::uint64_t nanotons) { return AssetRow::withUnit(TONService::formatTON(nanotons), shape.coin); }
} // namespace

TONScreenController::TONScreenController(QObject* parent)
    : ChainScreenController(&WalletContext::chain<ton::Network>, shape, parent)
{
}

// An unknown chain counts as not the main network, which hides USDT.
bool TONScreenController::usdtShown() const { return chain() && chain()->network() == ton::Network::mainnet; }

bool TONScreenController::assetPickerShown() const { return usdtShown() || sendToken(); }

bool TONScreenController::deployNoteShown() const
{
    // Each check guards the next: with no chain or no balances there is no note, and an undeployed
    // account holding 0 nanotons has nothing to warn about.
    return chain() && chain()->balances() && !chain()->balances()->deployed && chain()->balances()->nanotons > 0;
}

QList<AssetRow> TONScreenController::assetRows() const
{
    const Balances balances = shownBalances();
    // The USDT row carries its own shown flag, so the view can hide it off the main network.
    return {{.label = QString::fromUtf8(shape.token),
             .amount = usdtAmount(balances.usdtUnits),
             .fiat = fiatLine(balances.usdtUnits, TONService::usdtDecimals, shape.token),
             .shown = usdtShown()},
            {.label = AssetRow::feesLabel(shape.coin),
             .amount = tonAmount(balances.nanotons),
             .fiat = fiatLine(balances.nanotons, TONService::tonDecimals, shape.coin)}};
}

QString TONScreenController::balanceLine() const
{
    const Balances balances = shownBalances();
    // The USDT amount gets unit() appended, while tonAmount carries its own unit.
    return QStringLiteral("Balance: ")
         + (sendToken() ? usdtAmount(balances.usdtUnits) + u' ' + unit() : tonAmount(balances.nanotons));
}

std::optional<std::uint64_t> TONScreenController::parsedAmount() const
{
    const std::string text = flow()->amountInput().toStdString();
    // A failed parse yields no value, which validAmount treats as 0.
    return sendToken() ? TONService::parseUSDT(text) : TONService::parseTON(text);
}

bool TONScreenController::validRecipient(const std::string& recipient) const { return TONService::validate(recipient); }

bool TONScreenController::validAmount() const { return parsedAmount().value_or(0) > 0; }

std::function<PreparedSend()> TONScreenController::estimateSend(WalletContext& app) const
{
    const auto amount = parsedAmount();
    if (!amount) return {};
    // Recipient, units and asset are captured now, so later form edits cannot change an estimate
    // under way.
    return [service = app.service<ton::Network>(), to = trimmedRecipient(), units = *amount, usdt = sendToken()] {
        return PreparedSend::of<TONScreenController>(service->estimateSend(to, units, usdt));
    };
}

PreparedSend::SignedWork TONScreenController::send(WalletContext& app, const TONService::PreparedTONSend& prepared)
{
    // The prepared send is captured in the work; the phrase arrives only when the work runs.
    return [service = app.service<ton::Network>(), prepared](std::string_view phrase) {
        return service->send(prepared, phrase);
    };
}

Confirmation TONScreenController::confirmationRows(const TONService::PreparedTONSend& send)
{
    // What will be sent, to the last digit: the overview's 6-digit cut would show 1 nanoton as 0.
    const QString amount =
        send.isUSDT()
            ? usdtAmount(send.amountUnits()) + u' ' + QString::fromUtf8(shape.token)
            : AssetRow::withUnit(TokenAmount::format(BigUInt(send.amountUnits()), TONService::tonDecimals), shape.coin);
    // The fee is an estimate, so it gets an approximately-equal prefix.
    QString fee = QStringLiteral("\u2248 ") + tonAmount(send.estimatedFeeNanotons());
    // For USDT, the TON attached for fees can exceed what is used, and the row says the excess is
    // refunded.
    if (send.isUSDT()) fee += QStringLiteral(" (excess refunded)");
    return {.recipient = QString::fromStdString(send.recipient()),
            .amount = amount,
            .network = QString::fromUtf8(send.network().displayName()),
            .fee = fee};
}

SendTarget TONScreenController::target(const WalletContext& app, const TONService::PreparedTONSend& send)
{
    const ton::Network network = send.network();
    // The address is read when the target is built. With none known the link is empty, and
    // linkShown then hides it.
    const std::optional<std::string> account = app.chain<ton::Network>().address();
    // The reference string passed in is ignored, because the link points at the account, not the
    // transfer.
    return {network.isTestnet(), [network, account](const std::string&) {
                return account ? network.explorerAddressURL(*account) : std::nullopt;
            }};
}

} // namespace tarnwell
