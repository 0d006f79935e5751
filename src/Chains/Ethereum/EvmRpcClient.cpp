#include "Chains/Ethereum/EvmRpcClient.h"

#include "Models/WalletError.h"
#include "Platform/HttpArrival.h"
#include "Platform/JsonReader.h"
#include "Utils/HexQuantity.h"
#include "Utils/Text.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace tarnwell {
namespace {

using Json = nlohmann::json;

std::string lowerCased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Whether `named` is the hash `ours`, "0x" or not, in either case.
bool sameHash(std::string_view named, std::string_view ours)
{
    const auto bare = [](std::string_view hash) {
        return hash.starts_with("0x") || hash.starts_with("0X") ? hash.substr(2) : hash;
    };
    named = bare(named);
    return !named.empty() && text::equalsIgnoringAsciiCase(named, bare(ours));
}

// The whole answers by which a node says its pool already holds this very transaction (a
// pool is keyed by hash). Anything else - "unknown transaction type", "account already
// exists" - is a refusal like any other, however alike the words.
bool saysAlreadyKnown(std::string_view message, std::string_view ourHash)
{
    const std::string m = lowerCased(std::string(text::trimWhitespaceAndNewlines(message)));
    static constexpr std::string_view whole[] = {
        "already known",                               // geth, reth, Nethermind
        "alreadyknown",                                // older Nethermind
        "alreadyknown: transaction is already known.", // older Nethermind
        "already_exists: already known",               // Erigon
        "known transaction",                           // Besu
        "transaction_already_known",                   // Besu's reason code
        "transaction already imported",                // anvil
    };
    for (std::string_view phrase : whole)
        if (m == phrase) return true;
    // Older geth names the hash: "known transaction: <hash>". Only ours counts.
    constexpr std::string_view named = "known transaction: ";
    return m.starts_with(named) && sameHash(std::string_view(m).substr(named.size()), ourHash);
}

bool saysNonceUsed(const std::string& message)
{
    const std::string m = lowerCased(message);
    return contains(m, "nonce too low") || contains(m, "nonce is too low") || contains(m, "oldnonce");
}

// Refusals of the transaction's own bytes that every node of the chain gives alike, whatever it
// holds and whatever its pool's settings: too little gas for its own data, more than a block
// holds. A refusal of fees, nonce or pool room may differ from node to node, and so may
// "invalid sender", which some nodes also give for another chain's id.
bool saysBytesRuledOut(const std::string& message)
{
    const std::string m = lowerCased(message);
    return contains(m, "intrinsic gas too low") || contains(m, "exceeds block gas limit")
        || contains(m, "insufficient gas for floor data gas cost");
}

// What a node's JSON-RPC error to a broadcast says of the transaction.
submission::Verdict readBroadcastError(const std::string& message, std::string_view ownHash)
{
    if (saysAlreadyKnown(message, ownHash)) return submission::Verdict::alreadyIn;
    // geth's "request timed out", a provider's upstream time-out: the node may have taken it.
    if (namesTimeOut(message)) return submission::Verdict::mayHaveArrived;
    if (saysNonceUsed(message)) return submission::Verdict::slotUsed;
    if (saysBytesRuledOut(message)) return submission::Verdict::ruledOut;
    return submission::Verdict::refused;
}

std::optional<BigUInt> readQuantity(const Json& value)
{
    if (!value.is_string()) return std::nullopt;
    return Hex::toInteger(value.get_ref<const std::string&>());
}

bool isRateLimit(const Json& error, const std::string& message)
{
    const auto code = error.find("code");
    if (code != error.end() && code->is_number()) {
        // Some servers write the code as a JSON float ("-32005.0"); it is still that integer.
        const double value = code->get<double>();
        if (value == -32005.0 || value == -32001.0) return true;
    }
    return lowerCased(message).find("rate") != std::string::npos;
}

// The outcome of one attempt on one endpoint.
// `failed`: what a failed attempt says of the request, read once (Platform/HttpArrival.h).
struct Attempt {
    enum class Kind { answer, retryable, rateLimited, fatal } kind;
    Json result;
    std::string message;
    submission::Verdict failed = submission::Verdict::refused;
};

Attempt readResponse(const HttpResponse& response)
{
    using submission::Verdict;
    // A node's own error status is its refusal of the request; only a gateway's leaves it open.
    if (response.status < 200 || response.status > 299)
        return {Attempt::Kind::retryable, nullptr, "HTTP " + std::to_string(response.status) + " from RPC endpoint.",
                arrivalOf(response.status) == Arrival::answered ? Verdict::refused : Verdict::mayHaveArrived};
    Json body = Json::parse(response.body, nullptr, false);
    if (body.is_discarded()) return {Attempt::Kind::retryable, nullptr, notJsonMessage, Verdict::mayHaveArrived};
    if (!body.is_object())
        return {Attempt::Kind::retryable, nullptr, "Malformed RPC response.", Verdict::mayHaveArrived};
    const auto error = body.find("error");
    if (error != body.end() && error->is_object()) {
        const auto message = error->find("message");
        std::string text = message != error->end() && message->is_string() ? message->get<std::string>() : "RPC error";
        const bool rateLimited = isRateLimit(*error, text);
        return {rateLimited ? Attempt::Kind::rateLimited : Attempt::Kind::fatal, nullptr, std::move(text)};
    }
    const auto result = body.find("result");
    if (result != body.end()) return {Attempt::Kind::answer, std::move(*result), {}};
    return {Attempt::Kind::retryable, nullptr, "RPC response missing result.", Verdict::mayHaveArrived};
}

std::string requestBody(std::int64_t id, const std::string& method, Json params)
{
    try {
        return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}.dump();
    } catch (const Json::exception&) {
        // Only text that is not UTF-8 can fail here; nothing is sent.
        throw WalletError::internalError("The request could not be encoded.");
    }
}

} // namespace

