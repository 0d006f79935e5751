/*
 * Drives the EVM send sheet through its pieces: the form checks the recipient and amount,
 * estimate() prices a transfer off the interface thread into prepared_, and broadcast() signs it
 * with the typed password, records it as pending and hands its hash to ReceiptTracker. The
 * SendFlow holds what the pieces show, while this controller holds the context, the chosen asset
 * and the prepared transfer. Every change is announced through the one changed signal, which the
 * flow re-emits as sendPieceChanged. A network change drops estimates and reviews made for another
 * network, and the estimates_ counter keeps a late estimate from landing on a newer one.
 */
#include "App/Screens/Send/SendController.h"

#include "App/Format.h"
#include "App/OffThread.h"
#include "App/Screens/Send/ReceiptTracker.h"
#include "App/SecretText.h"
#include "App/SignOffThread.h"
#include "App/State/AppState.h"
#include "Chains/Ethereum/AddressValidator.h"
#include "Models/TokenAmount.h"

#include <QFuture>

#include <algorithm>
#include <string>

namespace tarnwell {
namespace {

using TransactionService::PreparedTransfer;

// The note verdictText shows for an address that is valid but all one case.
const char* const noChecksumWarning = "Address has no checksum (all one case). Double-check it before sending.";

} // namespace

// The flow is a QObject child of this controller; the asset starts as USDC.
SendController::SendController(QObject* parent)
    : QObject(parent), flow_(new SendFlow(*this, this)), asset_(Asset::token(Token::usdc()))
{
    // The sheet's one signal follows what the flow holds, and the flow's rules and piece follow the sheet.
    flow_->bindOwner(this, &SendController::changed);
    // Views bound to the flow re-read its piece whenever this controller changes.
    connect(this, &SendController::changed, flow_, &SendFlow::sendPieceChanged);
}

void SendController::setAppState(AppState* appState)
{
    if (appState_ == appState) return;
    appState_ = appState;
    setContext(appState ? appState->asContext() : nullptr);
    emit appStateChanged();
}

void SendController::setContext(std::shared_ptr<WalletContext> context)
{
    disconnect(networkConnection_);
    disconnect(balancesConnection_);
    context_ = std::move(context);
    if (context_) {
        networkConnection_ =
            connect(context_.get(), &WalletContext::networkChanged, this, &SendController::onNetworkChanged);
        balancesConnection_ = connect(context_.get(), &WalletContext::balancesChanged, this, &SendController::changed);
    }
    // Not forced: the asset stays if the new network offers it, and otherwise becomes the first
    // one offered.
    resetAssetIfUnavailable(false);
    emit changed();
}

EvmNetwork SendController::network() const { return context_ ? context_->network() : EvmNetwork::baseSepolia; }

QStringList SendController::assets() const
{
    QStringList labels;
    const EvmNetwork net = network();
    for (const Asset& asset : Asset::available(net))
        labels << q(asset.symbol(net)) + QStringLiteral(" \u2014 ") + q(asset.name(net));
    return labels;
}

int SendController::assetIndex() const
{
    const auto offer = Asset::available(network());
    const auto it = std::find(offer.begin(), offer.end(), asset_);
    // -1 when the selected asset is not offered on the current network.
    return it == offer.end() ? -1 : static_cast<int>(it - offer.begin());
}

void SendController::setAssetIndex(int index)
{
    const auto offer = Asset::available(network());
    // An out-of-range index, or the asset already selected, changes nothing and emits nothing.
    if (index < 0 || index >= static_cast<int>(offer.size()) || offer[index] == asset_) return;
    asset_ = offer[index];
    emit changed();
}

SendController::RecipientNote SendController::verdict() const
{
    using Kind = AddressValidator::Validity::Kind;
    const QString typed = flow_->recipient();
    switch (AddressValidator::validate(typed.toStdString()).kind) {
    case Kind::valid: return RecipientNote::Valid;
    case Kind::validNoChecksum: return RecipientNote::NoChecksum;
    case Kind::invalid: break;
    }
    // The untrimmed text decides: a field of blanks is not empty.
    return typed.isEmpty() ? RecipientNote::Empty : RecipientNote::Invalid;
}

QString SendController::verdictText() const
{
    switch (verdict()) {
    case RecipientNote::Valid: return QStringLiteral("Checksum valid");
    case RecipientNote::NoChecksum: return QString::fromUtf8(noChecksumWarning);
    case RecipientNote::Invalid: return QStringLiteral("Not a valid address");
    // An empty field shows no note.
    case RecipientNote::Empty: break;
    }
    return {};
}

QString SendController::assetSymbol() const { return q(asset_.symbol(network())); }

BigUInt SendController::assetBalance() const
{
    // No context gives a zero balance.
    if (!context_) return 0;
    const Balances balances = context_->balances();
    if (asset_.isNative()) return balances.ethWei;
    // Tokens are looked up by symbol; a symbol missing from the balances reads as zero.
    const auto it = balances.tokenUnits.find(asset_.tokenValue()->symbol);
    return it == balances.tokenUnits.end() ? BigUInt(0) : it->second;
}

QString SendController::balanceText() const
{
    return QStringLiteral("Balance: ") + q(TokenAmount::format(assetBalance(), asset_.decimals())) + QLatin1Char(' ')
         + assetSymbol();
}

bool SendController::formValid() const
{
    if (!AddressValidator::validate(flow_->recipient().toStdString()).isValid()) return false;
    const auto amount = TokenAmount::parse(flow_->amountInput().toStdString(), asset_.decimals());
    // An amount that does not parse at the asset's decimals, or that is zero, fails the form.
    return amount && *amount > 0;
}

QString SendController::amountText(const PreparedTransfer& transfer)
{
    return q(TokenAmount::format(transfer.amountUnits, transfer.asset.decimals())) + QLatin1Char(' ')
         + q(transfer.asset.symbol(transfer.network));
}

QString SendController::networkText(const PreparedTransfer& transfer)
{
    const ChainConfig& config = networkConfig(transfer.network);
    return q(config.displayName) + QStringLiteral(" (chain ") + q(bigint::toDecimal(config.chainID)) + QLatin1Char(')');
}

QString SendController::maxGasText(const PreparedTransfer& transfer)
{
    // The maximum gas cost is in wei, so it is formatted at 18 decimals in the network's native
    // symbol.
    QString text = q(TokenAmount::format(transfer.maxGasCostWei(), 18, 8)) + QLatin1Char(' ')
                 + q(networkConfig(transfer.network).nativeSymbol);
    // The note appears only when the transfer carries a nonzero L1 data fee.
    if (transfer.l1DataFee > 0) text += QStringLiteral(" (incl. L1 data fee)");
    return text;
}

QString SendController::totalText(const PreparedTransfer& transfer)
{
    const QString native = q(networkConfig(transfer.network).nativeSymbol);
    // A token amount and native gas do not share a unit, so the total names them side by side.
    if (!transfer.asset.isNative()) return amountText(transfer) + QStringLiteral(" + gas in ") + native;
    // For native sends both parts are wei and are summed as an upper bound, e.g. 1000 wei sent
    // plus 500 wei maximum gas gives at most 1500 wei.
    return QStringLiteral("\u2264 ") + q(TokenAmount::format(transfer.amountUnits + transfer.maxGasCostWei(), 18, 8))
         + QLatin1Char(' ') + native + QStringLiteral(" (amount + max gas)");
}

Confirmation SendController::confirmationOf(const PreparedTransfer& transfer)
{
    return {q(transfer.recipient), amountText(transfer), networkText(transfer), maxGasText(transfer),
            totalText(transfer)};
}

std::optional<Confirmation> SendController::confirmation() const
{
    if (!prepared_) return std::nullopt;
    return confirmationOf(*prepared_);
}

EvmNetwork SendController::shownNetworkValue() const
{
    switch (flow_->sendPiece()) {
    // Relies on a prepared transfer being present whenever the piece is Confirm.
    case SendFlow::Confirm: return prepared_->network;
    case SendFlow::Sent:
    // Set by showSendOutcome from the network of the transfer that was sent.
    case SendFlow::Unknown: return sentNetwork_;
    case SendFlow::Form: break;
    }
    return network();
}

QString SendController::shownNetwork() const { return q(std::string(rawValue(shownNetworkValue()))); }

// Writes the whole balance at the asset's decimals into the amount field.
void SendController::fillMax() { flow_->setAmountInput(q(TokenAmount::format(assetBalance(), asset_.decimals()))); }

void SendController::resetAssetIfUnavailable(bool force)
{
    const auto offer = Asset::available(network());
    if (!force && std::find(offer.begin(), offer.end(), asset_) != offer.end()) return;
    // When the first asset offered is already selected, no signal fires.
    if (offer.front() == asset_) return;
    asset_ = offer.front();
    emit changed();
}

void SendController::onNetworkChanged()
{
    const EvmNetwork now = network();
    const SendPiece piece = flow_->sendPiece();
    // What was estimated or reviewed for another network goes: the sheet never names two.
    // A send already signing goes on and names the network it was reviewed for.
    if ((flow_->estimating() && estimatingNetwork_ != now)
        || (piece == SendFlow::Confirm && !flow_->sending() && prepared_->network != now)) {
        prepared_.reset();
        flow_->setErrorMessage(std::nullopt);
        flow_->setEstimating(false);
        // Forced, so the asset goes back to the first one the new network offers.
        resetAssetIfUnavailable(true);
    } else if (piece == SendFlow::Form) {
        // On the form, a network change always resets to the first asset offered, even when the
        // current one is still offered.
        resetAssetIfUnavailable(true);
    }
    emit changed();
}

void SendController::estimate() { estimateAsync(); }

// Inside the coroutines below every awaited task or future is a named local first and lambdas
// capture plain copies: g++ 12 destroys temporaries of a co_await expression twice and
// mishandles init-captures inside coroutines.
QCoro::Task<> SendController::estimateAsync()
{
    // Nothing starts without a context, off the form, or while another estimate is running.
    if (!context_ || flow_->sendPiece() != SendFlow::Form || flow_->estimating()) co_return;
    const auto from = context_->address();
    // No sender, an unparsable amount or an invalid recipient ends the call silently; the form
    // shows why.
    if (!from) co_return;
    const auto amount = TokenAmount::parse(flow_->amountInput().toStdString(), asset_.decimals());
    if (!amount) co_return;
    const auto verdict = AddressValidator::validate(flow_->recipient().toStdString());
    if (!verdict.isValid()) co_return;

    flow_->setErrorMessage(std::nullopt);
    flow_->setEstimating(true);
    emit changed();

    const EvmNetwork net = context_->network();
    estimatingNetwork_ = net;
    // This estimate's ticket. Suppose estimate 1 is dropped by a network change and estimate 2
    // starts. When estimate 1 lands, estimating() is true again, but 1 differs from 2, so it
    // publishes nothing.
    const unsigned mine = ++estimates_;
    auto rpc = context_->makeRPC(net);
    // The transfer is built from the values read now; later edits do not reach it.
    const Asset asset = asset_;
    const std::string sender = *from;
    // The checksummed form of the typed address is the one priced and later sent.
    const std::string recipient = verdict.checksummed;
    const BigUInt units = *amount;
    const Balances balances = context_->balances();
    QFuture<Outcome<PreparedTransfer>> work = offThread([asset, net, sender, recipient, units, rpc, balances] {
        return TransactionService::prepare(asset, net, sender, recipient, units, *rpc, balances);
    });
    auto landing = whenDone(std::move(work), this);
    std::optional<Outcome<PreparedTransfer>> outcome = co_await std::move(landing);
    // Dropped when the await yields no outcome, when a network change cleared estimating, or when
    // a newer estimate has started.
    if (!outcome || !flow_->estimating() || mine != estimates_) co_return;
    if (outcome->value)
        prepared_ = std::move(outcome->value);
    else
        flow_->setErrorMessage(q(outcome->error));
    // Cleared whether the estimate succeeded or failed, so Review can be pressed again.
    flow_->setEstimating(false);
    emit changed();
}

void SendController::backFromConfirm()
{
    // Back only from the confirmation, and never while signing.
    if (flow_->sendPiece() != SendFlow::Confirm || flow_->sending()) return;
    prepared_.reset();
    flow_->setErrorMessage(std::nullopt);
    // The form keeps the asset if the current network still offers it.
    resetAssetIfUnavailable(false);
    emit changed();
}

void SendController::broadcast(QObject* passwordField) { broadcastWith(securePassword(passwordField)); }

QCoro::Task<> SendController::broadcastWith(KeyManager::Password password)
{
    // A second press while sending, or an empty password, is ignored.
    if (!context_ || flow_->sendPiece() != SendFlow::Confirm || flow_->sending() || password.empty()) co_return;
    flow_->setErrorMessage(std::nullopt);
    flow_->setSending(true);
    emit changed();

    // A copy, so resets of prepared_ during signing (network change, unknown outcome) do not touch
    // the transfer in flight.
    const PreparedTransfer transfer = *prepared_;
    // Testnet flag and explorer link builder for the outcome.
    const SendTarget target{networkConfig(transfer.network).isTestnet,
                            [network = transfer.network](const std::string& hash) {
                                return std::optional<std::string>(explorerTxURL(network, hash));
                            }};
    // The one client of this transfer: it broadcasts and then follows the receipt.
    auto rpc = context_->makeRPC(transfer.network);
    // Owned copies keep the context alive after the sheet goes; self becomes null if the sheet is
    // destroyed.
    const std::shared_ptr<WalletContext> context = context_;
    const QPointer<SendController> self(this);
    auto signing = signOffThread(
        std::make_shared<const KeyManager>(context->keyManager()), std::move(password),
        [transfer, rpc](const KeyManager::UnlockedWallet& wallet) {
            // Signing runs off the interface thread with the unlocked wallet's key and the same
            // client that later tracks the receipt.
            return TransactionService::send(transfer, wallet.privateKey, *rpc);
        },
        target);
    // Continued on the central state, not on this sheet: a broadcast that went out (or may
    // have) is recorded and tracked even when the sheet has closed meanwhile.
    auto landing = whenDone(std::move(signing), context.get());
    const std::optional<SendOutcome> ended = co_await std::move(landing);
    // No outcome: nothing is recorded or shown.
    if (!ended) co_return;
    const SendOutcome& outcome = *ended;
    // Sent and unknown outcomes both record the send, since either may have reached the network.
    if (outcome.kind != SendOutcome::Kind::Failed) {
        const std::string& hash = outcome.identifier;
        // Only a sheet that still exists empties its password field.
        if (self) emit self->passwordUsed();
        // Pending under its own hash either way: the tracking and Activity follow it.
        context->recordSend(TransactionRecord::make(hash, transfer.asset, bigint::toDecimal(transfer.amountUnits),
                                                    transfer.recipient, transfer.network,
                                                    TransactionRecord::Status::pending, context->clock()->wallNow()));
        if (self) self->showSendOutcome(outcome, transfer.network);
        // Tracking runs independently of the sheet.
        ReceiptTracker::track(hash, rpc, context);
    } else if (self) {
        self->showSendOutcome(outcome, transfer.network);
    }
}

void SendController::showSendOutcome(const SendOutcome& outcome, EvmNetwork network)
{
    // The outcome first, then the end of sending: the confirmation never shows in between.
    if (outcome.kind == SendOutcome::Kind::Failed) {
        // Back on the confirmation, which still holds the transfer.
        flow_->setErrorMessage(q(outcome.message));
    } else {
        // The result names the network sent on, even if the selection has since changed.
        sentNetwork_ = network;
        flow_->setOutcomeLink(outcome.link, outcome.testNetwork);
        if (outcome.kind == SendOutcome::Kind::Sent) {
            flow_->setSentResult(q(outcome.identifier));
        } else {
            flow_->setUnknownOutcome(SendFlow::UnknownOutcome{q(outcome.message), q(outcome.identifier)});
            // The prepared transfer goes, and nothing on this sheet can sign it, or another
            // nonce, again.
            prepared_.reset();
        }
    }
    // Cleared only after the outcome is set, per the order noted above.
    flow_->setSending(false);
    emit changed();
}

} // namespace tarnwell
