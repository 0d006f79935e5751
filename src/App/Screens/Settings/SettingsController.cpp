/*
 * Connects the settings sheet's QML to a shared wallet context. setAppState or setContext attaches
 * the context, rewires three signal connections and reloads the endpoint text. Every getter then
 * reads context_ live and falls back to a default when it is null. The context's network, prices
 * and currency signals are all forwarded as the single changed signal. Endpoint text stays as
 * typed until save stores its trimmed form under the active network's key. A revealed phrase lives
 * in mnemonic_ and is pushed into phraseView_; hide, a view change or destruction empties that
 * view.
 */
#include "App/Screens/Settings/SettingsController.h"

#include "App/Format.h"
#include "App/OffThread.h"
#include "App/SecretText.h"
#include "App/State/AppState.h"
#include "Services/PriceService.h"

#include <QFuture>
#include <QUrl>

namespace tarnwell {

SettingsController::SettingsController(QObject* parent) : QObject(parent) { }

// Empties whatever phrase the view still shows, since mnemonic_ goes away with the controller.
SettingsController::~SettingsController() { emptyText(phraseView_); }

void SettingsController::setAppState(AppState* appState)
{
    // Assigning the same state again does not reload, so typed but unsaved endpoint text is kept.
    if (appState_ == appState) return;
    appState_ = appState;
    // A null state also detaches the context, so every getter falls back to its default.
    setContext(appState ? appState->asContext() : nullptr);
    emit appStateChanged();
}

void SettingsController::setContext(std::shared_ptr<WalletContext> context)
{
    // The previous context's connections are dropped first; otherwise a replaced context's signals
    // would keep reaching this controller.
    disconnect(networkConnection_);
    disconnect(pricesConnection_);
    disconnect(currencyConnection_);
    context_ = std::move(context);
    if (context_) {
        // Another network's endpoint text replaces whatever was typed and not saved.
        networkConnection_ = connect(context_.get(), &WalletContext::networkChanged, this, [this] {
            loadOverride();
            emit changed();
        });
        // Price and currency changes need no reload, because the getters read the context on each
        // call.
        pricesConnection_ =
            connect(context_.get(), &WalletContext::pricesEnabledChanged, this, &SettingsController::changed);
        currencyConnection_ =
            connect(context_.get(), &WalletContext::fiatCurrencyChanged, this, &SettingsController::changed);
    }
    // Also runs without a context, which leaves the field empty.
    loadOverride();
    emit changed();
}

void SettingsController::loadOverride()
{
    // Cleared first, so a network with no stored override shows an empty field instead of the
    // previous network's text.
    rpcOverride_.clear();
    if (!context_) return;
    // The key is derived from the network, so each network keeps its own endpoint text.
    if (auto stored = context_->preferences()->text(rpcOverrideKey(context_->network()))) rpcOverride_ = q(*stored);
}

QStringList SettingsController::networkLabels() const
{
    QStringList labels;
    // Labels follow allNetworks() order, which networkIndex and setNetworkIndex also use, so a
    // list index maps straight to a network.
    for (EvmNetwork network : allNetworks()) {
        const ChainConfig& config = networkConfig(network);
        labels << q(config.displayName) + (config.isTestnet ? QStringLiteral(" (testnet)") : QString());
    }
    return labels;
}

int SettingsController::networkIndex() const
{
    if (!context_) return 0;
    const auto& networks = allNetworks();
    // If the active network is not in the list, find returns end and the result equals the list's
    // size.
    return static_cast<int>(std::find(networks.begin(), networks.end(), context_->network()) - networks.begin());
}

void SettingsController::setNetworkIndex(int index)
{
    const auto& networks = allNetworks();
    // Out-of-range indices, such as -1, are ignored.
    if (!context_ || index < 0 || index >= static_cast<int>(networks.size())) return;
    // Re-selecting the active network does nothing, so no networkChanged fires and unsaved
    // endpoint text survives.
    if (networks[index] == context_->network()) return;
    context_->setNetwork(networks[index]);
}

bool SettingsController::mainnetWarningVisible() const
{
    return context_ && !networkConfig(context_->network()).isTestnet;
}

bool SettingsController::pricesEnabled() const { return context_ && context_->pricesEnabled(); }

void SettingsController::setPricesEnabled(bool enabled)
{
    if (!context_ || enabled == context_->pricesEnabled()) return;
    context_->setPricesEnabled(enabled);
}

QString SettingsController::fiatCurrency() const
{
    // Until a context is attached, the currency reads USD.
    return context_ ? q(context_->fiatCurrency()) : QStringLiteral("USD");
}

void SettingsController::setFiatCurrency(const QString& code)
{
    // Only codes listed in PriceService::fiatOptions reach the context, and unchanged codes are
    // skipped.
    if (!context_ || !fiatOptions().contains(code) || code.toStdString() == context_->fiatCurrency()) return;
    context_->setFiatCurrency(code.toStdString());
}

QStringList SettingsController::fiatOptions() const
{
    QStringList codes;
    for (const char* code : PriceService::fiatOptions) codes << QString::fromLatin1(code);
    return codes;
}

QString SettingsController::rpcHeading() const
{
    // Without a context, the heading and caption describe baseSepolia.
    const EvmNetwork network = context_ ? context_->network() : EvmNetwork::baseSepolia;
    return QStringLiteral("Custom RPC for ") + q(networkConfig(network).displayName);
}

QString SettingsController::rpcCaption() const
{
    const EvmNetwork network = context_ ? context_->network() : EvmNetwork::baseSepolia;
    QStringList hosts;
    // Only each built-in endpoint's host is listed, not its full URL.
    for (const std::string& url : networkConfig(network).rpcs) hosts << QUrl(q(url)).host();
    return QStringLiteral("Leave empty to use the built-in keyless endpoints (") + hosts.join(QStringLiteral(", "))
         + QStringLiteral(") with automatic failover. A dedicated Alchemy/QuickNode URL is more reliable; no key is "
                          "ever required to run Tarnwell.");
}

void SettingsController::setRpcOverride(const QString& text)
{
    if (text == rpcOverride_) return;
    rpcOverride_ = text;
    emit changed();
}

void SettingsController::save()
{
    if (!context_) return;
    const std::string key = rpcOverrideKey(context_->network());
    const QString trimmed = rpcOverride_.trimmed(); // the field keeps the text as typed
    // Blank or whitespace-only text removes the key, so loadOverride later finds nothing for this
    // network.
    if (trimmed.isEmpty())
        context_->preferences()->remove(key);
    else
        context_->preferences()->set(key, trimmed.toStdString());
    context_->refreshBalances();
}

void SettingsController::setPhraseView(QObject* view)
{
    if (phraseView_ == view) return;
    // The old view is emptied before the switch, so the phrase never stays in an item this
    // controller no longer tracks.
    emptyText(phraseView_);
    phraseView_ = view;
    // A phrase that is already revealed fills the new view at once.
    if (mnemonic_) showText(phraseView_, *mnemonic_);
    emit phraseViewChanged();
}

// The returned task is not kept; the coroutine carries on and updates the controller when the
// vault answers.
void SettingsController::reveal(QObject* passwordField) { revealWith(securePassword(passwordField)); }

QCoro::Task<> SettingsController::revealWith(KeyManager::Password password)
{
    // With no context or an empty password, nothing starts and any earlier error stays.
    if (!context_ || password.empty()) co_return;
    exportError_.clear();
    emit changed();
    // Every click opens the vault on its own; results apply in the order they finish.
    // Plain copies: g++ 12 mishandles init-captures inside coroutines.
    const KeyManager keys = context_->keyManager();
    // The password moves into a shared immutable holder, so the lambda copies a pointer rather
    // than the secret.
    const auto secret = std::make_shared<const KeyManager::Password>(std::move(password));
    QFuture<Outcome<SecureString>> work = offThread([keys, secret] {
        return SecureString(keys.unlock(*secret).mnemonic); // the key goes with the wallet, here
    });
    auto landing = whenDone(std::move(work), this);
    std::optional<Outcome<SecureString>> outcome = co_await std::move(landing);
    // An empty outcome ends the coroutine without touching any state.
    if (!outcome) co_return;
    // Success replaces any earlier phrase and fills the view. Failure sets the error text and
    // leaves a phrase that is already shown in place.
    if (outcome->value) {
        mnemonic_ = std::move(outcome->value);
        showText(phraseView_, *mnemonic_);
    } else
        exportError_ = q(outcome->error);
    emit changed();
    if (mnemonic_) emit passwordUsed();
}

void SettingsController::hide()
{
    // The phrase is dropped before the view is emptied, and phraseShown turns false with changed.
    mnemonic_.reset();
    emptyText(phraseView_);
    emit changed();
}

void SettingsController::deleteWallet(const QString& confirmation)
{
    if (!context_) return;
    // The match is exact and case-sensitive, so "delete" or " DELETE" is refused and the vault is
    // left untouched.
    if (confirmation != QLatin1String("DELETE")) {
        deleteError_ = QStringLiteral("Type DELETE (all caps) to confirm.");
        emit changed();
        return;
    }
    try {
        // A failed deletion keeps the sheet open and shows the exception's text as deleteError.
        context_->keyManager().deleteVault();
    } catch (const std::exception& error) {
        deleteError_ = q(error.what());
        emit changed();
        return;
    }
    // Closing may take this sheet with it: hold the state, not the sheet, from here on.
    const std::shared_ptr<WalletContext> context = context_;
    emit dismissRequested();
    // Uses the local copy, because after the dismissal context_ may already be gone with this
    // controller.
    context->walletDeleted();
}

} // namespace tarnwell
