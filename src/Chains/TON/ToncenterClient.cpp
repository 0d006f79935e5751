/*
 * Talks to TON Center's HTTP API. Every call builds a URL from the origin and a v2 or v3 path,
 * sends it through a RequestSpacing shared with other clients, and picks fields out of the JSON
 * reply leniently. Missing or mistyped fields turn into zero, empty or none instead of errors.
 * RequestSpacing keeps one last-request time under a mutex; it is set when a request starts and
 * pushed forward when that request ends. submitBoc differs from the queries: it returns its
 * verdict as a submission::Answer instead of throwing, and sorts refusals by their text.
 */
#include "Chains/TON/ToncenterClient.h"

#include "Chains/TON/BagOfCells.h"
#include "Chains/TON/TONError.h"
#include "Models/WalletError.h"
#include "Platform/Base64.h"
#include "Platform/HttpArrival.h"
#include "Platform/JsonReader.h"
#include "Utils/Text.h"
#include "Utils/Url.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace tarnwell::ton {

namespace {

using json = nlohmann::json;

// A JSON number that is a whole value in [0, max].
std::optional<std::uint64_t> wholeNumber(const json& value, std::uint64_t max)
{
    // The library stores a JSON number as unsigned, signed or floating, and each kind is checked
    // against [0, max] in its own way. With max 7, both 7 and 7.0 give 7, while -1, 7.5 and 8 give
    // none.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return n <= max ? std::optional(n) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return n >= 0 && static_cast<std::uint64_t>(n) <= max ? std::optional(static_cast<std::uint64_t>(n))
                                                              : std::nullopt;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^64 as a double; every double below it that is whole converts exactly.
        if (d >= 0 && d < 18446744073709551616.0 && d == static_cast<double>(static_cast<std::uint64_t>(d))
            && static_cast<std::uint64_t>(d) <= max) {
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
    // Only a JSON true counts; the string "true" or the number 1 does not.
    return it != reply.end() && it->is_boolean() && it->get<bool>();
}

// The wallet contract's exit code in a refusal's text ("... exitcode=33, steps=..."), if any.
std::optional<int> exitCodeIn(std::string_view text)
{
    constexpr std::string_view marker = "exitcode=";
    const auto at = text.find(marker);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    int code = 0;
    std::size_t i = at + marker.size();
    const std::size_t first = i;
    // At most six digits are read. A seventh digit right after them makes the result none, as does
    // no digit at all; "exitcode=33, steps=" gives 33.
    while (i < text.size() && i - first < 6 && text[i] >= '0' && text[i] <= '9') {
        code = code * 10 + (text[i++] - '0');
    }
    if (i == first || (i < text.size() && text[i] >= '0' && text[i] <= '9')) {
        return std::nullopt;
    }
    return code;
}

// Whether a refusal's text is toncenter's or the lite server's word that no answer came from
// the network (a time-out, the lite server's connection), rather than a verdict on the message.
bool namesNoVerdict(std::string_view text)
{
    // The text is lowered once so that every marker below matches whatever case the server used.
    const std::string lower = text::asciiLowercase(text);
    // The lite server's own rejection of the message stays a refusal, whatever else it says.
    if (exitCodeIn(lower) || lower.find("cannot apply external message") != std::string::npos) {
        return false;
    }
    return namesTimeOut(lower) || lower.find("lite_server_network") != std::string::npos;
}

// A bag of cells in Base64 as toncenter gives it; none when it is not one.
CellRef readCell(const std::string& base64Text)
{
    const auto bytes = base64::decode(base64Text);
    if (!bytes) {
        return nullptr;
    }
    // Only TONError is absorbed; any other exception from the parser passes out.
    try {
        return parseBagOfCells(*bytes);
    } catch (const TONError&) {
        return nullptr;
    }
}

json parseObject(const std::string& body)
{
    // Parsing runs without exceptions, so bad JSON becomes DecodingError instead of the library's
    // own parse error.
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded()) {
        throw DecodingError();
    }
    if (!value.is_object()) {
        throw WalletError::rpc("Malformed toncenter response.");
    }
    return value;
}

} // namespace

