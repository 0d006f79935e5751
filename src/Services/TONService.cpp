#include "Services/TONService.h"

#include "Chains/Hd/HdError.h"
#include "Chains/TON/Address.h"
#include "Chains/TON/JettonWallet.h"
#include "Chains/TON/TonError.h"
#include "Chains/TON/TransferSigner.h"
#include "Chains/TON/WalletKey.h"
#include "Models/TokenAmount.h"
#include "Models/WalletError.h"
#include "Platform/JsonReader.h"
#include "Utils/Text.h"
#include "Utils/Url.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace tarnwell {

namespace {

using json = nlohmann::json;

constexpr const char* productionMainnetOrigin = "https://toncenter.com";
constexpr const char* productionTestnetOrigin = "https://testnet.toncenter.com";
constexpr const char* mainnetExplorer = "https://tonviewer.com/";
constexpr const char* testnetExplorer = "https://testnet.tonviewer.com/";
constexpr const char* mainnetUsdtMaster = "EQCxE6mUtQJKFnGfaROTKOt1lZbDiiX1kCixRv7Nw2Id_sDs";
// The code of USDT's jetton wallets, a library the master hands out in get_jetton_data.
constexpr std::array<std::uint8_t, 32> usdtWalletCodeLibrary = {0x8f, 0x45, 0x2d, 0x7a, 0x4d, 0xfd, 0x74, 0x06, 0x6b, 0x68,
    0x23, 0x65, 0x17, 0x72, 0x59, 0xed, 0x05, 0x73, 0x44, 0x35, 0xbe, 0x76, 0xb5, 0xfd, 0x4b, 0xd5, 0xd8, 0xaf, 0x2b, 0x7c,
    0x3d, 0x68};

// A body that is not JSON.
class JSONDecodingError : public std::runtime_error {
public:
    JSONDecodingError() : std::runtime_error(notJsonMessage) {}
};

// Text a server gave, as it may go into an explorer link.
bool linkSafe(std::string_view text) { return !text.empty() && url::fits(text, url::Part::path); }

// A JSON number that is a whole value in [0, max].
std::optional<std::uint64_t> wholeNumber(const json& value, std::uint64_t max)
{
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return n <= max ? std::optional(n) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return n >= 0 && static_cast<std::uint64_t>(n) <= max ? std::optional(static_cast<std::uint64_t>(n)) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^64 as a double; every double below it that is whole converts exactly.
        if (d >= 0 && d < 18446744073709551616.0 && d == static_cast<double>(static_cast<std::uint64_t>(d)) &&
            static_cast<std::uint64_t>(d) <= max) {
            return static_cast<std::uint64_t>(d);
        }
    }
    return std::nullopt;
}

std::optional<std::string> textField(const json& object, const char* key)
{
    if (object.is_object()) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return std::nullopt;
}

// The reply's own "error" text; an empty one says nothing, so the fallback stands in.
std::string serverError(const json& reply, const char* fallback)
{
    const auto text = textField(reply, "error");
    return text && !text->empty() ? *text : std::string(fallback);
}

bool isOk(const json& reply)
{
    const auto it = reply.find("ok");
    return it != reply.end() && it->is_boolean() && it->get<bool>();
}

json parseObject(const std::string& body)
{
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded()) {
        throw JSONDecodingError();
    }
    if (!value.is_object()) {
        throw WalletError::rpc("Malformed toncenter response.");
    }
    return value;
}

std::optional<std::uint64_t> limitedAmount(const std::optional<BigUInt>& value)
{
    if (!value || *value > std::numeric_limits<std::uint64_t>::max()) {
        return std::nullopt;
    }
    return value->convert_to<std::uint64_t>();
}

} // namespace

// MARK: TONNetwork

std::optional<TONService::TONNetwork> TONService::TONNetwork::fromRawValue(std::string_view text)
{
    if (text == "mainnet") {
        return TONNetwork(mainnet);
    }
    if (text == "testnet") {
        return TONNetwork(testnet);
    }
    return std::nullopt;
}

std::string_view TONService::TONNetwork::rawValue() const noexcept { return value == mainnet ? "mainnet" : "testnet"; }

std::string_view TONService::TONNetwork::displayName() const noexcept
{
    return value == mainnet ? "TON" : "TON Testnet";
}

std::string TONService::TONNetwork::v2Base() const
{
    return std::string(value == mainnet ? productionMainnetOrigin : productionTestnetOrigin) + "/api/v2";
}

