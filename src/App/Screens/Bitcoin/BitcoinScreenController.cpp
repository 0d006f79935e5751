/*
 * Drives the Bitcoin chain screen on top of ChainScreenController. It formats balances in BTC,
 * keeps the fee picker's rates and the chosen rate, builds the estimate and signing work that the
 * send flow runs, and switches between mainnet and signet. Service calls run through offThread.
 * The coroutines check that the controller still exists before they touch it again, because the
 * screen may be gone by the time the work ends. Every visible change is announced through the
 * single changed signal.
 */
#include "App/Screens/Bitcoin/BitcoinScreenController.h"

#include "App/OffThread.h"
#include "App/SecretText.h"
#include "App/State/WalletContext.h"
#include "Models/WalletError.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <climits>

// Work is started into a local future and awaited in a statement of its own: GCC 12 destroys
// the captures of a lambda temporary inside a co_await expression twice.

namespace tarnwell {

namespace {
// Used both when an estimate fails and for the error line of an address reveal.
const char* const notConfigured = "Bitcoin wallet not configured.";

// "BTC" serves as the asset row's label, the unit after each amount and the symbol looked up in
// the fiat prices.
constexpr ChainScreenController::Shape shape{.coin = "BTC", .testBadge = "SIGNET \u00B7 test"};

// The amount from satoshis, with the coin's unit added to formatBTC's text.
QString btcText(std::uint64_t sats) { return AssetRow::withUnit(BitcoinService::formatBTC(sats), shape.coin); }

// The picker's rates, in the order of its rows.
std::array<std::uint64_t, 4> pickerRates(const BitcoinService::FeeRates& fees)
{
    // The row index in the picker is an index into this array. selectedFeeIndex maps a rate back
    // to the first equal entry, so when two tiers share a rate, the earlier row is the one shown
    // as selected.
    return {fees.fastest, fees.halfHour, fees.hour, fees.economy};
}
} // namespace

BitcoinScreenController::BitcoinScreenController(QObject* parent)
    : ChainScreenController(&WalletContext::chain<btc::Network>, shape, parent)
{
}

// The sync and the switch, besides what every chain's state says. The switch is over once its
// network is published; the first sync that follows may take long.
void BitcoinScreenController::connectState(WalletContext& app)
{
    // Both signals only redraw the screen: a change to syncing or to switching emits this screen's
    // changed.
    for (auto shown : {&BitcoinChainState::syncingChanged, &BitcoinChainState::switchingChanged})
        connect(&app.chain<btc::Network>(), shown, this, &ChainScreenController::changed);
}

// Scanned means the chain has published balances at all, zero included. Until then the rows and
// the balance line say "not scanned yet".
bool BitcoinScreenController::scanned() const { return chain() && chain()->balances().has_value(); }

QList<AssetRow> BitcoinScreenController::assetRows() const
{
    const Balances balance = shownBalances();
    // The amount text is a placeholder until a scan. The fiat line is filled only once balances
    // exist.
    AssetRow btc{.label = QString::fromUtf8(shape.coin), .amount = QStringLiteral("Not scanned yet")};
    if (scanned()) {
        btc.amount = btcText(balance.totalSats());
        btc.fiat = fiatLine(balance.totalSats(), 8, shape.coin);
    }
    // The split note appears only while a pending amount is nonzero; it spells out the confirmed
    // and pending parts each in BTC.
    if (balance.pendingSats != 0)
        btc.note = QString::fromStdString(BitcoinService::formatBTC(balance.confirmedSats) + " confirmed + "
                                          + BitcoinService::formatBTC(balance.pendingSats) + " pending");
    return {btc};
}

QString BitcoinScreenController::balanceLine() const
{
    if (!scanned()) return QStringLiteral("Balance: not scanned yet");
    return QStringLiteral("Balance: ") + btcText(shownBalances().totalSats());
}

bool BitcoinScreenController::syncEnabled() const { return chain() && !chain()->syncing(); }

bool BitcoinScreenController::syncing() const { return chain() && chain()->syncing(); }

QVariantList BitcoinScreenController::feeOptions() const
{
    if (!fees_) return {};
    const auto row = [](const char* name, std::uint64_t rate) {
        // The row's value is the rate clamped to INT_MAX because the picker reads it as an int,
        // while the text shows the full rate.
        return QVariantMap{{QStringLiteral("text"), QString::fromUtf8(name) + QStringLiteral(" \u00B7 ")
                                                        + QString::number(rate) + QStringLiteral(" sat/vB")},
                           {QStringLiteral("value"), static_cast<int>(std::min<std::uint64_t>(rate, INT_MAX))}};
    };
    return {row("Fast (~10 min)", fees_->fastest), row("Normal (~30 min)", fees_->halfHour),
            row("Slow (~1 h)", fees_->hour), row("Economy", fees_->economy)};
}

int BitcoinScreenController::selectedFeeIndex() const
{
    if (!fees_) return -1;
    const auto rates = pickerRates(*fees_);
    // Matched by rate, not by a stored row: after the fees are reloaded, a rate that is no longer
    // offered gives -1 and no row is selected.
    const auto found = std::find(rates.begin(), rates.end(), selectedRate_);
    return found == rates.end() ? -1 : static_cast<int>(found - rates.begin());
}

QString BitcoinScreenController::selectedFeeText() const
{
    const int row = selectedFeeIndex();
    if (row < 0) return {};
    // selectedFeeIndex is nonnegative only while fees_ is set, and feeOptions then holds four
    // rows, so the index falls within them.
    return feeOptions().at(row).toMap().value(QStringLiteral("text")).toString();
}

void BitcoinScreenController::chooseFee(int row)
{
    // There are four rows, as in pickerRates. A row out of range, or a call before any fees are
    // loaded, is ignored. A row whose rate equals the current one emits nothing.
    if (!fees_ || row < 0 || row >= 4) return;
    const std::uint64_t rate = pickerRates(*fees_)[static_cast<std::size_t>(row)];
    if (rate == selectedRate_) return;
    selectedRate_ = rate;
    emit changed();
}

btc::Network BitcoinScreenController::switchTarget() const
{
    // A two-way toggle: from mainnet the switch goes to signet, and from any other network it goes
    // to mainnet.
    return network() == btc::Network::mainnet ? btc::Network::signet : btc::Network::mainnet;
}

QString BitcoinScreenController::switchLabel() const
{
    return switchTarget() == btc::Network::signet ? QStringLiteral("Switch to signet")
                                                  : QStringLiteral("Switch to mainnet");
}

void BitcoinScreenController::setSwitchPasswordTyped(bool typed)
{
    if (switchPasswordTyped_ == typed) return;
    switchPasswordTyped_ = typed;
    emit changed();
}

// Needs a typed password and an app state, with no switch already running.
bool BitcoinScreenController::switchAllowed() const { return switchPasswordTyped_ && appState() && !switching(); }

bool BitcoinScreenController::switching() const { return chain() && chain()->switching(); }

void BitcoinScreenController::setNetworkPanelOpen(bool open)
{
    if (networkPanelOpen_ == open) return;
    networkPanelOpen_ = open;
    emit changed();
}

// True while the chain still reports the network the switch started from. Once the new network is
// published, the two differ and this turns false before the await ends.
bool BitcoinScreenController::switchPending() const { return switchFrom_ && *switchFrom_ == network(); }

void BitcoinScreenController::setSwitchFrom(std::optional<btc::Network> from)
{
    switchFrom_ = from;
    emit changed();
}

btc::Network BitcoinScreenController::network() const
{
    // Signet while there is no chain state, so that labels and address checks still have a network
    // to use.
    return chain() ? chain()->network() : btc::Network(btc::Network::signet);
}

bool BitcoinScreenController::validRecipient(const std::string& recipient) const
{
    return BitcoinService::validate(recipient, network());
}

bool BitcoinScreenController::validAmount() const
{
    // An amount that does not parse counts as zero, so it is invalid.
    return BitcoinService::parseBTC(flow()->amountInput().toStdString()).value_or(0) > 0;
}

SendTarget BitcoinScreenController::target(const WalletContext&, const BitcoinService::PreparedBTCSend& send)
{
    const btc::Network network = send.network;
    // The explorer link is built from the network captured when the send was prepared, not from
    // the network the screen shows later.
    return {network.isTestnet(),
            [network](const std::string& txid) { return std::optional<std::string>(network.explorerTxURL(txid)); }};
}

std::function<PreparedSend()> BitcoinScreenController::estimateSend(WalletContext& app) const
{
    const auto amount = BitcoinService::parseBTC(flow()->amountInput().toStdString());
    if (!amount) return {};
    // The recipient, the satoshis and the chosen rate are captured when the estimate is made, so a
    // later change in the picker does not alter it. A missing service is found only inside the
    // work, where it throws.
    return [service = app.service<btc::Network>()->service(), to = trimmedRecipient(), sats = *amount,
            rate = selectedRate_] {
        if (!service) throw WalletError::internalError(notConfigured);
        return PreparedSend::of<BitcoinScreenController>(service->prepareSend(to, sats, rate, false));
    };
}

PreparedSend::SignedWork BitcoinScreenController::send(WalletContext& app, const BitcoinService::PreparedBTCSend&)
{
    // The service signs the transaction it kept when the send was prepared.
    return [service = app.service<btc::Network>()->service()](std::string_view phrase) {
        if (!service) throw WalletError::internalError("Nothing to send.");
        return service->signAndBroadcast(phrase);
    };
}

Confirmation BitcoinScreenController::confirmationRows(const BitcoinService::PreparedBTCSend& send)
{
    // A sum past 64 bits cannot come from a real wallet; show the largest count then.
    const std::uint64_t total =
        send.amountSats + send.feeSats < send.amountSats ? UINT64_MAX : send.amountSats + send.feeSats;
    return {.recipient = QString::fromStdString(send.recipient),
            .amount = btcText(send.amountSats),
            .network = QString::fromUtf8(send.network.displayName()),
            .fee = btcText(send.feeSats) + QStringLiteral(" (") + QString::number(send.feeRateSatVb)
                 + QStringLiteral(" sat/vB)"),
            .total = btcText(total)};
}

QString BitcoinScreenController::receiveAddressQml() const
{
    return receiveAddress_ ? QString::fromStdString(*receiveAddress_) : QString();
}

QString BitcoinScreenController::explorerHost()
{
    // Only the host part of the default primary base URL.
    return QUrl(QString::fromUtf8(btc::Network::defaultPrimaryBase)).host();
}

void BitcoinScreenController::loadFees() { loadFeesAsync(); }

QCoro::Task<> BitcoinScreenController::loadFeesAsync()
{
    const WalletContext* app = appState();
    auto service = app ? app->service<btc::Network>()->service() : nullptr;
    if (!service) co_return;
    QPointer self(this);
    auto work = offThread([service] { return service->recommendedFees(); });
    // If loading fails, no error is shown and any earlier fees and choice stay as they were.
    auto outcome = co_await std::move(work);
    if (!self || !outcome.value) co_return;
    fees_ = *outcome.value;
    // Every successful load resets the choice to the half-hour rate, so the picker shows the
    // Normal row.
    selectedRate_ = outcome.value->halfHour;
    emit changed();
}

QCoro::Task<> BitcoinScreenController::backFromConfirmAsync()
{
    // Read before awaiting: the screen may be gone once the await resumes.
    const WalletContext* app = appState();
    auto service = app ? app->service<btc::Network>()->service() : nullptr;
    // The shared back-out runs first. The pending send is cancelled afterwards through the service
    // read above, so it is cancelled even if the screen is gone by then.
    auto leaving = ChainScreenController::backFromConfirmAsync();
    co_await std::move(leaving);
    if (!service) co_return;
    auto work = offThread([service] { service->cancelPending(); });
    // The outcome is not read: a failure to cancel becomes a message that nobody shows.
    co_await std::move(work);
}

void BitcoinScreenController::switchNetwork(QObject* passwordField)
{
    switchNetworkAsync(securePassword(passwordField));
}

QCoro::Task<> BitcoinScreenController::switchNetworkAsync(KeyManager::Password password)
{
    WalletContext* app = appState();
    if (!app) co_return;
    const btc::Network target = switchTarget();
    flow()->setErrorMessage(std::nullopt);
    // Recorded before the await so that switchPending holds while the app switches. It is cleared
    // afterwards whatever the outcome.
    setSwitchFrom(network());
    QPointer self(this);
    auto switching = app->switchBitcoinNetworkAsync(target, std::move(password));
    auto failure = co_await std::move(switching);
    // Nothing is touched once the controller is gone, not even the recorded start of the switch.
    if (!self) co_return;
    setSwitchFrom(std::nullopt);
    if (failure) {
        // Shown in the overview's network panel, where the switch was made, also where it was folded.
        showActionFailure(QString::fromStdString(*failure), [this] {
            setMode(Overview);
            setNetworkPanelOpen(true);
        });
    } else {
        setNetworkPanelOpen(false);
        // Emitted only on success, after the network panel has been folded.
        emit switched();
    }
}

void BitcoinScreenController::clearReceiveAddress()
{
    receiveAddress_.reset();
    emit changed();
}

void BitcoinScreenController::revealAddress() { revealAddressAsync(); }

QCoro::Task<> BitcoinScreenController::revealAddressAsync()
{
    const WalletContext* app = appState();
    auto service = app ? app->service<btc::Network>()->service() : nullptr;
    if (!service) {
        flow()->setErrorMessage(QString::fromLatin1(notConfigured));
        co_return;
    }
    // A snapshot of the change counter. An error is shown only if neither the mode nor the asset
    // changed while the address was fetched; an address that arrives late is still kept.
    const int context = modeOrAssetChanges();
    auto work = offThread([service] { return service->receiveAddress(); });
    // Through the event loop: the reveal starts from the view's reaction to the mode, whose
    // binding must not hear from the screen inside that reaction.
    auto landing = whenDone(std::move(work), this);
    auto outcome = co_await std::move(landing);
    // Empty when the controller is gone or the work was cancelled; nothing of this controller is
    // touched then.
    if (!outcome) co_return;
    if (outcome->value) {
        receiveAddress_ = *outcome->value;
        emit changed();
    } else if (context == modeOrAssetChanges()) {
        flow()->setErrorMessage(QString::fromStdString(outcome->error));
    }
}

} // namespace tarnwell
