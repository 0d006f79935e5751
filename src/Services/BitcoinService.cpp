#include "Services/BitcoinService.h"

#include "Chains/Bitcoin/Address.h"
#include "Chains/Bitcoin/BitcoinError.h"
#include "Chains/Bitcoin/BroadcastError.h"
#include "Chains/Bitcoin/Descriptor.h"
#include "Chains/Bitcoin/EsploraClient.h"
#include "Chains/Bitcoin/Signer.h"
#include "Chains/Bitcoin/TxBuilder.h"
#include "Chains/Hd/Bip39.h"
#include "Models/SendOutcomeUnknown.h"
#include "Models/Submission.h"
#include "Models/TokenAmount.h"
#include "Models/WalletError.h"
#include "Platform/Paths.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace tarnwell {

using btc::Keychain;

namespace {

constexpr const char* notConfigured = "Bitcoin wallet not configured.";
// Far above any real fee market; keeps fee arithmetic inside 64 bits.
constexpr std::uint64_t maxFeeRate = 100'000'000;

// Secret descriptors of both keychains, built from the phrase and wiped when dropped.
struct SecretPair {
    btc::SecretDescriptor external;
    btc::SecretDescriptor internal;
};

SecretPair secretDescriptors(std::string_view mnemonic, btc::Network network)
{
    if (!hd::bip39::isValid(mnemonic)) throw btc::BitcoinError("The recovery phrase is not a valid BIP-39 mnemonic.");
    SecureBytes seed = hd::bip39::seed(mnemonic);
    return {btc::SecretDescriptor::bip84(seed, Keychain::external, network),
            btc::SecretDescriptor::bip84(seed, Keychain::internal, network)};
}

} // namespace

struct BitcoinService::DescriptorPair {
    btc::Descriptor external;
    btc::Descriptor internal;
};

// MARK: Service

BitcoinService::BitcoinService(std::optional<std::filesystem::path> dataDir, std::shared_ptr<HttpClient> http,
                               std::shared_ptr<Preferences> preferences, std::shared_ptr<Clock> clock,
                               std::string primaryBase, std::string fallbackBase)
    : dataDir_(dataDir ? *dataDir : paths::dataFolder()),
      http_(std::move(http)),
      preferences_(preferences ? std::move(preferences)
                               : std::make_shared<JsonFilePreferences>(paths::configFolder() / "preferences.json")),
      clock_(clock ? std::move(clock) : systemClock()),
      primaryBase_(std::move(primaryBase)),
      fallbackBase_(std::move(fallbackBase))
{
    if (!http_) http_ = defaultHttpClient();
}

BitcoinService::~BitcoinService() = default;

std::string BitcoinService::scanFlagKey(btc::Network network)
{
    return "tarnwell.bitcoin.scanned." + std::string(network.rawValue());
}

std::filesystem::path BitcoinService::databasePath(const std::filesystem::path& dataDir, btc::Network network)
{
    return dataDir / ("btcwallet-" + std::string(network.rawValue()) + ".sqlite");
}