std::optional<BigUInt> EndpointChains::known(const std::string& url) const
{
    std::lock_guard lock(mutex_);
    const auto found = chains_.find(url);
    if (found == chains_.end()) return std::nullopt;
    return found->second;
}

void EndpointChains::remember(const std::string& url, const BigUInt& chainID)
{
    std::lock_guard lock(mutex_);
    chains_[url] = chainID;
}

EvmRpcClient::EvmRpcClient(std::vector<std::string> urls, std::shared_ptr<HttpClient> http,
                           std::shared_ptr<Clock> clock, std::chrono::milliseconds timeout)
    : urls_(std::move(urls)), http_(std::move(http)), clock_(std::move(clock)), timeout_(timeout)
{
}

std::vector<std::size_t> EvmRpcClient::orderedEndpoints()
{
    const auto now = clock_->now();
    std::lock_guard lock(mutex_);
    std::vector<std::size_t> healthy;
    std::vector<std::size_t> demoted;
    for (std::size_t i = 0; i < urls_.size(); ++i) {
        const auto entry = demotedUntil_.find(i);
        const bool isHealthy = entry == demotedUntil_.end() || entry->second < now;
        if (!isHealthy)
            demoted.push_back(i);
        else if (i != preferred_)
            healthy.push_back(i);
    }
    std::vector<std::size_t> order;
    order.reserve(urls_.size());
    if (preferred_ < urls_.size() && std::find(demoted.begin(), demoted.end(), preferred_) == demoted.end())
        order.push_back(preferred_);
    order.insert(order.end(), healthy.begin(), healthy.end());
    order.insert(order.end(), demoted.begin(), demoted.end());
    return order;
}

void EvmRpcClient::checkFirstEndpoint(FirstEndpointCheck check)
{
    std::lock_guard lock(mutex_);
    firstCheck_ = std::move(check);
    firstChecked_ = false;
    firstRefusal_.reset();
}

std::optional<std::string> EvmRpcClient::firstEndpointRefusal() const
{
    std::lock_guard lock(mutex_);
    return firstRefusal_;
}

EvmRpcClient::Check EvmRpcClient::checkEndpoint(std::size_t index, std::stop_token stop, std::string& failure)
{
    std::optional<FirstEndpointCheck> check;
    {
        std::lock_guard lock(mutex_);
        if (index != 0 || !firstCheck_ || firstChecked_) return Check::serves;
        if (firstRefusal_) return Check::passedOver;
        check = firstCheck_;
    }
    const std::string& url = urls_[index];
    std::optional<BigUInt> chain = check->chains ? check->chains->known(url) : std::nullopt;
    if (!chain) {
        std::int64_t id;
        {
            std::lock_guard lock(mutex_);
            id = nextID_++;
        }
        HttpRequest httpRequest;
        httpRequest.method = "POST";
        httpRequest.url = url;
        httpRequest.headers = {{"Content-Type", "application/json"}};
        httpRequest.body = requestBody(id, "eth_chainId", Json::array());
        httpRequest.timeout = timeout_;
        Attempt outcome;
        try {
            outcome = readResponse(http_->send(httpRequest, stop));
        } catch (const HttpCancelled&) {
            throw;
        } catch (const std::exception& error) {
            if (stop.stop_requested()) throw HttpCancelled();
            outcome = {Attempt::Kind::retryable, nullptr, error.what()};
        }
        if (outcome.kind == Attempt::Kind::answer) chain = readQuantity(outcome.result);
        if (!chain) {
            // A node that answers but will not name its chain is taken at its word; one that
            // does not answer is not used for this call and asked again at the next.
            if (outcome.kind == Attempt::Kind::retryable || outcome.kind == Attempt::Kind::rateLimited) {
                failure = outcome.message;
                return Check::noAnswer;
            }
            std::lock_guard lock(mutex_);
            firstChecked_ = true;
            return Check::serves;
        }
        if (check->chains) check->chains->remember(url, *chain);
    }
    std::lock_guard lock(mutex_);
    if (*chain == check->chainID) {
        firstChecked_ = true;
        return Check::serves;
    }
    firstRefusal_ = "The custom endpoint serves another chain (chain ID " + bigint::toDecimal(*chain) + "), not "
                  + check->networkName + ".";
    return Check::passedOver;
}

