/*
 * Speaks Solana JSON-RPC through one HttpClient, and every public method goes through call. call
 * builds the request with an id that grows by one per call, then posts it and sorts the reply: a
 * gateway status, a JSON-RPC error, a non-2xx status, an unreadable body, or the "result" member.
 * The anonymous helpers check each reply's shape and route every mismatch to unreadable.
 * submitTransaction turns the exceptions of sendTransaction into a submission::Answer through
 * verdictOf.
 */
#include "Chains/Solana/RpcClient.h"

#include "Chains/Solana/SolanaError.h"
#include "Platform/Base64.h"
#include "Platform/HttpArrival.h"

#include <nlohmann/json.hpp>

namespace tarnwell::sol {
namespace {

using nlohmann::json;

// Every shape mismatch below ends here, so a malformed reply always surfaces as invalidResponse,
// which verdictOf maps to mayHaveArrived.
[[noreturn]] void unreadable()
{
    throw SolanaError(SolanaError::Kind::invalidResponse, "The Solana node sent an answer that could not be read.");
}

// Throws on a non-object parent or a missing name instead of yielding null json, so calls like
// member(member(x, "value"), "amount") need no checks between steps.
const json& member(const json& object, const char* name)
{
    if (!object.is_object()) unreadable();
    auto found = object.find(name);
    if (found == object.end()) unreadable();
    return *found;
}

// Accepts an integer whether the json holds it as unsigned or as signed. Negative, fractional and
// non-numeric values are unreadable.
std::uint64_t unsignedValue(const json& value)
{
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    unreadable();
}

// The returned reference points into `value`, so it is valid only while that json lives.
const std::string& textValue(const json& value)
{
    if (!value.is_string()) unreadable();
    return value.get_ref<const std::string&>();
}

// A blockhash or owner must be Base58 of exactly 32 bytes; anything else counts as an unreadable
// reply, not an invalid key.
PublicKey keyValue(const json& value)
{
    auto key = PublicKey::fromBase58(textValue(value));
    if (!key) unreadable();
    return *key;
}

// The config object passed to each read that accepts one, so all those reads see the same
// "confirmed" state.
json readConfig() { return json{{"commitment", std::string(commitment)}}; }

SolanaError statusError(int status)
{
    return SolanaError(SolanaError::Kind::httpStatus,
                       "The Solana node answered with HTTP status " + std::to_string(status) + ".", status);
}

// Decides what an exception from sendTransaction says about whether the node took the transaction.
// Only rpc errors are read by text: "already been processed" gives alreadyIn, a missing blockhash
// gives slotUsed, and a provider timeout gives mayHaveArrived. For example, a message containing
// "Blockhash not found" maps to slotUsed.
submission::Verdict verdictOf(const SolanaError& error)
{
    using submission::Verdict;
    switch (error.kind()) {
    case SolanaError::Kind::invalidResponse: return Verdict::mayHaveArrived;
    case SolanaError::Kind::httpStatus:
        // The node's own error status is its refusal of the request; only a gateway's leaves it open.
        return arrivalOf(static_cast<int>(error.code())) == Arrival::answered ? Verdict::refused
                                                                              : Verdict::mayHaveArrived;
    case SolanaError::Kind::rpc: {
        // For Kind::rpc, what() holds the node's own message or the default text. The
        // already-processed test runs first, so it wins when both phrases appear.
        const std::string_view text = error.what();
        for (std::string_view held : {"already been processed", "AlreadyProcessed"})
            if (text.find(held) != std::string_view::npos) return Verdict::alreadyIn;
        for (std::string_view used : {"Blockhash not found", "BlockhashNotFound"})
            if (text.find(used) != std::string_view::npos) return Verdict::slotUsed;
        // A provider's word that its node did not answer in time: the node may have it.
        if (namesTimeOut(text)) return Verdict::mayHaveArrived;
        return Verdict::refused;
    }
    // Any other kind, such as missingSigner or transactionTooLarge, means nothing was sent, so it
    // is a refusal.
    default: return Verdict::refused;
    }
}

} // namespace

RpcClient::RpcClient(std::shared_ptr<HttpClient> http, std::string endpoint, std::stop_token stop,
                     std::chrono::milliseconds timeout)
    : http_(std::move(http)), endpoint_(std::move(endpoint)), stop_(std::move(stop)), timeout_(timeout)
{
}

json RpcClient::call(const std::string& method, const json& params)
{
    // Ids start at 1 and grow with each call on this client.
    json body = {{"jsonrpc", "2.0"}, {"id", nextId_++}, {"method", method}, {"params", params}};
    HttpRequest request;
    request.method = "POST";
    request.url = endpoint_;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.dump();
    request.timeout = timeout_;
    // Transport failures from send propagate unchanged; only the status and body are read here.
    HttpResponse response = http_->send(request, stop_);

    // A gateway's status says nothing of what the node behind it did, whatever its body holds.
    if (arrivalOf(response.status) != Arrival::answered) throw statusError(response.status);
    // Parses without exceptions: a body that is not JSON, such as an HTML error page, becomes a
    // discarded value. That value skips the error block, so the status check below still reports
    // it.
    json reply = json::parse(response.body, nullptr, false);
    // Otherwise a JSON-RPC error says more than the status line, so read it first.
    if (reply.is_object()) {
        auto error = reply.find("error");
        // A present but null "error" is treated as absent, so the reply goes on to the result.
        if (error != reply.end() && !error->is_null()) {
            std::string message = "The Solana node returned an error.";
            // The code stays 0 when "code" is missing or is not an integer, and the default
            // message stays when "message" is missing, empty or not text.
            long long code = 0;
            if (error->is_object()) {
                auto text = error->find("message");
                if (text != error->end() && text->is_string() && !text->get_ref<const std::string&>().empty())
                    message = text->get<std::string>();
                auto number = error->find("code");
                if (number != error->end() && number->is_number_integer()) code = number->get<long long>();
            }
            throw SolanaError(SolanaError::Kind::rpc, message, code);
        }
    }
    // Example: a 500 with a JSON-RPC error body throws Kind::rpc above, while a 500 with no
    // "error" member throws httpStatus here.
    if (response.status < 200 || response.status > 299) throw statusError(response.status);
    if (reply.is_discarded() || !reply.is_object()) unreadable();
    // Returns a copy of "result". A present but null result is returned as null json, not refused.
    return member(reply, "result");
}

std::uint64_t RpcClient::getBalance(const PublicKey& account)
{
    // Lamports sit under "value" because the node wraps commitment-aware reads in a context
    // object.
    json result = call("getBalance", json::array({account.toBase58(), readConfig()}));
    return unsignedValue(member(result, "value"));
}

std::string RpcClient::getTokenAccountBalance(const PublicKey& tokenAccount)
{
    json result = call("getTokenAccountBalance", json::array({tokenAccount.toBase58(), readConfig()}));
    // Kept as decimal text; it is not parsed, so it may exceed 64 bits.
    return textValue(member(member(result, "value"), "amount"));
}

std::optional<AccountInfo> RpcClient::getAccountInfo(const PublicKey& account, bool withData)
{
    json config = readConfig();
    config["encoding"] = "base64";
    // A zero-length slice still comes back in the base64 form below, decoding to empty data while
    // lamports, owner and executable stay filled.
    if (!withData) config["dataSlice"] = {{"offset", 0}, {"length", 0}};
    json result = call("getAccountInfo", json::array({account.toBase58(), config}));
    const json& value = member(result, "value");
    // A null value means the node has no such account. This is the only case that returns nullopt;
    // any other bad shape throws.
    if (value.is_null()) return std::nullopt;

    AccountInfo info;
    info.lamports = unsignedValue(member(value, "lamports"));
    info.owner = keyValue(member(value, "owner"));
    const json& executable = member(value, "executable");
    if (!executable.is_boolean()) unreadable();
    info.executable = executable.get<bool>();
    // ["<base64>", "base64"]
    const json& data = member(value, "data");
    // Only the two-element base64 form is accepted, because the request asked for "encoding":
    // "base64".
    if (!data.is_array() || data.size() != 2 || textValue(data[1]) != "base64") unreadable();
    auto bytes = base64::decode(textValue(data[0]));
    if (!bytes) unreadable();
    info.data = std::move(*bytes);
    return info;
}

std::uint64_t RpcClient::getMinimumBalanceForRentExemption(std::uint64_t dataLength)
{
    // This method's result is a bare number, with no "value" wrapper.
    return unsignedValue(call("getMinimumBalanceForRentExemption", json::array({dataLength, readConfig()})));
}

LatestBlockhash RpcClient::getLatestBlockhash()
{
    json result = call("getLatestBlockhash", json::array({readConfig()}));
    const json& value = member(result, "value");
    // The blockhash is parsed as a PublicKey because it is Base58 of 32 bytes too.
    return {keyValue(member(value, "blockhash")), unsignedValue(member(value, "lastValidBlockHeight"))};
}

std::string RpcClient::sendTransaction(ByteView wire)
{
    json config = {{"encoding", "base64"}, {"preflightCommitment", std::string(commitment)}};
    // The wire bytes go out as base64, to match the encoding set in the config. The result is
    // expected to be the signature as text.
    return textValue(call("sendTransaction", json::array({base64::encode(wire), config})));
}

submission::Answer RpcClient::submitTransaction(ByteView wire, std::string_view signature)
{
    // Every outcome becomes an Answer: accepted only when the echoed signature equals `signature`,
    // otherwise a verdict on whether the node may hold it.
    try {
        // The node answers with the signature it took: another one is about another transaction.
        if (sendTransaction(wire) != signature)
            return submission::Answer::of(submission::Verdict::mayHaveArrived,
                                          SolanaError(SolanaError::Kind::invalidResponse,
                                                      "The Solana node's answer does not name this transaction."));
        return submission::Answer::accepted();
    } catch (const HttpTransportError& error) {
        // The transport error is passed to submission::Answer::ofTransport, which decides its
        // verdict.
        return submission::Answer::ofTransport(error);
    } catch (const SolanaError& error) {
        return submission::Answer::of(verdictOf(error), error);
    }
}

std::optional<SignatureStatus> RpcClient::getSignatureStatus(const std::string& signature)
{
    // searchTransactionHistory lets the node look past its recent cache, so an older signature is
    // still found.
    json result =
        call("getSignatureStatuses", json::array({json::array({signature}), json{{"searchTransactionHistory", true}}}));
    const json& value = member(result, "value");
    if (!value.is_array() || value.size() != 1) unreadable();
    // A null entry means the node has not seen the signature; that is not an error.
    if (value[0].is_null()) return std::nullopt;
    if (!value[0].is_object()) unreadable();
    const auto err = value[0].find("err");
    // An object without "err" counts as not failed, the same as "err": null.
    return SignatureStatus{err != value[0].end() && !err->is_null()};
}

} // namespace tarnwell::sol