std::uint64_t BitcoinService::unixNow() const
{
    auto since = clock_->wallNow().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

BitcoinService::DescriptorPair BitcoinService::publicDescriptors(std::string_view mnemonic, btc::Network network)
{
    SecretPair secret = secretDescriptors(mnemonic, network);
    // The long-lived wallet is built only from the public text, read back.
    return {btc::Descriptor::parse(secret.external.publicText(), network),
            btc::Descriptor::parse(secret.internal.publicText(), network)};
}

struct BitcoinService::Loaded {
    btc::Wallet wallet;
    btc::WalletStore store;
    bool scanned;
};

BitcoinService::Loaded BitcoinService::openWallet(std::string_view mnemonic, btc::Network network) const
{
    DescriptorPair descriptors = publicDescriptors(mnemonic, network);
    paths::createPrivateFolders(dataDir_);
    btc::WalletStore store = btc::WalletStore::open(databasePath(dataDir_, network));
    std::optional<btc::Wallet> wallet;
    bool created = false;
    try {
        wallet.emplace(btc::Wallet::load(descriptors.external, descriptors.internal, store, lookahead));
    } catch (const std::exception&) {
        // Nothing loadable: start a new wallet in the same file. Its own failure is the one reported.
        wallet.emplace(btc::Wallet::create(descriptors.external, descriptors.internal, network, store, lookahead));
        created = true;
    }
    // A new wallet knows nothing yet, whatever the flag says of an earlier database (one that
    // was lost or removed): only a full scan finds its coins and its used addresses.
    const bool scanned = !created && preferences_->boolean(scanFlagKey(network)).value_or(false);
    return {std::move(*wallet), std::move(store), scanned};
}

void BitcoinService::install(Loaded loaded, btc::Network network)
{
    ++generation_;
    if (persister_) persister_->close();
    wallet_ = std::move(loaded.wallet);
    persister_ = std::move(loaded.store);
    network_ = network;
    hasFullScanned_ = loaded.scanned;
    publish();
}

void BitcoinService::configure(std::string_view mnemonic, std::stop_token stop)
{
    std::lock_guard lock(mutex_);
    if (stop.stop_requested()) throw HttpCancelled();
    auto stored = preferences_->text(std::string(networkKey));
    network_ = (stored ? btc::Network::fromRawValue(*stored) : std::nullopt).value_or(btc::Network::signet);
    publish();
    install(openWallet(mnemonic, network_), network_);
}

void BitcoinService::publish()
{
    publishedNetwork_ = network_;
    publishedConfigured_ = wallet_.has_value();
}

bool BitcoinService::isConfigured() const { return publishedConfigured_; }

btc::Network BitcoinService::currentNetwork() const { return publishedNetwork_.load(); }

bool BitcoinService::hasScanned() const
{
    std::lock_guard lock(mutex_);
    return wallet_ && hasFullScanned_;
}

void BitcoinService::switchNetwork(btc::Network to, std::string_view mnemonic, std::stop_token stop)
{
    std::lock_guard lock(mutex_);
    if (stop.stop_requested()) throw HttpCancelled();
    Loaded loaded = openWallet(mnemonic, to); // a failure here changes nothing
    preferences_->set(std::string(networkKey), std::string(to.rawValue()));
    install(std::move(loaded), to);
}

void BitcoinService::close()
{
    std::lock_guard lock(mutex_);
    ++generation_;
    wallet_.reset();
    if (persister_) persister_->close();
    persister_.reset();
    publish();
}

void BitcoinService::sync(std::stop_token stop)
{
    std::lock_guard scanning(scanMutex_);
    std::optional<btc::FullScanRequest> fullRequest;
    std::optional<btc::SyncRequest> syncRequest;
    std::uint64_t generation;
    btc::Network network;
    {
        std::lock_guard lock(mutex_);
        if (!wallet_ || !persister_) throw WalletError::internalError(notConfigured);
        if (stop.stop_requested()) return;
        generation = generation_;
        network = network_;
        if (!hasFullScanned_)
            fullRequest = wallet_->startFullScan();
        else
            syncRequest = wallet_->startSyncWithRevealed();
    }
    btc::EsploraClient client(network.esploraURL(primaryBase_), http_);
    btc::ScanUpdate update;
    try {
        update = fullRequest ? client.fullScan(*fullRequest, stopGap, parallelRequests, stop)
                             : client.sync(*syncRequest, parallelRequests, stop);
    } catch (const HttpCancelled&) {
        return;
    } catch (...) {
        if (stop.stop_requested()) return;
        throw;
    }
    update.scannedAt = unixNow();
    std::lock_guard lock(mutex_);
    // Abandoned, or its wallet was replaced or closed while the scan ran: nothing of it is kept.
    if (stop.stop_requested() || generation != generation_ || !wallet_ || !persister_) return;
    // Applied to a copy first: a failed write leaves the wallet as it was, in memory and on disk.
    btc::Wallet next = *wallet_;
    next.applyUpdate(update);
    next.persist(*persister_);
    *wallet_ = std::move(next);
    if (fullRequest) {
        // Only now: a scan whose result was not kept must run again.
        hasFullScanned_ = true;
        preferences_->set(scanFlagKey(network_), true);
    }
}

BitcoinService::BTCBalance BitcoinService::balance() const
{
    std::lock_guard lock(mutex_);
    if (!wallet_) return {};
    btc::Balance b = wallet_->balance();
    return {b.confirmed, b.trustedPending + b.untrustedPending};
}

std::string BitcoinService::receiveAddress()
{
    std::lock_guard lock(mutex_);
    if (!wallet_ || !persister_) throw WalletError::internalError(notConfigured);
    btc::Wallet next = *wallet_;
    btc::AddressInfo info = next.revealNextAddress(Keychain::external);
    next.persist(*persister_);
    *wallet_ = std::move(next);
    return info.address;
}

BitcoinService::FeeRates BitcoinService::recommendedFees()
{
    const FeeRates failure{3, 2, 2, 1};
    // Not under the mutex: fees are fetched while a scan may be running.
    std::string url = btc::Network(publishedNetwork_.load()).feeAPI(primaryBase_);
    HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(10);
    HttpResponse response;
    try {
        response = http_->send(request);
    } catch (const std::exception&) {
        return failure;
    }
    nlohmann::json body = nlohmann::json::parse(response.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return failure;
    for (const auto& item : body.items())
        if (!item.value().is_number()) return failure;
    // Out-of-range values (negative, not finite, past 64 bits) count as missing. A rate
    // under 1 sat/vB would build a zero-fee transaction: it is offered as 1.
    auto rate = [&](const char* key, std::uint64_t fallback) -> std::uint64_t {
        if (!body.contains(key)) return fallback;
        const auto& v = body.at(key);
        std::uint64_t value;
        if (v.is_number_unsigned()) {
            value = v.get<std::uint64_t>();
        } else if (v.is_number_integer()) {
            return fallback;
        } else {
            double d = std::trunc(v.get<double>());
            if (!std::isfinite(d) || d < 0 || d >= 18446744073709551616.0) return fallback;
            value = static_cast<std::uint64_t>(d);
        }
        return std::max<std::uint64_t>(1, value);
    };
    return {rate("fastestFee", 2), rate("halfHourFee", 2), rate("hourFee", 1), rate("economyFee", 1)};
}

BitcoinService::PreparedBTCSend BitcoinService::prepareSend(const std::string& to, std::uint64_t amountSats,
                                                            std::uint64_t feeRateSatVb, bool drainAll)
{
    std::lock_guard lock(mutex_);
    if (!wallet_) throw WalletError::internalError(notConfigured);
    auto recipient = btc::Address::parse(to, network_);
    // The screen checked it against the network it showed; a switch may have come between.
    if (!recipient)
        throw WalletError::invalidAddress("This is not a valid " + std::string(network_.displayName()) + " address.");
    if (feeRateSatVb > maxFeeRate) throw btc::BitcoinError("The fee rate is too high.");
    // A rate of 0 (a recommendation of 0.5 cut down) is sent at 1 sat/vB.
    std::uint64_t rate = std::max<std::uint64_t>(1, feeRateSatVb);
    btc::TxBuilder builder;
    builder.feeRate(rate);
    if (drainAll)
        builder.drainTo(recipient->scriptPubKey);
    else
        builder.addRecipient(recipient->scriptPubKey, amountSats);
    btc::Wallet next = *wallet_;
    btc::Psbt psbt;
    try {
        psbt = builder.finish(next);
    } catch (const btc::InsufficientFunds& e) {
        // The screen speaks BTC: so does its message.
        const auto inBtc = [](unsigned __int128 sats) {
            const BigUInt value =
                (BigUInt(static_cast<std::uint64_t>(sats >> 64)) << 64) | BigUInt(static_cast<std::uint64_t>(sats));
            return TokenAmount::format(value, 8) + " BTC";
        };
        const std::string shortfall = e.shortOf() == btc::InsufficientFunds::Short::fee
                                        ? inBtc(e.available) + " available, " + inBtc(e.needed) + " needed for the fee."
                                        : inBtc(e.available) + " available of " + inBtc(e.needed) + " needed.";
        throw WalletError::internalError("Could not build the transaction: Insufficient funds: " + shortfall);
    } catch (const std::exception& e) {
        throw WalletError::internalError(std::string("Could not build the transaction: ") + e.what());
    }
    *wallet_ = std::move(next);
    pendingPsbt_ = psbt;
    std::uint64_t fee = 0;
    try {
        fee = psbt.fee();
    } catch (const std::exception&) {
        fee = 0;
    }
    return {to, amountSats, fee, rate, network_};
}

std::string BitcoinService::signAndBroadcast(std::string_view mnemonic)
{
    std::lock_guard lock(mutex_);
    if (!wallet_ || !persister_ || !pendingPsbt_) throw WalletError::internalError("Nothing to send.");
    const btc::Psbt psbt = *pendingPsbt_;
    // A transaction prepared on the other network is never signed: the user reviews it again.
    if (psbt.network != network_) {
        throw WalletError::internalError("This send was reviewed on " + std::string(psbt.network.displayName())
                                         + ", but the wallet is now on " + std::string(network_.displayName())
                                         + ". Review the send again.");
    }
    // Nor one whose coins are not this wallet's.
    for (const auto& input : psbt.inputs) {
        auto derivation = wallet_->derivationOf(input.witnessUtxo.scriptPubKey);
        if (!derivation || derivation->first != input.keychain || derivation->second != input.index)
            throw WalletError::signingFailed();
    }
    std::optional<btc::Transaction> signedTx;
    {
        SecretPair secret = secretDescriptors(mnemonic, network_);
        signedTx = btc::signPsbt(psbt, secret.external, secret.internal);
    }
    if (!signedTx) throw WalletError::signingFailed();

    try {
        broadcast(*signedTx);
    } catch (const SendOutcomeUnknown&) {
        // It may be on its way: kept as sent, or a new send could pick other coins and pay
        // twice. A scan that finds it on no server drops it once its grace period is over.
        keepAsSent(psbt, *signedTx);
        throw;
    }
    keepAsSent(psbt, *signedTx);
    return signedTx->txid();
}

void BitcoinService::keepAsSent(const btc::Psbt& psbt, const btc::Transaction& tx)
{
    pendingPsbt_.reset();
    // Known at once as unconfirmed, with its change, so the next send cannot reuse its coins.
    btc::WalletTx record;
    record.tx = tx;
    for (const auto& input : psbt.inputs) record.prevouts.push_back(input.witnessUtxo);
    record.lastSeen = unixNow();
    btc::Wallet next = *wallet_;
    next.insertUnconfirmed(record);
    try {
        next.persist(*persister_);
    } catch (const std::exception&) {
        // The broadcast stands; the next sync writes what could not be written now.
    }
    *wallet_ = std::move(next);
}

void BitcoinService::broadcast(const btc::Transaction& tx) const
{
    const std::string txid = tx.txid();
    btc::EsploraClient primary(network_.esploraURL(primaryBase_), http_);
    const auto fallbackURL = network_.fallbackEsploraURL(fallbackBase_);
    std::optional<btc::EsploraClient> fallback;
    if (fallbackURL) fallback.emplace(*fallbackURL, http_);

    using submission::Answer;
    using submission::Verdict;
    // The fallback is asked when the primary did not take it and did not say it holds it. With
    // one server its refusal is shown as a network error.
    const auto submit = [&](std::vector<Answer>& answers) {
        answers.push_back(primary.submit(tx));
        if (!fallback) {
            if (answers.back().failure) {
                try {
                    std::rethrow_exception(answers.back().failure);
                } catch (const btc::BroadcastError& error) {
                    answers.back().failure = std::make_exception_ptr(WalletError::rpc(error.what()));
                }
            }
            return;
        }
        const Verdict first = answers.back().verdict;
        if (first != Verdict::accepted && first != Verdict::alreadyIn) answers.push_back(fallback->submit(tx));
    };
    // The id is ours: either server that holds it settles the send.
    const auto lookUp = [&] {
        std::vector<std::string> urls = {network_.esploraURL(primaryBase_)};
        if (fallbackURL) urls.push_back(*fallbackURL);
        std::vector<submission::Finding> findings;
        for (const auto& url : urls) {
            try {
                findings.push_back(btc::EsploraClient(url, http_).knowsTransaction(txid)
                                       ? submission::Finding::sent()
                                       : submission::Finding::notFound());
            } catch (const btc::BitcoinError&) {
                findings.push_back(submission::Finding::noAnswer()); // this server has no answer; the other may
            }
        }
        return submission::combined(findings);
    };
    submission::submitAndSettle({txid, "transaction " + txid, txid}, submit, lookUp);
}

void BitcoinService::cancelPending()
{
    std::lock_guard lock(mutex_);
    pendingPsbt_.reset();
}

std::optional<btc::Psbt> BitcoinService::pendingPsbt() const
{
    std::lock_guard lock(mutex_);
    return pendingPsbt_;
}

bool BitcoinService::validate(std::string_view address, btc::Network network)
{
    return btc::Address::parse(address, network).has_value();
}

std::string BitcoinService::formatBTC(std::uint64_t sats) { return TokenAmount::format(BigUInt(sats), 8); }

std::optional<std::uint64_t> BitcoinService::parseBTC(std::string_view text)
{
    auto value = TokenAmount::parse(text, 8);
    if (!value || *value > BigUInt(std::numeric_limits<std::uint64_t>::max())) return std::nullopt;
    return value->convert_to<std::uint64_t>();
}

} // namespace tarnwell