std::string TONService::TONNetwork::v3Base() const
{
    return std::string(value == mainnet ? productionMainnetOrigin : productionTestnetOrigin) + "/api/v3";
}

std::optional<std::string> TONService::TONNetwork::usdtMaster() const
{
    if (value == mainnet) {
        return std::string(mainnetUsdtMaster);
    }
    return std::nullopt;
}

std::optional<std::string> TONService::TONNetwork::explorerTxURL(std::string_view hash) const
{
    if (!linkSafe(hash)) {
        return std::nullopt;
    }
    return std::string(value == mainnet ? mainnetExplorer : testnetExplorer) + "transaction/" + std::string(hash);
}

std::optional<std::string> TONService::TONNetwork::explorerAddressURL(std::string_view address) const
{
    if (!linkSafe(address)) {
        return std::nullopt;
    }
    return std::string(value == mainnet ? mainnetExplorer : testnetExplorer) + std::string(address);
}

void to_json(nlohmann::json& j, const TONService::TONNetwork& network) { j = std::string(network.rawValue()); }

void from_json(const nlohmann::json& j, TONService::TONNetwork& network)
{
    const auto parsed = j.is_string() ? TONService::TONNetwork::fromRawValue(j.get<std::string>()) : std::nullopt;
    if (!parsed) {
        throw std::invalid_argument("Unknown TON network.");
    }
    network = *parsed;
}

// MARK: Service

TONService::Endpoints TONService::Endpoints::production() { return {productionMainnetOrigin, productionTestnetOrigin}; }

TONService::TONService(std::shared_ptr<HttpClient> http, std::shared_ptr<Preferences> preferences,
    std::shared_ptr<Clock> clock, Endpoints endpoints)
    : preferences_(std::move(preferences)), http_(std::move(http)), clock_(std::move(clock)), endpoints_(std::move(endpoints))
{
}

void TONService::configure(std::string_view mnemonic)
{
    account_.configure(
        [this] {
            const auto stored = preferences_->text(networkKey);
            return stored && *stored == "mainnet" ? TONNetwork::mainnet : TONNetwork::testnet;
        },
        [mnemonic](const TONNetwork&) {
            const auto key = ton::WalletKey::fromMnemonic(mnemonic);
            if (!key) {
                throw WalletError::invalidMnemonic();
            }
            return key->wallet().address().toUserFriendly(false, false, true);
        });
}

bool TONService::isConfigured() const { return account_.isConfigured(); }
TONService::TONNetwork TONService::currentNetwork() const { return account_.network(); }
std::optional<std::string> TONService::publicAddress() const { return account_.address(); }

void TONService::switchNetwork(TONNetwork to)
{
    account_.switchNetwork(to, [this](const TONNetwork& network) {
        preferences_->set(networkKey, std::string(network.rawValue()));
    });
}

std::string TONService::v2Base(TONNetwork network) const
{
    return (network == TONNetwork::mainnet ? endpoints_.mainnet : endpoints_.testnet) + "/api/v2";
}

std::string TONService::v3Base(TONNetwork network) const
{
    return (network == TONNetwork::mainnet ? endpoints_.mainnet : endpoints_.testnet) + "/api/v3";
}

// Lets a request through once 1.1 s have passed since the last one was let through (or
// ended, see request()). The
// decision is taken under the lock against the current time, so concurrent callers are
// spaced from each other too; sleeping happens outside it.
void TONService::throttle(std::stop_token stop)
{
    for (;;) {
        std::chrono::steady_clock::duration wait{};
        {
            std::lock_guard lock(throttleMutex_);
            const auto now = clock_->now();
            if (!lastRequest_ || now - *lastRequest_ >= requestSpacing) {
                lastRequest_ = now;
                return;
            }
            wait = *lastRequest_ + requestSpacing - now;
        }
        if (!clock_->sleepFor(wait, stop)) {
            throw HttpCancelled();
        }
    }
}

HttpResponse TONService::request(HttpRequest request, std::stop_token stop)
{
    throttle(stop);
    request.timeout = requestTimeout;
    // The next request is also spaced from this one's end: the server then never sees
    // two requests closer than the spacing, however long the way to it took.
    struct Finished {
        TONService& service;
        ~Finished()
        {
            std::lock_guard lock(service.throttleMutex_);
            service.lastRequest_ = std::max(*service.lastRequest_, service.clock_->now());
        }
    } finished{*this};
    return http_->send(request, stop);
}

nlohmann::json TONService::getJSON(const std::string& url, std::stop_token stop)
{
    HttpRequest get;
    get.method = "GET";
    get.url = url;
    return parseObject(request(std::move(get), stop).body);
}