void EvmRpcClient::demote(std::size_t index)
{
    const auto until = clock_->now() + demotionTime;
    std::lock_guard lock(mutex_);
    demotedUntil_[index] = until;
}

Json EvmRpcClient::request(const std::string& method, Json params, std::stop_token stop,
                           std::vector<submission::Answer>* answers, ReadError readError, std::string_view ownHash)
{
    using submission::Answer;
    using submission::Verdict;
    std::int64_t id;
    {
        std::lock_guard lock(mutex_);
        id = nextID_++;
    }
    // One body for the whole call: every retry and endpoint sends the same bytes.
    const std::string body = requestBody(id, method, std::move(params));
    const auto record = [&](Verdict verdict, const std::string& message) {
        if (answers) answers->push_back(Answer::of(verdict, WalletError::rpc(message)));
    };

    std::string lastFailure = "Unreachable RPC endpoint.";
    for (const std::size_t index : orderedEndpoints()) {
        if (stop.stop_requested()) throw HttpCancelled();
        switch (checkEndpoint(index, stop, lastFailure)) {
        case Check::serves: break;
        case Check::passedOver: continue;
        case Check::noAnswer: demote(index); continue;
        }
        HttpRequest httpRequest;
        httpRequest.method = "POST";
        httpRequest.url = urls_[index];
        httpRequest.headers = {{"Content-Type", "application/json"}};
        httpRequest.body = body;
        httpRequest.timeout = timeout_;

        // At most two attempts; a rate-limit answer moves on at once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (stop.stop_requested()) throw HttpCancelled();
            Attempt outcome;
            try {
                outcome = readResponse(http_->send(httpRequest, stop));
            } catch (const HttpCancelled&) {
                throw;
            } catch (const HttpTransportError& error) {
                if (stop.stop_requested()) throw HttpCancelled();
                outcome = {Attempt::Kind::retryable, nullptr, error.what(), submission::verdictOf(arrivalOf(error))};
            } catch (const std::exception& error) {
                if (stop.stop_requested()) throw HttpCancelled();
                outcome = {Attempt::Kind::retryable, nullptr, error.what(), Verdict::mayHaveArrived};
            }
            if (outcome.kind == Attempt::Kind::answer) {
                if (answers) answers->push_back(Answer::accepted());
                std::lock_guard lock(mutex_);
                preferred_ = index;
                return std::move(outcome.result);
            }
            if (outcome.kind == Attempt::Kind::fatal) {
                record(readError ? readError(outcome.message, ownHash) : Verdict::refused, outcome.message);
                throw WalletError::rpc(outcome.message);
            }
            record(outcome.failed, outcome.message);
            lastFailure = outcome.message;
            if (outcome.kind == Attempt::Kind::rateLimited) break;
            if (attempt == 0 && !clock_->sleepFor(retryPause, stop)) throw HttpCancelled();
        }
        demote(index);
    }
    throw WalletError::rpc(lastFailure);
}

BigUInt EvmRpcClient::quantity(const std::string& method, Json params, std::stop_token stop)
{
    const Json result = request(method, std::move(params), stop);
    auto value = readQuantity(result);
    if (!value) throw WalletError::rpc("Unexpected result for " + method + ".");
    return std::move(*value);
}

BigUInt EvmRpcClient::chainID(std::stop_token stop) { return quantity("eth_chainId", Json::array(), stop); }

BigUInt EvmRpcClient::balance(std::string_view address, std::stop_token stop)
{
    return quantity("eth_getBalance", Json::array({std::string(address), "latest"}), stop);
}

