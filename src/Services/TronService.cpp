#include "Services/TronService.h"

#include "Chains/Hd/Base58.h"
#include "Chains/Hd/HdError.h"
#include "Chains/Tron/Address.h"
#include "Chains/Tron/BlockHeader.h"
#include "Chains/Tron/Key.h"
#include "Chains/Tron/Signer.h"
#include "Chains/Tron/Transaction.h"
#include "Models/TokenAmount.h"
#include "Models/WalletError.h"
#include "Platform/Base64.h"
#include "Platform/JsonReader.h"
#include "Platform/Paths.h"
#include "Utils/Hex.h"
#include "Utils/Text.h"
#include "Utils/Url.h"

#include <chrono>
#include <cctype>
#include <cmath>
#include <limits>

namespace tarnwell {
namespace {

using json = nlohmann::json;
using Network = TronService::TronNetwork;

constexpr std::chrono::milliseconds requestTimeout{20000};
constexpr int postAttempts = 3;
constexpr std::chrono::milliseconds retryStep{1200};

constexpr const char* notConfigured = "Tron not configured.";
constexpr const char* malformedReply = "Malformed TronGrid response.";
constexpr const char* rateLimited = "TronGrid rate limit — retrying.";
constexpr const char* noReferenceBlock = "Could not fetch the reference block.";

constexpr std::uint64_t existingAccountFeeSun = 300'000;
constexpr std::uint64_t newAccountFeeSun = 1'100'000;
constexpr std::uint64_t defaultEnergy = 130'000;
constexpr std::uint64_t sunPerEnergy = 420;
constexpr std::uint64_t tokenBandwidthSun = 350'000;
constexpr std::int64_t expiryMs = 600'000;
constexpr std::int64_t usdtFeeLimitSun = 100'000'000;

// A JSON number that is a whole value within the range of T; nullopt otherwise.
template <class T>
std::optional<T> wholeNumber(const json& value)
{
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
        return static_cast<T>(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < 0 && !std::numeric_limits<T>::is_signed) return std::nullopt;
        if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min())
            || (n > 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
            return std::nullopt;
        return static_cast<T>(n);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Bounds as doubles: max() + 1 is a power of two and exact.
        const double upper = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
        const double lower = static_cast<double>(std::numeric_limits<T>::min());
        if (!std::isfinite(d) || d != std::floor(d) || d < lower || d >= upper) return std::nullopt;
        return static_cast<T>(d);
    }
    return std::nullopt;
}

template <class T>
std::optional<T> field(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return wholeNumber<T>(*it);
}

std::optional<std::uint64_t> toUInt64(const BigUInt& value)
{
    if (value > BigUInt(std::numeric_limits<std::uint64_t>::max())) return std::nullopt;
    return value.convert_to<std::uint64_t>();
}

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t point = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) length = 2, point = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) length = 3, point = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) length = 4, point = c & 0x07;
        else return false;
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = point << 6 | (next & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// The node sends its refusal as hex of UTF-8 text; older nodes used Base64.
std::optional<std::string> refusalMessage(const json& reply)
{
    const auto it = reply.find("message");
    if (it == reply.end() || !it->is_string()) return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    // Hex of bytes has two digits per byte; an odd count is some other text.
    std::optional<Bytes> bytes = text.size() % 2 == 0 ? Hex::data(text) : std::nullopt;
    if (!bytes) bytes = base64::decode(text);
    if (!bytes || bytes->empty()) return std::nullopt;
    std::string message(bytes->begin(), bytes->end());
    if (!isValidUtf8(message)) return std::nullopt;
    return message;
}

std::string_view explorerBase(Network network)
{
    return network == Network::mainnet ? "https://tronscan.org" : "https://nile.tronscan.org";
}

std::optional<tron::BlockHeader> referenceBlock(const json& reply)
{
    const auto header = reply.find("block_header");
    if (header == reply.end() || !header->is_object()) return std::nullopt;
    const auto raw = header->find("raw_data");
    if (raw == header->end() || !raw->is_object()) return std::nullopt;
    const auto id = reply.find("blockID");
    if (id == reply.end() || !id->is_string()) return std::nullopt;
    const auto number = field<std::int64_t>(*raw, "number");
    const auto version = field<std::int32_t>(*raw, "version");
    const auto timestamp = field<std::int64_t>(*raw, "timestamp");
    if (!number || !version || !timestamp) return std::nullopt;
    tron::BlockHeader block;
    block.number = *number;
    block.version = *version;
    block.timestamp = *timestamp;
    for (auto [key, target] : {std::pair{"txTrieRoot", &block.txTrieRoot}, std::pair{"parentHash", &block.parentHash},
                               std::pair{"witness_address", &block.witnessAddress}}) {
        const auto text = raw->find(key);
        if (text == raw->end() || !text->is_string()) return std::nullopt;
        // Bytes that do not decode hash as empty, which only costs a refused reference.
        *target = Hex::data(text->get_ref<const std::string&>()).value_or(Bytes{});
    }
    return block;
}

json parseBody(const std::string& body)
{
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) throw TronService::DecodingError();
    return parsed;
}

} // namespace

