#include "App/Screens/Send/SendController.h"

#include "App/OffThread.h"
#include "App/Screens/Send/ReceiptTracker.h"
#include "App/SecretText.h"
#include "App/State/AppStateContext.h"
#include "Models/TokenAmount.h"
#include "Utils/AddressValidator.h"

#include <QFuture>

#include <algorithm>
#include <string>

namespace tarnwell {
namespace {

using TransactionService::PreparedTransfer;

// What a broadcast gave: its hash, and why its outcome is unknown (empty when it was sent).
struct Broadcast {
    std::string hash;
    std::string unknown;
};

QString q(const std::string& text) { return QString::fromStdString(text); }

const char* const noChecksumWarning = "Address has no checksum (all one case). Double-check it before sending.";

} // namespace

SendController::SendController(QObject* parent) : QObject(parent), asset_(Asset::token(Token::usdc())) { }

void SendController::setAppState(AppState* appState)
{
    if (appState_ == appState) return;
    appState_ = appState;
    setContext(std::make_shared<AppStateContext>(appState));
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
    resetAssetIfUnavailable(false);
    emit changed();
}

Network SendController::network() const { return context_ ? context_->network() : Network::baseSepolia; }

QStringList SendController::assetLabels() const
{
    QStringList labels;
    const Network net = network();
    for (const Asset& asset : Asset::available(net))
        labels << q(asset.symbol(net)) + QStringLiteral(" \u2014 ") + q(asset.name(net));
    return labels;
}

int SendController::assetIndex() const
{
    const auto offer = Asset::available(network());
    const auto it = std::find(offer.begin(), offer.end(), asset_);
    return it == offer.end() ? -1 : static_cast<int>(it - offer.begin());
}

void SendController::setAssetIndex(int index)
{
    const auto offer = Asset::available(network());
    if (index < 0 || index >= static_cast<int>(offer.size()) || offer[index] == asset_) return;
    asset_ = offer[index];
    emit changed();
}

void SendController::setRecipientInput(const QString& text)
{
    if (text == recipientInput_) return;
    recipientInput_ = text;
    emit changed();
}

void SendController::setAmountInput(const QString& text)
{
    if (text == amountInput_) return;
    amountInput_ = text;
    emit changed();
}

SendController::Verdict SendController::verdict() const
{
    using Kind = AddressValidator::Verdict::Kind;
    switch (AddressValidator::validate(recipientInput_.toStdString()).kind) {
    case Kind::valid: return Verdict::Valid;
    case Kind::validNoChecksum: return Verdict::NoChecksum;
    case Kind::invalid: break;
    }
    // The untrimmed text decides: a field of blanks is not empty.
    return recipientInput_.isEmpty() ? Verdict::Empty : Verdict::Invalid;
}

QString SendController::verdictText() const
{
    switch (verdict()) {
    case Verdict::Valid: return QStringLiteral("Checksum valid");
    case Verdict::NoChecksum: return QString::fromUtf8(noChecksumWarning);
    case Verdict::Invalid: return QStringLiteral("Not a valid address");
    case Verdict::Empty: break;
    }
    return {};
}

QString SendController::assetSymbol() const { return q(asset_.symbol(network())); }

BigUInt SendController::assetBalance() const
{
    if (!context_) return 0;
    const Balances balances = context_->balances();
    if (asset_.isNative()) return balances.ethWei;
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
    if (!AddressValidator::validate(recipientInput_.toStdString()).isValid()) return false;
    const auto amount = TokenAmount::parse(amountInput_.toStdString(), asset_.decimals());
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
    QString text = q(TokenAmount::format(transfer.maxGasCostWei(), 18, 8)) + QLatin1Char(' ')
                 + q(networkConfig(transfer.network).nativeSymbol);
    if (transfer.l1DataFee > 0) text += QStringLiteral(" (incl. L1 data fee)");
    return text;
}

QString SendController::totalText(const PreparedTransfer& transfer)
{
    const QString native = q(networkConfig(transfer.network).nativeSymbol);
    if (!transfer.asset.isNative()) return amountText(transfer) + QStringLiteral(" + gas in ") + native;
    return QStringLiteral("\u2264 ") + q(TokenAmount::format(transfer.amountUnits + transfer.maxGasCostWei(), 18, 8))
         + QLatin1Char(' ') + native + QStringLiteral(" (amount + max gas)");
}

QString SendController::confirmRecipient() const { return prepared_ ? q(prepared_->recipient) : QString(); }
QString SendController::confirmAmount() const { return prepared_ ? amountText(*prepared_) : QString(); }
QString SendController::confirmNetwork() const { return prepared_ ? networkText(*prepared_) : QString(); }
QString SendController::confirmMaxGas() const { return prepared_ ? maxGasText(*prepared_) : QString(); }
QString SendController::confirmTotal() const { return prepared_ ? totalText(*prepared_) : QString(); }

QString SendController::explorerURL() const
{
    return sentHash_.isEmpty() ? QString() : q(explorerTxURL(sentNetwork_, sentHash_.toStdString()));
}

Network SendController::shownNetworkValue() const
{
    switch (stage_) {
    case Stage::Confirm:
    case Stage::Sending:
        if (prepared_) return prepared_->network;
        break;
    case Stage::Sent:
    case Stage::Unknown: return sentNetwork_;
    case Stage::Form:
    case Stage::Preparing: break;
    }
    return network();
}

QString SendController::shownNetwork() const { return q(std::string(rawValue(shownNetworkValue()))); }

void SendController::fillMax() { setAmountInput(q(TokenAmount::format(assetBalance(), asset_.decimals()))); }

void SendController::resetAssetIfUnavailable(bool force)
{
    const auto offer = Asset::available(network());
    if (!force && std::find(offer.begin(), offer.end(), asset_) != offer.end()) return;
    if (offer.front() == asset_) return;
    asset_ = offer.front();
    emit changed();
}

void SendController::onNetworkChanged()
{
    const Network now = network();
    // What was prepared or reviewed for another network goes: the sheet never names two.
    // A send already signing goes on and names the network it was reviewed for.
    if ((stage_ == Stage::Preparing && preparingNetwork_ != now)
        || (stage_ == Stage::Confirm && prepared_ && prepared_->network != now)) {
        prepared_.reset();
        errorMessage_.clear();
        stage_ = Stage::Form;
        resetAssetIfUnavailable(true);
    } else if (stage_ == Stage::Form || stage_ == Stage::Preparing) {
        resetAssetIfUnavailable(true);
    }
    emit changed();
}

void SendController::prepare()
{
    if (!context_ || stage_ != Stage::Form) return;
    const auto from = context_->address();
    if (!from) return;
    const auto amount = TokenAmount::parse(amountInput_.toStdString(), asset_.decimals());
    if (!amount) return;
    const auto verdict = AddressValidator::validate(recipientInput_.toStdString());
    if (!verdict.isValid()) return;

    errorMessage_.clear();
    stage_ = Stage::Preparing;
    emit changed();

    const Network net = context_->network();
    preparingNetwork_ = net;
    const unsigned mine = ++preparation_;
    auto rpc = context_->makeRPC(net);
    // The transfer is built from the values read now; later edits do not reach it.
    QFuture<Outcome<PreparedTransfer>> work =
        offThread([asset = asset_, net, from = *from, recipient = verdict.checksummed, amount = *amount, rpc,
                   balances = context_->balances()] {
            return TransactionService::prepare(asset, net, from, recipient, amount, *rpc, balances);
        });
    whenDone(std::move(work), this, [this, mine](Outcome<PreparedTransfer> outcome) {
        if (stage_ != Stage::Preparing || mine != preparation_) return;
        if (outcome.value) {
            prepared_ = std::move(outcome.value);
            stage_ = Stage::Confirm;
        } else {
            errorMessage_ = q(outcome.error);
            stage_ = Stage::Form;
        }
        emit changed();
    });
}

void SendController::back()
{
    if (stage_ != Stage::Confirm) return;
    errorMessage_.clear();
    prepared_.reset();
    stage_ = Stage::Form;
    resetAssetIfUnavailable(false);
    emit changed();
}

void SendController::send(QObject* passwordField) { sendWith(securePassword(passwordField)); }

void SendController::send(const QString& password) { sendWith(secureText(password)); }

void SendController::sendWith(SecureString password)
{
    if (!context_ || stage_ != Stage::Confirm || !prepared_ || password.empty()) return;
    errorMessage_.clear();
    stage_ = Stage::Sending;
    emit changed();

    const PreparedTransfer transfer = *prepared_;
    // The one client of this transfer: it broadcasts and then follows the receipt.
    auto rpc = context_->makeRPC(transfer.network);
    QFuture<Outcome<Broadcast>> work =
        offThread([keys = context_->keyManager(), secret = std::move(password), transfer, rpc]() -> Broadcast {
            const KeyManager::UnlockedWallet wallet = keys.unlock(secret.view());
            try {
                return {TransactionService::send(transfer, wallet.privateKey, *rpc), {}};
            } catch (const TransactionService::OutcomeUnknown& unknown) {
                return {unknown.hash(), unknown.what()};
            }
        });
    // Continued on the central state, not on this sheet: a broadcast that went out (or may
    // have) is recorded and tracked even when the sheet has closed meanwhile.
    whenDone(std::move(work), context_.get(),
             [self = QPointer<SendController>(this), context = context_, transfer, rpc](Outcome<Broadcast> outcome) {
                 if (!outcome.value) {
                     if (self) {
                         self->errorMessage_ = q(outcome.error);
                         self->stage_ = Stage::Confirm;
                         emit self->changed();
                     }
                     return;
                 }
                 const Broadcast broadcast = *outcome.value;
                 if (self) emit self->passwordAccepted();
                 // Pending under its own hash either way: the tracking and Activity follow it.
                 context->recordSend(TransactionRecord::make(
                     broadcast.hash, transfer.asset, transfer.amountUnits, transfer.recipient, transfer.network,
                     TransactionRecord::Status::pending, context->clock()->wallNow()));
                 if (self) {
                     if (broadcast.unknown.empty())
                         self->showSent(broadcast.hash, transfer.network);
                     else
                         self->showUnknown(broadcast.hash, transfer.network, broadcast.unknown);
                 }
                 ReceiptTracker::track(broadcast.hash, rpc, context);
             });
}

void SendController::showSent(const std::string& hash, Network network)
{
    sentHash_ = q(hash);
    sentNetwork_ = network;
    stage_ = Stage::Sent;
    emit changed();
}

void SendController::showUnknown(const std::string& hash, Network network, const std::string& message)
{
    sentHash_ = q(hash);
    sentNetwork_ = network;
    unknownMessage_ = q(message);
    // The prepared transfer goes: nothing on this sheet can sign it, or another nonce, again.
    prepared_.reset();
    stage_ = Stage::Unknown;
    emit changed();
}

} // namespace tarnwell
