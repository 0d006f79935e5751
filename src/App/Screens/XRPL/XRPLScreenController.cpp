/*
 * The XRP Ledger screen's controller fits the shared chain screen to XRP and RLUSD. It reads the
 * balances the chain state shows, words the reserve and fee texts from the service's figures, and
 * checks the form's recipient and amount. It also builds the estimate, the signing work and the
 * confirmation rows that the shared send path calls through PreparedSend::of. The trust line goes
 * through signAndRefresh like a send, and `enableAllowed` waits on the same `busy()` state.
 */
#include "App/Screens/XRPL/XRPLScreenController.h"

#include "App/SecretText.h"
#include "App/State/WalletContext.h"
#include "Models/TokenAmount.h"

namespace tarnwell {

namespace {
// The form and the confirmation show an estimate under way too.
constexpr ChainScreenController::Shape shape{
    .token = "RLUSD", .coin = "XRP", .estimateBusy = ChainScreenController::EstimateBusy::formAndConfirm};

QString token() { return QString::fromUtf8(shape.token); }
// An amount of drops in XRP with its name: "1.2 XRP".
QString xrp(std::uint64_t drops) { return AssetRow::withUnit(XRPLService::formatXRP(drops), shape.coin); }
} // namespace

// The base gets the WalletContext accessor of the XRPL chain and the shape above; chain() and
// shownBalances() read this chain's state through it.
XRPLScreenController::XRPLScreenController(QObject* parent)
    : ChainScreenController(&WalletContext::chain<xrpl::Network>, shape, parent)
{
}

QList<AssetRow> XRPLScreenController::assetRows() const
{
    const Balances balances = shownBalances();
    // Only an account the ledger knows gets the spendable note, and an unfunded one gets an empty
    // note. The reserve figure is written without its unit because the spendable figure just
    // before it already names XRP.
    const QString spendable = balances.accountExists
                                ? QStringLiteral("Spendable: ") + xrp(balances.spendableDrops()) + QStringLiteral(" (")
                                      + QString::fromStdString(XRPLService::formatXRP(balances.reserveDrops))
                                      + QStringLiteral(" locked as reserve)")
                                : QString();
    // Only the XRP row carries a fiat line, from drops at XRP's decimals. The RLUSD row shows the
    // balance string as the chain state holds it, with no fiat and no note.
    return {{.label = QString::fromUtf8(shape.coin),
             .amount = QString::fromStdString(XRPLService::formatXRP(balances.drops)),
             .fiat = fiatLine(balances.drops, XRPLService::xrpDecimals, shape.coin),
             .note = spendable},
            {.label = token(),
             .amount = balances.hasRLUSDTrustline ? QString::fromStdString(balances.rlusdValue)
                                                  : QStringLiteral("no trustline")}};
}

bool XRPLScreenController::hasTrustline() const { return shownBalances().hasRLUSDTrustline; }

bool XRPLScreenController::notFunded() const
{
    // Reads the chain's reported balances, not the shown ones, so this is false while there is no
    // chain state or no balances yet. The not-funded line waits for a first report.
    return chain() && chain()->balances() && !chain()->balances()->accountExists;
}

bool XRPLScreenController::trustlinePanelShown() const
{
    const auto balances = shownBalances();
    // Needs both conditions: an account the ledger knows that still lacks the RLUSD trust line.
    return balances.accountExists && !balances.hasRLUSDTrustline;
}

QString XRPLScreenController::balanceLine() const
{
    const Balances balances = shownBalances();
    // RLUSD shows its value string with the base's unit(); XRP shows only the spendable part, so
    // the reserve is left out of what the form offers.
    if (sendToken()) return QStringLiteral("Balance: ") + QString::fromStdString(balances.rlusdValue) + u' ' + unit();
    return QStringLiteral("Spendable: ") + xrp(balances.spendableDrops());
}

QString XRPLScreenController::receiveCaption()
{
    return QStringLiteral("First deposit must be \u2265 ") + xrp(XRPLService::newAccountMinimumDrops)
         + QStringLiteral(" (activates the account). ") + token() + QStringLiteral(" requires the trustline.");
}

QString XRPLScreenController::overviewCaption()
{
    // What a payment costs as a rule: the fee the wallet's own trust line pays.
    return QStringLiteral("secp256k1 at m/44'/144'/0'/0/0 from your existing recovery phrase. Fees are ~")
         + QString::number(XRPLService::trustSetFeeDrops) + QStringLiteral(" drops (")
         + xrp(XRPLService::trustSetFeeDrops) + QStringLiteral(").");
}

QString XRPLScreenController::notFundedLine()
{
    return QStringLiteral("Account not funded yet \u2014 the first deposit must be at least ")
         + xrp(XRPLService::newAccountMinimumDrops) + u'.';
}

QString XRPLScreenController::trustlineTitle()
{
    return QStringLiteral("Enable ") + token() + QStringLiteral(" (create trustline)");
}

QString XRPLScreenController::trustlineCaption()
{
    return QStringLiteral("A one-time transaction that lets this account hold ") + token() + QStringLiteral(". Locks ")
         + xrp(XRPLService::ownerReserveDrops) + QStringLiteral(" of reserve.");
}

QString XRPLScreenController::activationLine()
{
    return QStringLiteral("The recipient account doesn't exist yet \u2014 ") + xrp(XRPLService::baseReserveDrops)
         + QStringLiteral(" of the amount becomes its locked base reserve.");
}

void XRPLScreenController::setTrustlinePasswordTyped(bool typed)
{
    // Emits only on a real change, because every property here shares the one `changed` signal and
    // each emit re-reads them all.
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
    // RLUSD needs a value the service accepts.
    if (sendToken()) return XRPLService::validRLUSDAmount(amount).has_value();
    // XRP text that does not parse falls back to 0 drops, so "abc" and "0" both fail the check
    // against 0.
    return XRPLService::parseXRP(amount).value_or(0) > 0;
}

QString XRPLScreenController::amountProblem() const
{
    // XRP amounts never get an explanation; only RLUSD ones are worded.
    if (!sendToken()) return {};
    // Texts that are no amount above zero keep "Review" disabled without a word; only an
    // amount the ledger cannot hold exactly is explained.
    const auto value = TokenAmount::parse(flow()->amountInput().toStdString(), 15);
    if (!value || value->is_zero()) return {};
    // The service's own wording of why the amount cannot go to the ledger; empty when it finds
    // nothing.
    const auto problem = XRPLService::rlusdAmountProblem(flow()->amountInput().toStdString());
    return problem ? QString::fromStdString(*problem) : QString();
}

void XRPLScreenController::createTrustline(QObject* passwordField)
{
    // The password is read from the field itself and passed on as KeyManager::Password, so no QML
    // string of it is made.
    createTrustlineAsync(securePassword(passwordField));
}

QCoro::Task<> XRPLScreenController::createTrustlineAsync(KeyManager::Password password)
{
    // Without an app state the work stays empty.
    WalletContext* app = appState();
    PreparedSend::SignedWork work;
    if (app) {
        // The trust line's hash is not shown anywhere.
        work = [service = app->service<xrpl::Network>()](std::string_view phrase) {
            return service->createRLUSDTrustline(phrase);
        };
    }
    return signAndRefresh(
        std::move(password), std::move(work),
        [this](const std::string&) {
            // On success the panel's password field is emptied first, then the panel is hidden;
            // the string argument is not used.
            emit trustlinePasswordUsed();
            setShowTrustline(false);
        },
        // The panel it was enabled from, open.
        [this] {
            setMode(Overview);
            setShowTrustline(true);
        });
}

SendTarget XRPLScreenController::target(const WalletContext&, const XRPLService::PreparedXRPLSend& send)
{
    const xrpl::Network network = send.network;
    // The network comes from the prepared send and not from the app, so the test flag and the
    // explorer link match the network the send was estimated on.
    return {network.isTestnet(), [network](const std::string& hash) { return network.explorerTxURL(hash); }};
}

std::function<PreparedSend()> XRPLScreenController::estimateSend(WalletContext& app) const
{
    // The service words what is wrong with an amount the form let through.
    const std::string amount = flow()->amountInput().toStdString();
    // Both forms of the amount are taken now: drops (0 when the text is no XRP amount) and the
    // RLUSD value ("0" when invalid). The service picks between them by the `rlusd` flag, so the
    // estimate can run later without reading the form.
    return [service = app.service<xrpl::Network>(), to = trimmedRecipient(),
            drops = XRPLService::parseXRP(amount).value_or(0),
            value = XRPLService::validRLUSDAmount(amount).value_or("0"), rlusd = sendToken()] {
        // PreparedSend::of pairs the service's result with this class's confirmationRows, target
        // and send.
        return PreparedSend::of<XRPLScreenController>(service->estimateSend(to, drops, value, rlusd));
    };
}

PreparedSend::SignedWork XRPLScreenController::send(WalletContext& app, const XRPLService::PreparedXRPLSend& prepared)
{
    // The prepared send is captured with the service; the recovery phrase arrives only when the
    // work is run.
    return [service = app.service<xrpl::Network>(), prepared](std::string_view phrase) {
        return service->send(prepared, phrase);
    };
}

Confirmation XRPLScreenController::confirmationRows(const XRPLService::PreparedXRPLSend& send)
{
    // An RLUSD amount shows its value string with the token name, an XRP one is formatted from
    // drops, and the fee is always in XRP.
    return {.recipient = QString::fromStdString(send.recipient),
            .amount = send.isRLUSD ? AssetRow::withUnit(send.amountValue, shape.token) : xrp(send.amountDrops),
            .network = QString::fromUtf8(send.network.displayName()),
            .fee = xrp(send.feeDrops)};
}

} // namespace tarnwell