DecodingError::DecodingError() : std::runtime_error(notJsonMessage) { }

// MARK: RequestSpacing

RequestSpacing::RequestSpacing(std::shared_ptr<Clock> clock, std::chrono::milliseconds spacing)
    : clock_(std::move(clock)), spacing_(spacing)
{
}

// The decision is taken under the lock against the current time, so concurrent callers are
// spaced from each other too; sleeping happens outside it.
void RequestSpacing::waitForTurn(std::stop_token stop)
{
    // This loops because another thread may take the slot while this one sleeps; each pass checks
    // again under the lock.
    for (;;) {
        std::chrono::steady_clock::duration wait{};
        {
            std::lock_guard lock(mutex_);
            const auto now = clock_->now();
            if (!last_ || now - *last_ >= spacing_) {
                last_ = now;
                return;
            }
            // Example: last at 1000 ms, spacing 1100 ms and now 1500 ms gives a 600 ms sleep, then
            // a fresh check.
            wait = *last_ + spacing_ - now;
        }
        if (!clock_->sleepFor(wait, stop)) {
            throw HttpCancelled();
        }
    }
}

HttpResponse RequestSpacing::send(HttpClient& http, const HttpRequest& request, std::stop_token stop)
{
    waitForTurn(stop);
    // The next request is also spaced from this one's end.
    struct Finished {
        RequestSpacing& spacing;
        ~Finished()
        {
            std::lock_guard lock(spacing.mutex_);
            spacing.last_ = std::max(*spacing.last_, spacing.clock_->now());
        }
    } finished{*this};
    return http.send(request, stop);
}

// MARK: ToncenterClient

ToncenterClient::ToncenterClient(std::shared_ptr<HttpClient> http, std::shared_ptr<RequestSpacing> spacing,
                                 std::string origin)
    : http_(std::move(http)), spacing_(std::move(spacing)), origin_(std::move(origin))
{
}

HttpResponse ToncenterClient::send(HttpRequest request, std::stop_token stop)
{
    // This overrides whatever timeout the caller set, so every request gets the 20-second limit.
    request.timeout = requestTimeout;
    return spacing_->send(*http_, request, stop);
}

json ToncenterClient::getObject(const std::string& url, std::stop_token stop)
{
    HttpRequest get;
    get.method = "GET";
    get.url = url;
    return parseObject(send(std::move(get), stop).body);
}

WalletInformation ToncenterClient::getWalletInformation(std::string_view address, std::stop_token stop)
{
    const json reply =
        getObject(origin_ + std::string(v2Path) + "/getWalletInformation?address=" + url::percentEncode(address), stop);
    const auto result = reply.find("result");
    if (!isOk(reply) || result == reply.end() || !result->is_object()) {
        throw WalletError::rpc(serverError(reply, "toncenter query failed."));
    }

    WalletInformation info;
    // A balance may come as a decimal string or as a JSON number; anything unreadable leaves 0.
    if (const auto it = result->find("balance"); it != result->end()) {
        if (it->is_string()) {
            info.balance = text::decimalUInt64(it->get<std::string>()).value_or(0);
        } else {
            info.balance = wholeNumber(*it, std::numeric_limits<std::uint64_t>::max()).value_or(0);
        }
    }
    info.accountState = textField(*result, "account_state");
    // hasSeqno depends on the key alone, so a seqno that is present but unreadable shows as
    // hasSeqno with no value.
    if (const auto it = result->find("seqno"); it != result->end()) {
        info.hasSeqno = true;
        if (const auto value = wholeNumber(*it, std::numeric_limits<std::uint32_t>::max())) {
            info.seqno = static_cast<std::uint32_t>(*value);
        }
    }
    return info;
}

