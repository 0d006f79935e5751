#include "Services/XRPLService.h"

#include "Chains/Hd/Bip39.h"
#include "Chains/Hd/HdError.h"
#include "Chains/XRPL/Amount.h"
#include "Chains/XRPL/ClassicAddress.h"
#include "Chains/XRPL/KeyPair.h"
#include "Chains/XRPL/Signer.h"
#include "Chains/XRPL/Transaction.h"
#include "Chains/XRPL/XrplError.h"
#include "Models/TokenAmount.h"
#include "Models/WalletError.h"
#include "Platform/JsonReader.h"
#include "Utils/Text.h"
#include "Utils/Url.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>

namespace tarnwell {
namespace {

constexpr std::string_view mainnetExplorer = "https://livenet.xrpl.org";
constexpr std::string_view testnetExplorer = "https://testnet.xrpl.org";

constexpr const char* malformedResponse = "Malformed XRPL response.";
constexpr const char* notConfigured = "XRPL not configured.";
constexpr const char* noSequence = "Could not read the account sequence.";
// What the platform's JSON decoder says of a body that is not JSON.
constexpr const char* noTrustline =
    "The recipient has no RLUSD trustline \u2014 they must add one before they can receive RLUSD.";
constexpr const char* firstPaymentTooSmall =
    "This account doesn't exist yet \u2014 the first payment must be at least 1 XRP (base reserve).";
constexpr const char* xrpAmountTooLarge = "The amount is more than the XRP Ledger allows (100,000,000,000 XRP).";

constexpr std::uint64_t baseReserveDrops = 1'000'000;
constexpr std::uint64_t ownerReserveDrops = 200'000;
constexpr std::uint64_t minFeeDrops = 10;
constexpr std::uint64_t maxFeeDrops = 10'000;
constexpr std::uint64_t newAccountMinimumDrops = 1'000'000;
constexpr std::uint32_t ledgerWindow = 30;
constexpr unsigned rlusdMaxDecimals = 15;
constexpr auto requestTimeout = std::chrono::seconds(20);

// A decimal unsigned 64-bit number written as JSON text ("1500000").
std::optional<std::uint64_t> decimalText(const nlohmann::json& value)
{
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (text.starts_with('+')) return std::nullopt;
    return text::decimalUInt64(text);
}

// A JSON number that is a non-negative integer no larger than `max`.
std::optional<std::uint64_t> unsignedNumber(const nlohmann::json& value,
                                            std::uint64_t max = std::numeric_limits<std::uint64_t>::max())
{
    if (!value.is_number_unsigned()) return std::nullopt;
    const auto out = value.get<std::uint64_t>();
    if (out > max) return std::nullopt;
    return out;
}

const nlohmann::json* member(const nlohmann::json& object, const char* key)
{
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> textMember(const nlohmann::json& object, const char* key)
{
    const auto* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The result's "lines" when it is an array of objects; anything else is no list at all.
const nlohmann::json* lineList(const nlohmann::json& result)
{
    const auto* lines = member(result, "lines");
    if (!lines || !lines->is_array()) return nullptr;
    for (const auto& line : *lines)
        if (!line.is_object()) return nullptr;
    return lines;
}

bool isRLUSDLine(const nlohmann::json& line, XRPLService::XRPLNetwork network)
{
    return textMember(line, "currency") == XRPLService::rlusdCurrencyHex
           && textMember(line, "account") == network.rlusdIssuer();
}

bool isActNotFound(const nlohmann::json& result) { return textMember(result, "error") == "actNotFound"; }

nlohmann::json accountParams(const std::string& account)
{
    return {{"account", account}, {"ledger_index", "validated"}};
}

xrpl::AccountID accountOf(const std::string& address)
{
    const auto account = xrpl::decodeClassicAddress(address);
    if (!account) throw WalletError::invalidAddress();
    return *account;
}

xrpl::IssuedAmount rlusdAmount(const xrpl::IssuedValue& value, XRPLService::XRPLNetwork network)
{
    xrpl::IssuedAmount amount;
    amount.value = value;
    amount.currency = *xrpl::currencyFromCode(XRPLService::rlusdCurrencyHex);
    amount.issuer = accountOf(std::string(network.rlusdIssuer()));
    return amount;
}

// The refusal of an RLUSD amount text before anything is asked or signed.
xrpl::IssuedValue requireSendableRLUSD(std::string_view text)
{
    const auto valid = XRPLService::validRLUSDAmount(text);
    if (!valid) throw WalletError::internalError(*XRPLService::rlusdAmountProblem(text));
    return *xrpl::parseIssuedValue(*valid).value;
}

// Encodes and signs with a key that lives only for this call.
template <class Transaction>
xrpl::SignedTransaction signWithPhrase(const Transaction& transaction, std::string_view mnemonic)
{
    auto key = xrpl::keyPairFromMnemonic(mnemonic);
    if (!key) throw WalletError::invalidMnemonic();
    try {
        return xrpl::signTransaction(xrpl::toStObject(transaction), *key);
    } catch (const xrpl::XrplError&) {
        throw WalletError::signingFailed();
    } catch (const hd::HdError&) {
        throw WalletError::signingFailed();
    }
}

} // namespace

XRPLService::Servers XRPLService::defaultServers()
{
    return Servers{
        {"https://s1.ripple.com:51234/", "https://xrplcluster.com/"},
        {"https://s.altnet.rippletest.net:51234/"},
    };
}

using XRPLNetwork = XRPLService::XRPLNetwork;

std::string_view XRPLNetwork::rawValue() const { return value_ == mainnet ? "mainnet" : "testnet"; }

std::optional<XRPLNetwork> XRPLNetwork::fromRawValue(std::string_view text)
{
    if (text == "mainnet") return mainnet;
    if (text == "testnet") return testnet;
    return std::nullopt;
}

std::string_view XRPLNetwork::displayName() const { return value_ == mainnet ? "XRP Ledger" : "XRPL Testnet"; }

std::string_view XRPLNetwork::rlusdIssuer() const
{
    return value_ == mainnet ? "rMxCKbEDwqr76QuheSUMdEGf4B9xJ8m5De" : "rQhWct2fv4Vc4KRjRgMrxa8xPN9Zx9iLKV";
}

std::string_view XRPLNetwork::apiURL() const
{
    return value_ == mainnet ? "https://s1.ripple.com:51234/" : "https://s.altnet.rippletest.net:51234/";
}

std::optional<std::string> XRPLNetwork::explorerTxURL(std::string_view hash) const
{
    if (!url::fits(hash, url::Part::identifier)) return std::nullopt;
    const auto base = value_ == mainnet ? mainnetExplorer : testnetExplorer;
    return std::string(base) + "/transactions/" + std::string(hash);
}

std::optional<std::string> XRPLNetwork::explorerAddressURL(std::string_view address) const
{
    if (!url::fits(address, url::Part::identifier)) return std::nullopt;
    const auto base = value_ == mainnet ? mainnetExplorer : testnetExplorer;
    return std::string(base) + "/accounts/" + std::string(address);
}

XRPLService::XRPLService(std::shared_ptr<Preferences> preferences, std::shared_ptr<HttpClient> http, Servers servers)
    : preferences_(preferences ? std::move(preferences) : defaultPreferences()), http_(std::move(http)),
      servers_(std::move(servers))
{
}

void XRPLService::configure(std::string_view mnemonic)
{
    account_.configure(
        [this] {
            const auto stored = preferences_->text(std::string(networkKey));
            return stored == "mainnet" ? XRPLNetwork::mainnet : XRPLNetwork::testnet;
        },
        [mnemonic](XRPLNetwork) {
            const auto key = xrpl::keyPairFromMnemonic(mnemonic);
            if (!key) throw WalletError::invalidMnemonic();
            return key->classicAddress();
        });
}

bool XRPLService::isConfigured() const { return account_.isConfigured(); }
XRPLService::XRPLNetwork XRPLService::currentNetwork() const { return account_.network(); }
std::optional<std::string> XRPLService::publicAddress() const { return account_.address(); }

void XRPLService::switchNetwork(XRPLNetwork to)
{
    account_.switchNetwork(to, [this](XRPLNetwork network) {
        preferences_->set(std::string(networkKey), std::string(network.rawValue()));
    });
}

std::string XRPLService::requireAddress() const { return account_.requireAddress(notConfigured); }

const std::vector<std::string>& XRPLService::serversOf(XRPLNetwork network) const
{
    return network == XRPLNetwork::mainnet ? servers_.mainnet : servers_.testnet;
}

nlohmann::json XRPLService::rpc(XRPLNetwork network, const std::string& method, const nlohmann::json& params,
                                std::stop_token stop)
{
    const nlohmann::json body = {{"method", method}, {"params", nlohmann::json::array({params})}};
    HttpRequest request;
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.dump();
    request.timeout = requestTimeout;

    std::optional<WalletError> failure;
    for (const auto& server : serversOf(network)) {
        if (stop.stop_requested()) throw HttpCancelled();
        request.url = server;
        HttpResponse response;
        try {
            response = http_->send(request, stop);
        } catch (const HttpTransportError& error) {
            failure = WalletError::rpc(error.what());
            continue;
        }
        auto reply = nlohmann::json::parse(response.body, nullptr, false);
        if (reply.is_discarded()) {
            failure = WalletError::rpc(notJsonMessage);
            continue;
        }
        const auto* result = member(reply, "result");
        if (!result || !result->is_object()) {
            failure = WalletError::rpc(malformedResponse);
            continue;
        }
        return *result;
    }
    if (!failure) throw WalletError::rpc("No XRPL server is set for " + std::string(network.displayName()) + ".");
    throw *failure;
}

XRPLService::XRPLBalances XRPLService::fetchBalances(std::stop_token stop)
{
    const std::string address = requireAddress();
    // One network for the whole refresh, so the lines are matched against the issuer of the
    // network that answered.
    const XRPLNetwork network = currentNetwork();

    const auto info = rpc(network, "account_info", accountParams(address), stop);
    if (isActNotFound(info)) return XRPLBalances{};
    const auto* data = member(info, "account_data");
    if (!data || !data->is_object())
        throw WalletError::rpc(textMember(info, "error_message").value_or("account_info failed."));

    XRPLBalances balances;
    const auto* balance = member(*data, "Balance");
    balances.drops = balance ? decimalText(*balance).value_or(0) : 0;
    const auto* ownerCountValue = member(*data, "OwnerCount");
    const std::uint64_t ownerCount = ownerCountValue ? unsignedNumber(*ownerCountValue).value_or(0) : 0;
    if (ownerCount > (std::numeric_limits<std::uint64_t>::max() - baseReserveDrops) / ownerReserveDrops)
        throw WalletError::rpc(malformedResponse);
    balances.reserveDrops = baseReserveDrops + ownerReserveDrops * ownerCount;

    const auto lines = rpc(network, "account_lines", accountParams(address), stop);
    if (const auto* list = lineList(lines)) {
        for (const auto& line : *list) {
            if (!isRLUSDLine(line, network)) continue;
            balances.hasRLUSDTrustline = true;
            balances.rlusdValue = textMember(line, "balance").value_or("0");
        }
    }
    balances.accountExists = true;
    return balances;
}

bool XRPLService::recipientHasRLUSDTrustline(XRPLNetwork network, const std::string& account, std::stop_token stop)
{
    if (account == network.rlusdIssuer()) return true;
    const auto result = rpc(network, "account_lines", accountParams(account), stop);
    if (isActNotFound(result)) return false;
    const auto* list = lineList(result);
    if (!list) return false;
    return std::any_of(list->begin(), list->end(), [&](const nlohmann::json& line) { return isRLUSDLine(line, network); });
}

XRPLService::PreparedXRPLSend XRPLService::estimateSend(std::string_view to, std::uint64_t amountDrops,
                                                        std::string_view amountValue, bool isRLUSD,
                                                        std::stop_token stop)
{
    if (!validate(to)) throw WalletError::invalidAddress();
    // Amounts the ledger cannot take are refused here, before anything is asked.
    if (isRLUSD)
        requireSendableRLUSD(amountValue);
    else if (amountDrops > xrpl::maxDrops)
        throw WalletError::internalError(xrpAmountTooLarge);
    const XRPLNetwork network = currentNetwork();
    const std::string recipient(to);

    const auto feeResult = rpc(network, "fee", nlohmann::json::object(), stop);
    std::uint64_t fee = minFeeDrops;
    if (const auto* drops = member(feeResult, "drops")) {
        if (const auto* open = member(*drops, "open_ledger_fee")) fee = decimalText(*open).value_or(minFeeDrops);
    }
    fee = std::clamp(fee, minFeeDrops, maxFeeDrops);

    bool activates = false;
    if (isRLUSD) {
        if (!recipientHasRLUSDTrustline(network, recipient, stop)) throw WalletError::internalError(noTrustline);
    } else {
        const auto info = rpc(network, "account_info", accountParams(recipient), stop);
        if (isActNotFound(info)) {
            if (amountDrops < newAccountMinimumDrops) throw WalletError::internalError(firstPaymentTooSmall);
            activates = true;
        }
    }

    PreparedXRPLSend prepared;
    prepared.recipient = recipient;
    prepared.amountDrops = amountDrops;
    prepared.amountValue = std::string(amountValue);
    prepared.isRLUSD = isRLUSD;
    prepared.feeDrops = fee;
    prepared.activatesRecipient = activates;
    prepared.network = network;
    return prepared;
}

XRPLService::SigningContext XRPLService::signingContext(XRPLNetwork network, const std::string& address,
                                                        std::stop_token stop)
{
    const auto result = rpc(network, "account_info", accountParams(address), stop);
    const auto* data = member(result, "account_data");
    const auto* sequenceValue = data ? member(*data, "Sequence") : nullptr;
    const auto* ledgerValue = member(result, "ledger_index");
    constexpr std::uint64_t u32max = std::numeric_limits<std::uint32_t>::max();
    const auto sequence = sequenceValue ? unsignedNumber(*sequenceValue, u32max) : std::nullopt;
    // The bound must stay inside 32 bits.
    const auto ledger = ledgerValue ? unsignedNumber(*ledgerValue, u32max - ledgerWindow) : std::nullopt;
    if (!sequence || !ledger) throw WalletError::rpc(noSequence);
    return SigningContext{static_cast<std::uint32_t>(*sequence), static_cast<std::uint32_t>(*ledger + ledgerWindow)};
}

std::string XRPLService::submit(XRPLNetwork network, const std::string& blobHex, const std::string& ownHash,
                                std::stop_token stop)
{
    const auto result = rpc(network, "submit", {{"tx_blob", blobHex}}, stop);
    const std::string engine = textMember(result, "engine_result").value_or("unknown");
    if (engine != "tesSUCCESS" && !engine.starts_with("terQUEUED"))
        throw WalletError::rpc(textMember(result, "engine_result_message").value_or(engine));
    // The id of what we signed is ours to know; a server that names another one is not believed.
    const auto* txJson = member(result, "tx_json");
    const auto hash = txJson ? textMember(*txJson, "hash") : std::nullopt;
    if (hash && hash->size() == ownHash.size()) {
        bool same = true;
        for (std::size_t i = 0; i < ownHash.size(); ++i)
            same = same && std::toupper(static_cast<unsigned char>((*hash)[i])) == ownHash[i];
        if (same) return *hash;
    }
    return ownHash;
}

std::string XRPLService::send(const PreparedXRPLSend& prepared, std::string_view mnemonic, std::stop_token stop)
{
    const std::string address = requireAddress();
    const XRPLNetwork network = currentNetwork();
    if (prepared.network != network)
        throw WalletError::internalError("This send was reviewed on " + std::string(prepared.network.displayName())
                                         + ", but " + std::string(network.displayName())
                                         + " is selected now. Review the send again.");
    if (!hd::bip39::isValid(mnemonic)) throw WalletError::invalidMnemonic();

    xrpl::Payment payment;
    payment.account = accountOf(address);
    payment.destination = accountOf(prepared.recipient);
    if (prepared.isRLUSD) {
        payment.amount = rlusdAmount(requireSendableRLUSD(prepared.amountValue), prepared.network);
    } else {
        if (prepared.amountDrops > xrpl::maxDrops) throw WalletError::internalError(xrpAmountTooLarge);
        payment.amount = prepared.amountDrops;
    }
    payment.feeDrops = prepared.feeDrops;

    const auto context = signingContext(network, address, stop);
    payment.sequence = context.sequence;
    payment.lastLedgerSequence = context.lastLedger;
    const auto signedTx = signWithPhrase(payment, mnemonic);
    return submit(network, signedTx.blobHex, signedTx.hash, stop);
}

std::string XRPLService::createRLUSDTrustline(std::string_view mnemonic, std::stop_token stop)
{
    const std::string address = requireAddress();
    const XRPLNetwork network = currentNetwork();
    if (!hd::bip39::isValid(mnemonic)) throw WalletError::invalidMnemonic();

    xrpl::TrustSet trustSet;
    trustSet.account = accountOf(address);
    trustSet.limit = rlusdAmount(*xrpl::parseIssuedValue(rlusdTrustLimit).value, network);
    trustSet.feeDrops = trustSetFeeDrops;
    trustSet.flags = xrpl::tfSetNoRipple;

    const auto context = signingContext(network, address, stop);
    trustSet.sequence = context.sequence;
    trustSet.lastLedgerSequence = context.lastLedger;
    const auto signedTx = signWithPhrase(trustSet, mnemonic);
    return submit(network, signedTx.blobHex, signedTx.hash, stop);
}

bool XRPLService::validate(std::string_view address) { return xrpl::isValidClassicAddress(address); }

std::string XRPLService::formatXRP(std::uint64_t drops) { return TokenAmount::format(BigUInt(drops), xrpDecimals); }

std::optional<std::uint64_t> XRPLService::parseXRP(std::string_view text)
{
    const auto value = TokenAmount::parse(text, xrpDecimals);
    if (!value || *value > BigUInt(std::numeric_limits<std::uint64_t>::max())) return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

std::optional<std::string> XRPLService::validRLUSDAmount(std::string_view text)
{
    // Line breaks are trimmed too: a pasted "12.5\n" is the amount 12.5, not a text the ledger refuses.
    std::string trimmed(text::trimWhitespaceAndNewlines(text));
    for (char& c : trimmed)
        if (c == ',') c = '.';
    const auto units = TokenAmount::parse(trimmed, rlusdMaxDecimals);
    if (!units || *units == 0) return std::nullopt;
    // The ledger keeps 16 significant digits; more would be rounded, so they are refused.
    if (!xrpl::parseIssuedValue(trimmed).value) return std::nullopt;
    return trimmed;
}

std::optional<std::string> XRPLService::rlusdAmountProblem(std::string_view text)
{
    if (validRLUSDAmount(text)) return std::nullopt;
    std::string trimmed(text::trimWhitespaceAndNewlines(text));
    for (char& c : trimmed)
        if (c == ',') c = '.';
    const auto units = TokenAmount::parse(trimmed, rlusdMaxDecimals);
    if (!units || *units == 0) return "Enter an RLUSD amount above 0 with at most 15 decimal places.";
    if (xrpl::parseIssuedValue(trimmed).problem == xrpl::IssuedValueProblem::tooPrecise)
        return "The XRP Ledger keeps at most 16 significant digits of an RLUSD amount. Enter fewer digits.";
    return "This RLUSD amount is too large for the XRP Ledger.";
}

} // namespace tarnwell
