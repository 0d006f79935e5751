#include "App/Screens/XRPL/XRPLScreenController.h"

#include "App/SecretText.h"
#include "App/State/AppState.h"
#include "Models/TokenAmount.h"

namespace tarnwell {

XRPLScreenController::XRPLScreenController(QObject* parent)
    // The form and the confirmation show an estimate under way too.
    : ChainScreenController(&AppState::xrpl,
                            {.token = "RLUSD", .coin = "XRP", .estimateBusy = EstimateBusy::formAndConfirm}, parent)
{
}

QString XRPLScreenController::totalText() const
{
    return QString::fromStdString(XRPLService::formatXRP(shownBalances().drops));
}

QString XRPLScreenController::xrpFiat() const
{
    return fiatLine(shownBalances().drops, XRPLService::xrpDecimals, "XRP");
}

QString XRPLScreenController::spendableLine() const
{
    const auto balances = shownBalances();
    if (!balances.accountExists) return {};
    return QString::fromStdString("Spendable: " + XRPLService::formatXRP(balances.spendableDrops()) + " XRP ("
                                  + XRPLService::formatXRP(balances.reserveDrops) + " locked as reserve)");
}

bool XRPLScreenController::hasTrustline() const { return shownBalances().hasRLUSDTrustline; }

QString XRPLScreenController::rlusdText() const
{
    const auto balances = shownBalances();
    return balances.hasRLUSDTrustline ? QString::fromStdString(balances.rlusdValue) : QStringLiteral("no trustline");
}

bool XRPLScreenController::notFunded() const
{
    return chain() && chain()->balances() && !chain()->balances()->accountExists;
}

bool XRPLScreenController::trustlinePanelShown() const
{
    const auto balances = shownBalances();
    return balances.accountExists && !balances.hasRLUSDTrustline;
}

QString XRPLScreenController::balanceLine() const
{
    const auto balances = shownBalances();
    if (sendToken()) return QString::fromStdString("Balance: " + balances.rlusdValue + " RLUSD");
    return QString::fromStdString("Spendable: " + XRPLService::formatXRP(balances.spendableDrops()) + " XRP");
}

void XRPLScreenController::setTrustlinePasswordTyped(bool typed)
{
    if (trustlinePasswordTyped_ == typed) return;
    trustlinePasswordTyped_ = typed;
    emit changed();
}

void XRPLScreenController::setShowTrustline(bool shown)
{
    if (showTrustline_ == shown) return;
    showTrustline_ = shown;
    emit changed();
}

bool XRPLScreenController::validRecipient(const std::string& recipient) const
{
    return XRPLService::validate(recipient);
}

bool XRPLScreenController::validAmount() const
{
    const std::string amount = flow()->amountInput().toStdString();
    if (sendToken()) return XRPLService::validRLUSDAmount(amount).has_value();
    return XRPLService::parseXRP(amount).value_or(0) > 0;
}

QString XRPLScreenController::amountProblem() const
{
    if (!sendToken()) return {};
    // Texts that are no amount above zero keep "Review" disabled without a word; only an
    // amount the ledger cannot hold exactly is explained.
    const auto value = TokenAmount::parse(flow()->amountInput().toStdString(), 15);
    if (!value || value->is_zero()) return {};
    const auto problem = XRPLService::rlusdAmountProblem(flow()->amountInput().toStdString());
    return problem ? QString::fromStdString(*problem) : QString();
}

void XRPLScreenController::createTrustline(QObject* passwordField)
{
    createTrustlineAsync(securePassword(passwordField));
}

QCoro::Task<> XRPLScreenController::createTrustlineAsync(KeyManager::Password password)
{
    AppState* app = appState();
    PreparedSend::SignedWork work;
    if (app) {
        // The trust line's hash is not shown anywhere.
        work = [service = app->xrplService()](std::string_view phrase) {
            return service->createRLUSDTrustline(phrase);
        };
    }
    return signAndRefresh(
        std::move(password), std::move(work),
        [this](const std::string&) {
            emit trustlinePasswordUsed();
            setShowTrustline(false);
        },
        // The panel it was enabled from, open.
        [this] {
            setMode(Overview);
            setShowTrustline(true);
        });
}

SendTarget XRPLScreenController::target(const AppState&, const XRPLService::PreparedXRPLSend& send)
{
    const xrpl::Network network = send.network;
    return {network.isTestnet(), [network](const std::string& hash) { return network.explorerTxURL(hash); }};
}

std::function<PreparedSend()> XRPLScreenController::estimateSend(AppState& app) const
{
    // The service words what is wrong with an amount the form let through.
    const std::string amount = flow()->amountInput().toStdString();
    return [service = app.xrplService(), to = trimmedRecipient(), drops = XRPLService::parseXRP(amount).value_or(0),
            value = XRPLService::validRLUSDAmount(amount).value_or("0"), rlusd = sendToken()] {
        return PreparedSend::of<XRPLScreenController>(service->estimateSend(to, drops, value, rlusd));
    };
}

PreparedSend::SignedWork XRPLScreenController::send(AppState& app, const XRPLService::PreparedXRPLSend& prepared)
{
    return [service = app.xrplService(), prepared](std::string_view phrase) { return service->send(prepared, phrase); };
}

Confirmation XRPLScreenController::confirmationRows(const XRPLService::PreparedXRPLSend& send)
{
    const std::string amount =
        send.isRLUSD ? send.amountValue + " RLUSD" : XRPLService::formatXRP(send.amountDrops) + " XRP";
    return {.recipient = QString::fromStdString(send.recipient),
            .amount = QString::fromStdString(amount),
            .network = QString::fromUtf8(send.network.displayName()),
            .fee = QString::fromStdString(XRPLService::formatXRP(send.feeDrops) + " XRP")};
}

} // namespace tarnwell