std::optional<JettonWalletEntry> ToncenterClient::jettonWallet(std::string_view owner, std::string_view master,
                                                               std::stop_token stop)
{
    const json reply =
        getObject(origin_ + std::string(v3Path) + "/jetton/wallets?owner_address=" + url::percentEncode(owner)
                      + "&jetton_address=" + url::percentEncode(master) + "&limit=1",
                  stop);
    const auto list = reply.find("jetton_wallets");
    // Unlike the v2 calls there is no ok check here: an error object without the list reads as no
    // wallet.
    if (list == reply.end() || !list->is_array() || list->empty()) {
        return std::nullopt;
    }
    JettonWalletEntry entry;
    entry.address = textField(list->front(), "address");
    if (const auto balance = textField(list->front(), "balance")) {
        entry.balance = text::decimalUInt64(*balance).value_or(0);
    }
    return entry;
}

submission::Answer ToncenterClient::submitBoc(const std::string& boc, std::stop_token stop)
{
    using submission::Answer;
    using submission::Verdict;
    HttpRequest post;
    post.method = "POST";
    post.url = origin_ + std::string(v2Path) + "/sendBoc";
    post.headers = {{"Content-Type", "application/json"}};
    post.body = json{{"boc", boc}}.dump();
    HttpResponse response;
    // An answer decided while sending is returned as it stands; otherwise response holds the reply
    // that is read below.
    if (auto answer = submission::answeredOnTheWay([&] { return send(std::move(post), stop); }, response))
        return *answer;
    const json reply = json::parse(response.body, nullptr, false);
    // The message may already be on its way, so an unreadable reply is reported as
    // may-have-arrived, not as a refusal.
    if (reply.is_discarded()) return Answer::of(Verdict::mayHaveArrived, DecodingError());
    if (!reply.is_object())
        return Answer::of(Verdict::mayHaveArrived, WalletError::rpc("Malformed toncenter response."));
    if (isOk(reply)) {
        const auto result = reply.find("result");
        if (result != reply.end() && result->is_object()) {
            if (auto hash = textField(*result, "hash"); hash && !hash->empty()) {
                return Answer::accepted(std::move(*hash));
            }
        }
        // ok without a usable hash still counts as acceptance, just with no hash to show.
        return Answer::accepted();
    }
    const std::string refusal = serverError(reply, "Broadcast failed.");
    // Exit code 33 is checked first. "... exitcode=33, steps=..." is slotUsed, and a text naming
    // lite_server_network with no exit code is mayHaveArrived. Anything else is refused.
    const Verdict verdict = exitCodeIn(refusal) == 33 ? Verdict::slotUsed
                          : namesNoVerdict(refusal)   ? Verdict::mayHaveArrived
                                                      : Verdict::refused;
    return Answer::of(verdict, WalletError::rpc(refusal));
}

std::vector<RecentTransaction> ToncenterClient::recentTransactions(std::string_view address, unsigned limit,
                                                                   std::stop_token stop)
{
    const json reply = getObject(origin_ + std::string(v2Path) + "/getTransactions?address="
                                     + url::percentEncode(address) + "&limit=" + std::to_string(limit),
                                 stop);
    const auto result = reply.find("result");
    if (!isOk(reply) || result == reply.end() || !result->is_array()) {
        throw WalletError::rpc(serverError(reply, "toncenter query failed."));
    }
    std::vector<RecentTransaction> transactions;
    for (const auto& entry : *result) {
        // Entries that are not objects are dropped, so the list can be shorter than limit.
        if (!entry.is_object()) {
            continue;
        }
        RecentTransaction transaction;
        if (const auto message = entry.find("in_msg"); message != entry.end() && message->is_object()) {
            transaction.inMessageHash = textField(*message, "hash").value_or("");
            // An inbound external message has no source.
            if (textField(*message, "source") == std::optional<std::string>("")) {
                const auto data = message->find("msg_data");
                if (data != message->end()) {
                    // A missing msg_data body, or one that fails Base64 or bag-of-cells parsing,
                    // leaves externalBody null.
                    transaction.externalBody = readCell(textField(*data, "body").value_or(""));
                }
            }
        }
        if (const auto out = entry.find("out_msgs"); out != entry.end() && out->is_array()) {
            // Only a list gives a count; otherwise outMessages stays none, which is distinct from
            // zero.
            transaction.outMessages = out->size();
        }
        transactions.push_back(std::move(transaction));
    }
    return transactions;
}

} // namespace tarnwell::ton