std::string EvmRpcClient::call(std::string_view to, ByteView data, std::stop_token stop)
{
    Json params = Json::array({Json{{"to", std::string(to)}, {"data", Hex::string(data)}}, "latest"});
    const Json result = request("eth_call", std::move(params), stop);
    if (!result.is_string()) throw WalletError::rpc("Unexpected result for eth_call.");
    return result.get<std::string>();
}

BigUInt EvmRpcClient::transactionCount(std::string_view address, std::stop_token stop)
{
    return quantity("eth_getTransactionCount", Json::array({std::string(address), "pending"}), stop);
}

BigUInt EvmRpcClient::estimateGas(std::string_view from, std::string_view to, const BigUInt& valueWei, ByteView data,
                                  std::stop_token stop)
{
    Json object{{"from", std::string(from)}, {"to", std::string(to)}};
    if (valueWei > 0) object["value"] = Hex::quantity(valueWei);
    if (!data.empty()) object["data"] = Hex::string(data);
    return quantity("eth_estimateGas", Json::array({std::move(object)}), stop);
}

BigUInt EvmRpcClient::gasPrice(std::stop_token stop) { return quantity("eth_gasPrice", Json::array(), stop); }

BigUInt EvmRpcClient::maxPriorityFeePerGas(std::stop_token stop)
{
    return quantity("eth_maxPriorityFeePerGas", Json::array(), stop);
}

BigUInt EvmRpcClient::latestBaseFee(std::stop_token stop)
{
    const Json block = request("eth_getBlockByNumber", Json::array({"latest", false}), stop);
    if (block.is_object()) {
        const auto fee = block.find("baseFeePerGas");
        if (fee != block.end()) {
            if (auto value = readQuantity(*fee)) return std::move(*value);
        }
    }
    throw WalletError::rpc("Latest block has no base fee.");
}

std::string EvmRpcClient::sendRawTransaction(ByteView signedTransaction, std::stop_token stop)
{
    const Json result = request("eth_sendRawTransaction", Json::array({Hex::string(signedTransaction)}), stop);
    if (!result.is_string()) throw WalletError::rpc("Broadcast returned no transaction hash.");
    return result.get<std::string>();
}

void EvmRpcClient::submitRawTransaction(ByteView signedTransaction, std::string_view ownHash,
                                        std::vector<submission::Answer>& answers, std::stop_token stop)
{
    try {
        const Json result = request("eth_sendRawTransaction", Json::array({Hex::string(signedTransaction)}), stop,
                                    &answers, readBroadcastError, ownHash);
        // An answer, but not this transaction's hash (none, an empty one, another's): it says
        // nothing either way, and the send is never reported under another hash.
        if (!result.is_string())
            answers.back() = submission::Answer::of(submission::Verdict::mayHaveArrived,
                                                    WalletError::rpc("Broadcast returned no transaction hash."));
        else if (!sameHash(result.get_ref<const std::string&>(), ownHash))
            answers.back() = submission::Answer::of(submission::Verdict::mayHaveArrived,
                                                    WalletError::rpc("Broadcast returned another transaction hash."));
    } catch (const WalletError& error) {
        if (answers.empty()) answers.push_back(submission::Answer::of(submission::Verdict::notSent, error));
    }
}

std::optional<EvmRpcClient::Receipt> EvmRpcClient::transactionReceipt(std::string_view hash, std::stop_token stop)
{
    const Json result = request("eth_getTransactionReceipt", Json::array({std::string(hash)}), stop);
    if (!result.is_object()) return std::nullopt;
    const auto status = result.find("status");
    if (status == result.end() || !status->is_string()) return std::nullopt;
    Receipt receipt;
    const auto statusValue = readQuantity(*status);
    receipt.succeeded = statusValue && *statusValue == 1;
    const auto block = result.find("blockNumber");
    if (block != result.end()) receipt.blockNumber = readQuantity(*block);
    return receipt;
}

submission::Finding EvmRpcClient::findTransaction(std::string_view hash, std::stop_token stop)
{
    const Json result = request("eth_getTransactionByHash", Json::array({std::string(hash)}), stop);
    if (result.is_null()) return submission::Finding::notFound();
    // Only an answer about this very transaction counts: an object about another one, or one
    // that names none, is no answer, neither found nor not found.
    const auto held = result.find("hash"); // end() where the result is no object
    if (held != result.end() && held->is_string() && sameHash(held->get_ref<const std::string&>(), hash))
        return submission::Finding::sent();
    return submission::Finding::noAnswer();
}

} // namespace tarnwell