TronService::DecodingError::DecodingError() : std::runtime_error(notJsonMessage) {}

std::string_view TronService::rawValue(TronNetwork network)
{
    return network == TronNetwork::mainnet ? "mainnet" : "nile";
}

std::optional<TronService::TronNetwork> TronService::networkFromRawValue(std::string_view text)
{
    if (text == "mainnet") return TronNetwork::mainnet;
    if (text == "nile") return TronNetwork::nile;
    return std::nullopt;
}

std::string_view TronService::displayName(TronNetwork network)
{
    return network == TronNetwork::mainnet ? "Tron" : "Tron Nile";
}

std::string_view TronService::usdtContract(TronNetwork network)
{
    return network == TronNetwork::mainnet ? "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t" : "TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf";
}

bool TronService::isTestnet(TronNetwork network) { return network == TronNetwork::nile; }

TronService::ApiBases TronService::defaultApiBases() { return {"https://api.trongrid.io", "https://nile.trongrid.io"}; }

std::optional<std::string> TronService::explorerTxURL(TronNetwork network, std::string_view id)
{
    if (!url::fits(id, url::Part::fragment)) return std::nullopt;
    return std::string(explorerBase(network)) + "/#/transaction/" + std::string(id);
}

std::optional<std::string> TronService::explorerAddressURL(TronNetwork network, std::string_view address)
{
    if (!url::fits(address, url::Part::fragment)) return std::nullopt;
    return std::string(explorerBase(network)) + "/#/address/" + std::string(address);
}

TronService::TronService(std::shared_ptr<HttpClient> http, std::shared_ptr<Preferences> preferences,
                         std::shared_ptr<Clock> clock, ApiBases apiBases)
    : http_(std::move(http)),
      preferences_(preferences ? std::move(preferences) : defaultPreferences()),
      clock_(std::move(clock)),
      apiBases_(std::move(apiBases))
{
}

void TronService::configure(std::string_view mnemonic)
{
    account_.configure(
        [this] {
            const auto stored = preferences_->text(std::string(networkKey));
            return stored == "mainnet" ? TronNetwork::mainnet : TronNetwork::nile;
        },
        [mnemonic](TronNetwork) {
            auto address = tron::addressFromMnemonic(mnemonic);
            if (!address) throw WalletError::invalidMnemonic();
            return std::move(*address);
        });
}

bool TronService::isConfigured() const { return account_.isConfigured(); }
TronService::TronNetwork TronService::currentNetwork() const { return account_.network(); }
std::optional<std::string> TronService::publicAddress() const { return account_.address(); }

void TronService::switchNetwork(TronNetwork to)
{
    account_.switchNetwork(to, [this](TronNetwork network) {
        preferences_->set(std::string(networkKey), std::string(rawValue(network)));
    });
}

std::string TronService::requireAddress() const { return account_.requireAddress(notConfigured); }

std::string TronService::url(TronNetwork network, std::string_view path) const
{
    return (network == TronNetwork::mainnet ? apiBases_.mainnet : apiBases_.nile) + std::string(path);
}

json TronService::post(TronNetwork network, std::string_view path, const nlohmann::ordered_json& body,
                       std::stop_token stop)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url(network, path);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.dump();
    request.timeout = requestTimeout;

    std::optional<WalletError> failure;
    for (int attempt = 0; attempt < postAttempts; ++attempt) {
        if (attempt > 0) {
            // A cancelled pause is not waited out; the next attempt notices the cancellation.
            clock_->sleepFor(retryStep * attempt, stop);
        }
        try {
            const HttpResponse response = http_->send(request, stop);
            if (response.status == 403) {
                failure = WalletError::rpc(rateLimited);
                continue;
            }
            json parsed = json::parse(response.body, nullptr, false);
            if (parsed.is_discarded()) {
                failure = WalletError::rpc(notJsonMessage);
                continue;
            }
            if (!parsed.is_object()) {
                failure = WalletError::rpc(malformedReply);
                continue;
            }
            return parsed;
        } catch (const HttpTransportError& error) {
            failure = WalletError::rpc(error.what());
        }
    }
    throw *failure;
}