nlohmann::json TONService::accountState(const std::string& address, TONNetwork network, std::stop_token stop)
{
    return getJSON(v2Base(network) + "/getWalletInformation?address=" + url::percentEncode(address), stop);
}

TONService::TONBalances TONService::fetchBalances(std::stop_token stop)
{
    const auto address = publicAddress();
    if (!address) {
        throw WalletError::internalError("TON not configured.");
    }
    // One network for the whole refresh, so TON and USDT figures never mix networks.
    const TONNetwork network = currentNetwork();
    const json reply = accountState(*address, network, stop);
    const auto result = reply.find("result");
    if (!isOk(reply) || result == reply.end() || !result->is_object()) {
        throw WalletError::rpc(serverError(reply, "toncenter query failed."));
    }

    TONBalances balances;
    if (const auto it = result->find("balance"); it != result->end()) {
        if (it->is_string()) {
            balances.nanotons = text::decimalUInt64(it->get<std::string>()).value_or(0);
        } else {
            balances.nanotons = wholeNumber(*it, std::numeric_limits<std::uint64_t>::max()).value_or(0);
        }
    }
    balances.deployed = textField(*result, "account_state") == std::optional<std::string>("active");
    if (network == TONNetwork::testnet) {
        return balances;
    }

    try {
        const json jettons = getJSON(v3Base(network) + "/jetton/wallets?owner_address=" + url::percentEncode(*address) +
                "&jetton_address=" + url::percentEncode(mainnetUsdtMaster) + "&limit=1",
            stop);
        const auto list = jettons.find("jetton_wallets");
        if (list != jettons.end() && list->is_array() && !list->empty()) {
            if (const auto text = textField(list->front(), "balance")) {
                balances.usdtUnits = text::decimalUInt64(*text).value_or(0);
            }
        }
    } catch (const HttpCancelled&) {
        throw;
    } catch (const std::exception&) {
        balances.usdtUnits = 0;
    }
    return balances;
}

std::optional<std::string> TONService::myJettonWallet(const std::string& address, TONNetwork network, std::stop_token stop)
{
    if (network == TONNetwork::testnet) {
        return std::nullopt;
    }
    const json reply = getJSON(v3Base(network) + "/jetton/wallets?owner_address=" + url::percentEncode(address) +
            "&jetton_address=" + url::percentEncode(mainnetUsdtMaster) + "&limit=1",
        stop);
    const auto list = reply.find("jetton_wallets");
    if (list == reply.end() || !list->is_array() || list->empty()) {
        return std::nullopt;
    }
    const auto raw = textField(list->front(), "address");
    if (!raw) {
        return std::nullopt;
    }
    const auto parsed = ton::parseAddress(*raw);
    if (!parsed) {
        return std::nullopt;
    }
    // The message goes where the server says, so the server must name the contract that
    // holds this account's USDT and no other.
    const auto owner = ton::parseAddress(address);
    const auto master = ton::parseAddress(mainnetUsdtMaster);
    if (!owner || !master ||
        parsed->address != ton::stablecoinJettonWalletAddress(owner->address, master->address, usdtWalletCodeLibrary)) {
        throw WalletError::rpc("toncenter named a USDT jetton wallet that does not belong to this account.");
    }
    return parsed->address.toUserFriendly(true, network == TONNetwork::testnet, true);
}

TONService::PreparedTONSend TONService::estimateSend(std::string_view to, std::uint64_t amountUnits, bool isUSDT,
    std::stop_token stop)
{
    if (!validate(to)) {
        throw WalletError::invalidAddress();
    }
    const TONNetwork network = currentNetwork();
    if (!isUSDT) {
        return PreparedTONSend(std::string(to), amountUnits, false, tonTransferFee, network);
    }
    if (network == TONNetwork::testnet) {
        throw WalletError::internalError("USDT is not available on TON testnet.");
    }
    const auto address = publicAddress();
    const auto jettonWallet = address ? myJettonWallet(*address, network, stop) : std::nullopt;
    if (!jettonWallet) {
        throw WalletError::internalError("No USDT jetton wallet found for this account (balance is 0).");
    }
    return PreparedTONSend(std::string(to), amountUnits, true, usdtTransferFee, network);
}

