#include "App/Screens/TON/TONScreenController.h"

#include "App/State/AppState.h"
#include "Models/TokenAmount.h"

namespace tarnwell {

TONScreenController::TONScreenController(QObject* parent)
    : ChainScreenController(
        {.state = [](AppState& app) -> ChainState& { return app.ton(); }, .token = "USDT", .coin = "TON"}, parent)
{
    connect(this, &ChainScreenController::pricesChanged, this, &TONScreenController::balancesChanged);
    connect(this, &ChainScreenController::sendTokenChanged, this, &TONScreenController::balancesChanged);
    connect(this, &ChainScreenController::appStateChanged, this, &TONScreenController::balancesChanged);
}

void TONScreenController::connectState(AppState& app)
{
    connect(&app.ton(), &ChainState::balancesChanged, this, &TONScreenController::balancesChanged);
    connect(&app.ton(), &ChainState::networkChanged, this, &TONScreenController::balancesChanged);
}

namespace {
TONService::TONBalances shownBalances(const AppState* app)
{
    return app && app->ton().balances() ? *app->ton().balances() : TONService::TONBalances{};
}
} // namespace

bool TONScreenController::usdtShown() const
{
    const AppState* app = appState();
    return app && app->ton().network() == ton::Network::mainnet;
}

bool TONScreenController::assetPickerShown() const { return usdtShown() || sendToken(); }

bool TONScreenController::deployNoteShown() const
{
    const AppState* app = appState();
    return app && app->ton().balances() && !app->ton().balances()->deployed && app->ton().balances()->nanotons > 0;
}

QString TONScreenController::tonText() const
{
    return QString::fromStdString(TONService::formatTON(shownBalances(appState()).nanotons) + " TON");
}

QString TONScreenController::usdtText() const
{
    return QString::fromStdString(
        TokenAmount::format(BigUInt(shownBalances(appState()).usdtUnits), TONService::usdtDecimals));
}

QString TONScreenController::tonFiat() const
{
    return fiatLine(shownBalances(appState()).nanotons, TONService::tonDecimals, "TON");
}

QString TONScreenController::usdtFiat() const
{
    return fiatLine(shownBalances(appState()).usdtUnits, TONService::usdtDecimals, "USDT");
}

QString TONScreenController::balanceLine() const
{
    return QStringLiteral("Balance: ") + (sendToken() ? usdtText() + QStringLiteral(" USDT") : tonText());
}

std::optional<std::uint64_t> TONScreenController::parsedAmount() const
{
    const std::string text = amountInput().toStdString();
    return sendToken() ? TONService::parseUSDT(text) : TONService::parseTON(text);
}

bool TONScreenController::validRecipient(const std::string& recipient) const { return TONService::validate(recipient); }

bool TONScreenController::validAmount() const { return parsedAmount().value_or(0) > 0; }

std::function<TONService::PreparedTONSend()> TONScreenController::estimateSend(AppState& app) const
{
    const auto amount = parsedAmount();
    if (!amount) return {};
    return [service = app.tonService(), to = trimmedRecipient(), units = *amount, usdt = sendToken()] {
        return service->estimateSend(to, units, usdt);
    };
}

AnyPreparedSend::SignedWork TONScreenController::send(AppState& app, const TONService::PreparedTONSend& prepared) const
{
    return [service = app.tonService(), prepared](std::string_view phrase) { return service->send(prepared, phrase); };
}

Confirmation TONScreenController::confirmationRows(const TONService::PreparedTONSend& send) const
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

AnyPreparedSend::SendTarget TONScreenController::target(const AppState& app,
                                                        const TONService::PreparedTONSend& send) const
{
    const ton::Network network = send.network();
    const std::optional<std::string> account = app.ton().address();
    return {network.isTestnet(), [network, account](const std::string&) {
                return account ? network.explorerAddressURL(*account) : std::nullopt;
            }};
}

} // namespace tarnwell