json TronService::get(TronNetwork network, std::string_view path, std::stop_token stop)
{
    HttpRequest request;
    request.method = "GET";
    request.url = url(network, path);
    request.timeout = requestTimeout;
    const HttpResponse response = http_->send(request, stop);
    json parsed = parseBody(response.body);
    if (!parsed.is_object()) throw WalletError::rpc(malformedReply);
    return parsed;
}

TronService::TronBalances TronService::fetchBalances(std::stop_token stop)
{
    const std::string address = requireAddress();
    const TronNetwork network = currentNetwork();
    const json reply = get(network, "/v1/accounts/" + address, stop);

    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_array())
        throw WalletError::rpc("TronGrid account query failed.");
    for (const auto& entry : *data)
        if (!entry.is_object()) throw WalletError::rpc("TronGrid account query failed.");

    TronBalances balances;
    if (data->empty()) return balances;
    const json& account = data->front();
    balances.trxSun = field<std::uint64_t>(account, "balance").value_or(0);

    const auto tokens = account.find("trc20");
    if (tokens == account.end() || !tokens->is_array()) return balances;
    for (const auto& entry : *tokens) {
        if (!entry.is_object()) return balances;
        for (const auto& [key, value] : entry.items())
            if (!value.is_string()) return balances;
    }
    const std::string contract(usdtContract(network));
    for (const auto& entry : *tokens) {
        const auto value = entry.find(contract);
        if (value == entry.end()) continue;
        if (const auto units = text::decimalUInt64(value->get_ref<const std::string&>())) balances.usdtUnits = *units;
    }
    return balances;
}

TronService::PreparedTronSend TronService::estimateSend(std::string_view to, std::uint64_t amountUnits, bool isUSDT,
                                                         std::stop_token stop)
{
    const std::string owner = requireAddress();
    if (!validate(to)) throw WalletError::invalidAddress();
    const TronNetwork network = currentNetwork();
    std::uint64_t fee = 0;

    if (!isUSDT) {
        const json reply = post(network, "/wallet/getaccount", {{"address", std::string(to)}, {"visible", true}}, stop);
        fee = reply.contains("address") ? existingAccountFeeSun : newAccountFeeSun;
    } else {
        const auto recipient = tron::decodeAddress(to);
        if (!recipient) throw WalletError::invalidAddress();
        // The call data without its 4-byte selector: the recipient word and the amount word.
        const Bytes call = tron::trc20TransferData(*recipient, Hex::abiWord(BigUInt(amountUnits)));
        const std::string parameter = Hex::bare(ByteView(call).subspan(4));
        const nlohmann::ordered_json body = {
            {"owner_address", owner},
            {"contract_address", std::string(usdtContract(network))},
            {"function_selector", "transfer(address,uint256)"},
            {"parameter", parameter},
            {"visible", true},
        };
        const json reply = post(network, "/wallet/triggerconstantcontract", body, stop);
        const auto used = reply.find("energy_used");
        const std::uint64_t energy =
            used == reply.end() ? defaultEnergy : wholeNumber<std::uint64_t>(*used).value_or(defaultEnergy);
        // A figure beyond 64 bits arrives as a float; it is a cost too large, not a missing one.
        const bool beyond64Bits = used != reply.end() && used->is_number_float() && used->get<double>() >= 0x1p64;
        if (beyond64Bits || energy > (std::numeric_limits<std::uint64_t>::max() - tokenBandwidthSun) / sunPerEnergy)
            throw WalletError::rpc("TronGrid reported an energy cost too large to price.");
        fee = energy * sunPerEnergy + tokenBandwidthSun;
    }
    return PreparedTronSend{std::string(to), amountUnits, isUSDT, fee, network};
}

