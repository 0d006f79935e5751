/*
 * Talks to a TronGrid node over HTTP and reads its JSON answers without relying on their shape.
 * Queries go through post, which retries with a growing pause, or through get, which tries once. A
 * broadcast is sent once, and its reply is sorted into a verdict. findTransaction asks the pending
 * pool and then the block store. Every call shares one HTTP client, clock, base URL and stop
 * token.
 */
#include "Chains/Tron/TronGridClient.h"

#include "Models/WalletError.h"
#include "Platform/Base64.h"
#include "Platform/HttpArrival.h"
#include "Platform/JsonReader.h"
#include "Utils/Hex.h"
#include "Utils/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace tarnwell::tron {
namespace {

using json = nlohmann::json;

constexpr const char* malformedReply = "Malformed TronGrid response.";
constexpr const char* rateLimited = "TronGrid rate limit — retrying.";

// A JSON number that is a whole value within the range of T; nullopt otherwise.
template <class T>
std::optional<T> wholeNumber(const json& value)
{
    // Unsigned JSON numbers only need the upper bound; for T = std::int32_t, 3000000000 gives
    // nullopt.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
        return static_cast<T>(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        // Comparisons go through int64 and uint64 so no signed value is compared with an unsigned
        // one; -1 for an unsigned T is refused before them.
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
        // Whole floats in range pass, so 1e3 gives 1000, while 1.5, NaN and, for std::int64_t,
        // 9.3e18 (at or above 2^63) give nullopt.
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

// Strict UTF-8 check. The length from each lead byte and every continuation byte are checked, then
// overlong forms, code points past U+10FFFF and surrogates are refused; a sequence cut off by the
// end of the text also fails.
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
        // Continuation bytes (10xxxxxx) and F8 to FF cannot start a character, so they fall
        // through to the final return false.
        if ((c & 0xE0) == 0xC0)
            length = 2, point = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            length = 3, point = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            length = 4, point = c & 0x07;
        else
            return false;
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = point << 6 | (next & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // smallest is indexed by length, so C0 80 decodes to 0, which is below 0x80, and is
        // refused as overlong.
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
    // An even-length text was tried as hex first, so "4f4b" gives OK even though it is also valid
    // Base64; only a text that failed as hex is read as Base64.
    if (!bytes) bytes = base64::decode(text);
    // An empty decode gives nullopt, so the caller falls back on the code.
    if (!bytes || bytes->empty()) return std::nullopt;
    std::string message(bytes->begin(), bytes->end());
    // Binary data that is not UTF-8 text is never passed on as a message.
    if (!isValidUtf8(message)) return std::nullopt;
    return message;
}

std::optional<BlockHeader> referenceBlock(const json& reply)
{
    const auto header = reply.find("block_header");
    if (header == reply.end() || !header->is_object()) return std::nullopt;
    const auto raw = header->find("raw_data");
    if (raw == header->end() || !raw->is_object()) return std::nullopt;
    const auto id = reply.find("blockID");
    // blockID must be present as a string, or the whole reply is refused.
    if (id == reply.end() || !id->is_string()) return std::nullopt;
    const auto number = field<std::int64_t>(*raw, "number");
    const auto version = field<std::int32_t>(*raw, "version");
    const auto timestamp = field<std::int64_t>(*raw, "timestamp");
    // Each of these must be a whole number within its field's range; a missing or fractional one
    // refuses the reply.
    if (!number || !version || !timestamp) return std::nullopt;
    BlockHeader block;
    block.number = *number;
    block.version = *version;
    block.timestamp = *timestamp;
    for (auto [key, target] : {std::pair{"txTrieRoot", &block.txTrieRoot}, std::pair{"parentHash", &block.parentHash},
                               std::pair{"witness_address", &block.witnessAddress}}) {
        const auto text = raw->find(key);
        // Each of the three must exist as a string, even though its hex may still fail to decode.
        if (text == raw->end() || !text->is_string()) return std::nullopt;
        // Bytes that do not decode hash as empty, which only costs a refused reference.
        *target = Hex::data(text->get_ref<const std::string&>()).value_or(Bytes{});
    }
    return block;
}

// The result of the transaction's contract where it is a failure: its code ("OUT_OF_ENERGY"),
// or empty for a text that is no code. No result yet, "SUCCESS" or protobuf's unset "DEFAULT"
// is none.
std::optional<std::string> contractFailure(const json& transaction)
{
    const auto ret = transaction.find("ret");
    if (ret == transaction.end() || !ret->is_array() || ret->empty() || !ret->front().is_object()) return std::nullopt;
    const auto result = ret->front().find("contractRet");
    if (result == ret->front().end() || !result->is_string()) return std::nullopt;
    const auto& code = result->get_ref<const std::string&>();
    if (code.empty() || code == "SUCCESS" || code == "DEFAULT") return std::nullopt;
    // A code is at most 64 capitals, digits or underscores, so "OUT_OF_ENERGY" comes back as it is
    // and "out of gas" comes back as an empty string.
    const bool isCode = code.size() <= 64 && std::all_of(code.begin(), code.end(), [](char c) {
                            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                        });
    return isCode ? code : std::string();
}

json parseBody(const std::string& body)
{
    // The false argument turns off exceptions, so a parse error yields a discarded value instead
    // of throwing.
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) throw DecodingError();
    return parsed;
}

} // namespace

DecodingError::DecodingError() : std::runtime_error(notJsonMessage) { }

TronGridClient::TronGridClient(std::shared_ptr<HttpClient> http, std::shared_ptr<Clock> clock, std::string base,
                               std::stop_token stop)
    : http_(std::move(http)), clock_(std::move(clock)), base_(std::move(base)), stop_(std::move(stop))
{
}

// Makes up to postAttempts tries. A 403, a reply that is not a JSON object and a transport error
// are retried, and so is any status of 500 or more when onlySuccess is set. Any other status, 400
// included, returns its object as the answer. When every try fails, the last failure is thrown.
json TronGridClient::post(std::string_view path, const nlohmann::ordered_json& body, bool onlySuccess)
{
    HttpRequest request;
    request.method = "POST";
    request.url = base_ + std::string(path);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.dump();
    request.timeout = requestTimeout;

    std::optional<WalletError> failure;
    for (int attempt = 0; attempt < postAttempts; ++attempt) {
        // The pause grows linearly: retryStep before the second try, twice that before the third.
        if (attempt > 0) {
            // A cancelled pause is not waited out; the next attempt notices the cancellation.
            clock_->sleepFor(retryStep * attempt, stop_);
        }
        try {
            const HttpResponse response = http_->send(request, stop_);
            if (response.status == 403) {
                failure = WalletError::rpc(rateLimited);
                continue;
            }
            if (onlySuccess && response.status >= 500) {
                failure =
                    WalletError::rpc("TronGrid answered with HTTP status " + std::to_string(response.status) + ".");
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
            // Only transport errors are caught; any other exception from send or from the pause
            // leaves at once.
            failure = WalletError::rpc(error.what());
        }
    }
    throw *failure;
}

// Makes one attempt with no status check. Any JSON object is the answer, a body that is not JSON
// throws DecodingError, and transport errors reach the caller.
json TronGridClient::get(std::string_view path)
{
    HttpRequest request;
    request.method = "GET";
    request.url = base_ + std::string(path);
    request.timeout = requestTimeout;
    const HttpResponse response = http_->send(request, stop_);
    json parsed = parseBody(response.body);
    if (!parsed.is_object()) throw WalletError::rpc(malformedReply);
    return parsed;
}

TronGridClient::AccountBalances TronGridClient::accountBalances(std::string_view address,
                                                                std::string_view tokenContract)
{
    const json reply = get("/v1/accounts/" + std::string(address));

    const auto data = reply.find("data");
    // Every entry of data must be an object, or the whole query fails, even though only the first
    // entry is read.
    if (data == reply.end() || !data->is_array()) throw WalletError::rpc("TronGrid account query failed.");
    for (const auto& entry : *data)
        if (!entry.is_object()) throw WalletError::rpc("TronGrid account query failed.");

    AccountBalances balances;
    if (data->empty()) return balances;
    const json& account = data->front();
    // A missing, negative or fractional balance counts as 0 sun.
    balances.sun = field<std::uint64_t>(account, "balance").value_or(0);

    const auto tokens = account.find("trc20");
    if (tokens == account.end() || !tokens->is_array()) return balances;
    // Any malformed token entry or non-string value leaves the token units at their default, while
    // the sun balance stands.
    for (const auto& entry : *tokens) {
        if (!entry.is_object()) return balances;
        for (const auto& [key, value] : entry.items())
            if (!value.is_string()) return balances;
    }
    const std::string contract(tokenContract);
    // Each entry maps contract addresses to decimal strings. A later match overwrites an earlier
    // one, and a string that decimalUInt64 rejects leaves the previous value.
    for (const auto& entry : *tokens) {
        const auto value = entry.find(contract);
        if (value == entry.end()) continue;
        if (const auto units = text::decimalUInt64(value->get_ref<const std::string&>())) balances.tokenUnits = *units;
    }
    return balances;
}

bool TronGridClient::accountExists(std::string_view address)
{
    const json reply = post("/wallet/getaccount", {{"address", std::string(address)}, {"visible", true}});
    // post also returns objects from error statuses, so the answer rests only on whether address
    // is present.
    return reply.contains("address");
}

std::optional<std::uint64_t> TronGridClient::triggerConstantContract(std::string_view owner, std::string_view contract,
                                                                     std::string_view functionSelector,
                                                                     std::string_view parameter)
{
    // ordered_json keeps the keys in this order in the request, and visible true marks the
    // addresses as Base58 text.
    const nlohmann::ordered_json body = {
        {"owner_address", std::string(owner)},
        {"contract_address", std::string(contract)},
        {"function_selector", std::string(functionSelector)},
        {"parameter", std::string(parameter)},
        {"visible", true},
    };
    const json reply = post("/wallet/triggerconstantcontract", body);
    const auto used = reply.find("energy_used");
    if (used == reply.end()) return std::nullopt;
    // A figure beyond 64 bits arrives as a float; it is a cost too large, not a missing one.
    if (used->is_number_float() && used->get<double>() >= 0x1p64) return std::numeric_limits<std::uint64_t>::max();
    // A missing energy_used gives nullopt, and so does a negative or fractional figure, through
    // wholeNumber.
    return wholeNumber<std::uint64_t>(*used);
}

std::optional<BlockHeader> TronGridClient::nowBlock()
{
    // A reply of the wrong shape gives nullopt, while failures from post are thrown.
    return referenceBlock(post("/wallet/getnowblock", nlohmann::ordered_json::object()));
}

submission::Answer TronGridClient::submitTransaction(const Transaction& transaction, ByteView signature)
{
    using submission::Answer;
    using submission::Verdict;
    // The broadcast is built here and sent once, outside post's retry loop. answeredOnTheWay
    // returns a verdict when the send itself decides one; otherwise the reply is read from
    // response.
    HttpRequest request;
    request.method = "POST";
    request.url = base_ + "/wallet/broadcasttransaction";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = transaction.broadcastJson(signature).dump();
    request.timeout = requestTimeout;
    HttpResponse response;
    if (auto answer = submission::answeredOnTheWay([&] { return http_->send(request, stop_); }, response))
        return *answer;
    const json reply = json::parse(response.body, nullptr, false);
    // Once the request is sent, an unreadable reply leaves open whether the node took the
    // transaction, so neither accepted nor refused is claimed.
    if (reply.is_discarded()) return Answer::of(Verdict::mayHaveArrived, DecodingError());
    if (!reply.is_object()) return Answer::of(Verdict::mayHaveArrived, WalletError::rpc("Broadcast failed."));

    const auto result = reply.find("result");
    // Only a boolean result of true means acceptance; false, a missing result or another type goes
    // on to the refusal.
    if (result != reply.end() && result->is_boolean() && result->get<bool>()) return Answer::accepted();
    const auto code = reply.find("code");
    const bool hasCode = code != reply.end() && code->is_string();
    // DUP_TRANSACTION_ERROR means the node already holds this transaction, so the verdict is
    // alreadyIn rather than refused.
    const Verdict verdict = hasCode && code->get_ref<const std::string&>() == "DUP_TRANSACTION_ERROR"
                              ? Verdict::alreadyIn
                              : Verdict::refused;
    // The error text is chosen in order: the decoded message first, then the code, then a fixed
    // fallback.
    if (auto message = refusalMessage(reply)) return Answer::of(verdict, WalletError::rpc(std::move(*message)));
    // An empty code says no more than the fallback does.
    if (hasCode && !code->get_ref<const std::string&>().empty())
        return Answer::of(verdict, WalletError::rpc(code->get<std::string>()));
    return Answer::of(verdict, WalletError::rpc("Broadcast rejected."));
}

// Asks the pending pool first, then confirmed transactions. onlySuccess makes post retry server
// errors instead of reading them as an answer.
submission::Finding TronGridClient::findTransaction(std::string_view txid)
{
    // Both answer an empty object for an id they do not hold.
    for (const auto& [path, inABlock] :
         {std::pair{"/wallet/gettransactionfrompending", false}, std::pair{"/wallet/gettransactionbyid", true}}) {
        const json reply = post(path, {{"value", std::string(txid)}}, true);
        // An empty object means this path does not hold the transaction; when both paths answer
        // empty, the result is notFound.
        if (reply.is_object() && reply.empty()) continue;
        const auto id = reply.is_object() ? reply.find("txID") : reply.end();
        // An answer about another transaction, or in no shape of the API's, says nothing of ours.
        if (id == reply.end() || !id->is_string() || id->get_ref<const std::string&>() != txid)
            throw WalletError::rpc("TronGrid's answer does not name this transaction.");
        // Until it is in a block its result is not final: only the block's stands.
        if (!inABlock) return submission::Finding::sent();
        const std::optional<std::string> failure = contractFailure(reply);
        // A missing or successful contract result counts as sent.
        if (!failure) return submission::Finding::sent();
        const std::string named = "The transaction " + std::string(txid) + " failed on the network";
        // An empty failure gives "The transaction <id> failed on the network.", and a code such as
        // OUT_OF_ENERGY is appended after a colon.
        return submission::Finding::failed(
            WalletError::internalError(failure->empty() ? named + "." : named + ": " + *failure + "."));
    }
    return submission::Finding::notFound();
}

} // namespace tarnwell::tron