std::string TONService::send(const PreparedTONSend& prepared, std::string_view mnemonic, std::stop_token stop)
{
    const auto address = publicAddress();
    if (!address) {
        throw WalletError::internalError("TON not configured.");
    }
    // The send goes only where it was reviewed; every request below uses that network.
    const TONNetwork network = prepared.network();
    if (currentNetwork() != network) {
        throw WalletError::internalError("The TON network changed after this send was reviewed. Review the send again.");
    }
    // Held only until the transfer is signed.
    auto key = ton::WalletKey::fromMnemonic(mnemonic);
    if (!key) {
        throw WalletError::invalidMnemonic();
    }
    const auto own = ton::parseAddress(*address);
    if (!own || key->wallet().address() != own->address) {
        throw WalletError::internalError("The recovery phrase does not belong to this TON account.");
    }
    if (!validate(prepared.recipient())) {
        throw WalletError::invalidAddress();
    }

    // The sequence number, only from a successful answer.
    const json state = accountState(*address, network, stop);
    const auto result = state.find("result");
    if (!isOk(state) || result == state.end() || !result->is_object()) {
        throw WalletError::rpc(serverError(state, "toncenter query failed."));
    }
    std::uint32_t seqno = 0;
    if (const auto it = result->find("seqno"); it != result->end()) {
        const auto value = wholeNumber(*it, std::numeric_limits<std::uint32_t>::max());
        if (!value) {
            throw WalletError::rpc("toncenter sent an unreadable sequence number.");
        }
        seqno = static_cast<std::uint32_t>(*value);
    } else {
        const auto accountStateText = textField(*result, "account_state");
        // A wallet that is not deployed yet starts at 0; a deployed one must say its number.
        if (!accountStateText || *accountStateText == "active") {
            throw WalletError::rpc("toncenter did not report the wallet's sequence number.");
        }
    }

    ton::TransferOrder order;
    order.mode = sendMode;
    if (prepared.isUSDT()) {
        const auto jettonWallet = myJettonWallet(*address, network, stop);
        if (!jettonWallet) {
            throw WalletError::internalError("USDT jetton wallet not found.");
        }
        order.destination = *jettonWallet;
        order.amount = usdtTransferFee;
        order.bounceable = true;
        ton::JettonTransferOrder jetton;
        jetton.queryId = 0;
        jetton.jettonAmount = prepared.amountUnits();
        jetton.toOwner = prepared.recipient();
        jetton.responseAddress = *address;
        jetton.forwardAmount = jettonForwardAmount;
        order.jettonTransfer = std::move(jetton);
    } else {
        order.destination = prepared.recipient();
        order.amount = prepared.amountUnits();
        order.bounceable = false;
    }

    const auto unixNow = std::chrono::duration_cast<std::chrono::seconds>(clock_->wallNow().time_since_epoch()).count();
    if (unixNow < 0 || unixNow > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max() - validitySeconds)) {
        throw WalletError::internalError("The system clock is outside the range of a TON transfer's expiry.");
    }
    const auto expireAt = static_cast<std::uint32_t>(unixNow + validitySeconds);

    std::string boc;
    try {
        boc = ton::signTransfer(*key, order, seqno, expireAt);
    } catch (const ton::TonError&) {
        throw WalletError::signingFailed();
    } catch (const hd::HdError&) {
        throw WalletError::signingFailed();
    }
    key.reset();
    if (boc.empty()) {
        throw WalletError::signingFailed();
    }
    return broadcast(boc, *address, network, stop);
}

std::string TONService::broadcast(const std::string& boc, const std::string& address, TONNetwork network,
    std::stop_token stop)
{
    HttpRequest post;
    post.method = "POST";
    post.url = v2Base(network) + "/sendBoc";
    post.headers = {{"Content-Type", "application/json"}};
    post.body = json{{"boc", boc}}.dump();
    const json reply = parseObject(request(std::move(post), stop).body);
    if (isOk(reply)) {
        const auto result = reply.find("result");
        if (result != reply.end() && result->is_object()) {
            if (auto hash = textField(*result, "hash"); hash && !hash->empty()) {
                return *hash;
            }
        }
        return address;
    }
    throw WalletError::rpc(serverError(reply, "Broadcast failed."));
}

bool TONService::validate(std::string_view address) { return ton::isValidAddress(address); }

std::string TONService::formatTON(std::uint64_t nanotons) { return TokenAmount::format(BigUInt(nanotons), tonDecimals, 6); }

std::optional<std::uint64_t> TONService::parseTON(std::string_view text)
{
    return limitedAmount(TokenAmount::parse(text, tonDecimals));
}

std::optional<std::uint64_t> TONService::parseUSDT(std::string_view text)
{
    return limitedAmount(TokenAmount::parse(text, usdtDecimals));
}

} // namespace tarnwell