std::string TronService::send(const PreparedTronSend& prepared, std::string_view mnemonic, std::stop_token stop)
{
    const std::string ownerText = requireAddress();
    // The reviewed fee, contract and endpoint belong to one network: never send on another.
    const TronNetwork network = currentNetwork();
    if (network != prepared.network)
        throw WalletError::internalError("The Tron network was changed after this send was reviewed. Review the "
                                         "send again on "
                                         + std::string(displayName(network)) + ".");
    const auto owner = tron::decodeAddress(ownerText);
    const auto recipient = tron::decodeAddress(prepared.recipient);
    if (!owner) throw WalletError::internalError(notConfigured);
    if (!recipient) throw WalletError::invalidAddress();
    if (!prepared.isUSDT && prepared.amountUnits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw WalletError::internalError("This amount is too large for a Tron transfer.");

    if (!tron::isValidMnemonic(mnemonic)) throw WalletError::invalidMnemonic();

    const json blockReply = post(network, "/wallet/getnowblock", nlohmann::ordered_json::object(), stop);
    const auto block = referenceBlock(blockReply);
    if (!block || block->timestamp > std::numeric_limits<std::int64_t>::max() - expiryMs)
        throw WalletError::rpc(noReferenceBlock);

    tron::Transaction transaction;
    transaction.refBlockBytes = block->refBlockBytes();
    transaction.refBlockHash = block->refBlockHash();
    transaction.timestamp = block->timestamp;
    transaction.expiration = block->timestamp + expiryMs;
    if (prepared.isUSDT) {
        const auto contract = tron::decodeAddress(usdtContract(prepared.network));
        transaction.feeLimit = usdtFeeLimitSun;
        transaction.contract = tron::TriggerSmartContract{
            *owner, *contract, 0, tron::trc20TransferData(*recipient, Hex::abiWord(BigUInt(prepared.amountUnits)))};
    } else {
        transaction.contract =
            tron::TransferContract{*owner, *recipient, static_cast<std::int64_t>(prepared.amountUnits)};
    }

    // The key exists only for the signature, not while waiting on the network.
    Bytes signature;
    try {
        const auto key = tron::privateKeyFromMnemonic(mnemonic);
        if (!key) throw WalletError::invalidMnemonic();
        signature = tron::sign(transaction, *key);
    } catch (const hd::HdError&) {
        throw WalletError::signingFailed();
    }
    // A signature that does not recover to this account would only be refused by the node.
    if (tron::signer(transaction, signature) != owner) throw WalletError::signingFailed();

    HttpRequest request;
    request.method = "POST";
    request.url = url(network, "/wallet/broadcasttransaction");
    request.headers = {{"Content-Type", "application/json"}};
    request.body = transaction.broadcastJson(signature).dump();
    request.timeout = requestTimeout;
    const HttpResponse response = http_->send(request, stop);
    const json reply = parseBody(response.body);
    if (!reply.is_object()) throw WalletError::rpc("Broadcast failed.");

    const auto result = reply.find("result");
    if (result != reply.end() && result->is_boolean() && result->get<bool>()) return Hex::bare(transaction.id());
    if (auto message = refusalMessage(reply)) throw WalletError::rpc(std::move(*message));
    const auto code = reply.find("code");
    // An empty code says no more than the fallback does.
    if (code != reply.end() && code->is_string() && !code->get_ref<const std::string&>().empty())
        throw WalletError::rpc(code->get<std::string>());
    throw WalletError::rpc("Broadcast rejected.");
}

bool TronService::validate(std::string_view address) { return tron::isValidAddress(address); }

std::string TronService::formatTRX(std::uint64_t sun) { return TokenAmount::format(BigUInt(sun), trxDecimals); }

std::optional<std::uint64_t> TronService::parseTRX(std::string_view text)
{
    const auto value = TokenAmount::parse(text, trxDecimals);
    if (!value) return std::nullopt;
    return toUInt64(*value);
}

std::optional<std::uint64_t> TronService::parseUSDT(std::string_view text) { return parseTRX(text); }

std::optional<std::string> TronService::base58ToHex(std::string_view address)
{
    const auto payload = hd::base58::decodeCheck(address);
    if (!payload || payload->size() != tron::addressLength) return std::nullopt;
    return Hex::bare(*payload);
}

void to_json(nlohmann::json& json, TronService::TronNetwork network) { json = TronService::rawValue(network); }

void from_json(const nlohmann::json& json, TronService::TronNetwork& network)
{
    const auto parsed = json.is_string() ? TronService::networkFromRawValue(json.get<std::string>()) : std::nullopt;
    if (!parsed) throw std::invalid_argument("Unknown Tron network.");
    network = *parsed;
}

} // namespace tarnwell
