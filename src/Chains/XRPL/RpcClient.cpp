/*
 * Sends JSON-RPC requests to the ledger's servers and reads the account, trust-line, fee,
 * submission and transaction replies into plain structs. call tries servers_ in order and returns
 * the first reply that holds a "result" object. If none does, it throws the last failure, and it
 * can record an answer for each server it passes over. submit builds on those recorded answers, so
 * every server's likely outcome reaches the caller. The readers take a missing or mistyped field
 * as absent rather than as a failure.
 */
#include "Chains/XRPL/RpcClient.h"

#include "Chains/XRPL/EngineResult.h"

#include "Models/WalletError.h"
#include "Platform/HttpArrival.h"
#include "Platform/JsonReader.h"
#include "Utils/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <limits>

namespace tarnwell::xrpl {
namespace {

using nlohmann::json;

// nullptr for a non-object or an absent key; the pointer points into `object` and is valid only
// while it lives.
const json* member(const json& object, const char* key)
{
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Only a JSON string counts; a number at the key reads as absent.
std::optional<std::string> textMember(const json& object, const char* key)
{
    const auto* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// A decimal unsigned 64-bit number written as JSON text ("1500000").
std::optional<std::uint64_t> decimalMember(const json& object, const char* key)
{
    const auto text = textMember(object, key);
    // A leading plus is refused before the text reaches text::decimalUInt64, so "+5" reads as
    // absent.
    if (!text || text->starts_with('+')) return std::nullopt;
    return text::decimalUInt64(*text);
}

// A JSON number that is a non-negative integer no larger than `max`.
std::optional<std::uint64_t> unsignedMember(const json& object, const char* key,
                                            std::uint64_t max = std::numeric_limits<std::uint64_t>::max())
{
    const auto* value = member(object, key);
    // Negative and fractional JSON numbers fail this test: -1 and 1.5 read as absent.
    if (!value || !value->is_number_unsigned()) return std::nullopt;
    const auto out = value->get<std::uint64_t>();
    // Lets a field such as Sequence be read with a 32-bit limit; a larger value reads as absent
    // instead of being truncated.
    if (out > max) return std::nullopt;
    return out;
}

// A reply without "error" compares nullopt with the text and gives false.
bool isActNotFound(const json& result) { return textMember(result, "error") == "actNotFound"; }

// Hex hashes match in either case, so an upper-case reply still names our lower-case hash.
bool sameHash(std::string_view a, std::string_view b) { return text::equalsIgnoringAsciiCase(a, b); }

// Reads against the latest validated ledger only, not the open one.
json accountParams(const std::string& account) { return {{"account", account}, {"ledger_index", "validated"}}; }

} // namespace

RpcClient::RpcClient(std::shared_ptr<HttpClient> http, std::vector<std::string> servers, std::string networkName,
                     std::chrono::milliseconds timeout)
    : http_(std::move(http)), servers_(std::move(servers)), networkName_(std::move(networkName)), timeout_(timeout)
{
}

json RpcClient::call(const std::string& method, const json& params, std::stop_token stop,
                     std::vector<submission::Answer>* passedOver) const
{
    // The params object is wrapped in a one-element array.
    const json body = {{"method", method}, {"params", json::array({params})}};
    HttpRequest request;
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.dump();
    // The request is built once; only the URL changes for each server.
    request.timeout = timeout_;

    std::optional<WalletError> failure;
    for (const auto& server : servers_) {
        // Checked before each server, so a stop between servers throws HttpCancelled instead of
        // trying the next one.
        if (stop.stop_requested()) throw HttpCancelled();
        request.url = server;
        HttpResponse response;
        try {
            response = http_->send(request, stop);
        } catch (const HttpTransportError& error) {
            // A transport failure moves on to the next server; the recorded verdict comes from
            // arrivalOf the error.
            failure = WalletError::rpc(error.what());
            if (passedOver)
                passedOver->push_back(submission::Answer::of(submission::verdictOf(arrivalOf(error)), *failure));
            continue;
        }
        // rippled words every verdict in a result whatever the status: without one, only a 4xx refuses the request.
        const auto verdict = response.status < 400 || response.status > 499 ? submission::Verdict::mayHaveArrived
                                                                            : submission::Verdict::refused;
        // Parsing without exceptions: an unreadable body becomes a discarded value rather than a
        // throw.
        auto reply = json::parse(response.body, nullptr, false);
        if (reply.is_discarded()) {
            failure = WalletError::rpc(notJsonMessage);
            if (passedOver) passedOver->push_back(submission::Answer::of(verdict, *failure));
            continue;
        }
        const auto* result = member(reply, "result");
        if (!result || !result->is_object()) {
            failure = WalletError::rpc(malformedResponse);
            if (passedOver) passedOver->push_back(submission::Answer::of(verdict, *failure));
            continue;
        }
        // Returned whatever the HTTP status and whatever error the result names; the callers read
        // "error" themselves.
        return *result;
    }
    // Only an empty server list gets here without a recorded failure.
    if (!failure) throw WalletError::rpc("No XRPL server is set for " + networkName_ + ".");
    throw *failure;
}

AccountInfo RpcClient::accountInfo(const std::string& account, std::stop_token stop) const
{
    const json result = call("account_info", accountParams(account), stop);
    AccountInfo info;
    // A missing account still returns an AccountInfo; hasData stays false when there is no
    // account_data.
    info.notFound = isActNotFound(result);
    info.errorMessage = textMember(result, "error_message");
    info.ledgerIndex = unsignedMember(result, "ledger_index");
    const auto* data = member(result, "account_data");
    if (data && data->is_object()) {
        info.hasData = true;
        info.balanceDrops = decimalMember(*data, "Balance");
        info.ownerCount = unsignedMember(*data, "OwnerCount");
        // A Sequence beyond 32 bits leaves info.sequence unset.
        if (const auto sequence = unsignedMember(*data, "Sequence", std::numeric_limits<std::uint32_t>::max()))
            info.sequence = static_cast<std::uint32_t>(*sequence);
    }
    return info;
}

AccountLines RpcClient::accountLines(const std::string& account, std::stop_token stop) const
{
    const json result = call("account_lines", accountParams(account), stop);
    AccountLines out;
    out.notFound = isActNotFound(result);
    const auto* lines = member(result, "lines");
    // Without a "lines" array, out keeps its default lines and only notFound is filled.
    if (!lines || !lines->is_array()) return out;
    std::vector<TrustLine> read;
    for (const auto& line : *lines) {
        // One entry that is not an object drops the whole list rather than keeping a partial one.
        if (!line.is_object()) return out;
        read.push_back({textMember(line, "account"), textMember(line, "currency"), textMember(line, "balance")});
    }
    out.lines = std::move(read);
    return out;
}

std::optional<std::uint64_t> RpcClient::openLedgerFee(std::stop_token stop) const
{
    const json result = call("fee", json::object(), stop);
    const auto* drops = member(result, "drops");
    // The fee must be decimal text inside the "drops" object; a missing object or field gives
    // nullopt.
    return drops ? decimalMember(*drops, "open_ledger_fee") : std::nullopt;
}

void RpcClient::submit(const std::string& blobHex, const std::string& ownHash, std::vector<submission::Answer>& answers,
                       std::stop_token stop) const
{
    using submission::Answer;
    using submission::Verdict;
    json result;
    try {
        // Passing `answers` makes call record each server that failed before one replied.
        result = call("submit", {{"tx_blob", blobHex}}, stop, &answers);
    } catch (const WalletError&) {
        // Nothing recorded (no servers set) rethrows; otherwise every server's failure is already
        // an answer.
        if (answers.empty()) throw;
        return; // every server's answer is in
    }
    const std::string engine = textMember(result, "engine_result").value_or("unknown");
    // Any terQUEUED code counts as accepted, like tesSUCCESS.
    if (engine == "tesSUCCESS" || engine.starts_with("terQUEUED")) {
        // The id of what we signed is ours to know: an answer that names another is about
        // another transaction, and says nothing of this one.
        const auto* txJson = member(result, "tx_json");
        const auto named = txJson ? textMember(*txJson, "hash") : std::nullopt;
        if (named && !sameHash(*named, ownHash))
            answers.push_back(Answer::of(Verdict::mayHaveArrived, WalletError::rpc(malformedResponse)));
        else
            answers.push_back(Answer::accepted(named.value_or(std::string())));
        return;
    }
    // A preliminary result keeps its words, should the look-up not settle it otherwise.
    const Verdict verdict = alreadyApplied(engine)  ? Verdict::alreadyIn
                          : sequenceWasUsed(engine) ? Verdict::slotUsed
                          : mayApplyLater(engine)   ? Verdict::mayHaveArrived
                          : isMalformed(engine)     ? Verdict::ruledOut
                                                    : Verdict::refused;
    answers.push_back(
        Answer::of(verdict, WalletError::rpc(textMember(result, "engine_result_message").value_or(engine))));
}

std::optional<FoundTransaction> RpcClient::transaction(const std::string& hash, std::stop_token stop) const
{
    // binary false asks for the transaction as JSON fields rather than a hex blob.
    const json result = call("tx", {{"transaction", hash}, {"binary", false}}, stop);
    if (const auto error = textMember(result, "error")) {
        // Only txnNotFound means absent; any other error throws with the server's words, or the
        // code when there are none.
        if (*error == "txnNotFound") return std::nullopt;
        throw WalletError::rpc(textMember(result, "error_message").value_or(*error));
    }
    const auto named = textMember(result, "hash");
    // A reply with no hash, or with another one, is taken as malformed rather than as this
    // transaction.
    if (!named || !sameHash(*named, hash)) throw WalletError::rpc(malformedResponse);
    FoundTransaction found;
    const auto* validated = member(result, "validated");
    // Only a boolean true counts as validated; the string "true" or a missing field gives false.
    found.validated = validated && validated->is_boolean() && validated->get<bool>();
    // Without "meta", found.result stays empty.
    if (const auto* meta = member(result, "meta")) found.result = textMember(*meta, "TransactionResult");
    return found;
}

} // namespace tarnwell::xrpl
