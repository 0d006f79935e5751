/*
 * Talks to an Esplora HTTP server for a Bitcoin wallet. Requests go through fetch, or straight to
 * the HttpClient for broadcasts, and each JSON answer is checked field by field; any unexpected
 * form becomes a BitcoinError. addressTransactions follows the server's paging of confirmed
 * history. fullScan and sync spread the address histories and the tip height over a small thread
 * Pool whose mutex guards the shared ScanUpdate. broadcast sorts a refusal into BroadcastError
 * reasons by reading the server's words, and submit turns those reasons into submission verdicts.
 */
#include "Chains/Bitcoin/EsploraClient.h"

#include "Chains/Bitcoin/BroadcastError.h"
#include "Platform/HttpArrival.h"
#include "Utils/Hex.h"
#include "Utils/Text.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

namespace tarnwell::btc {
namespace {

using nlohmann::json;

// Esplora pages confirmed history 25 transactions at a time.
constexpr std::size_t confirmedPageSize = 25;
// Bounds paging at 4000 pages after the first, which is 100,000 confirmed transactions at 25 a
// page, so a server whose history never ends stops the scan.
constexpr std::size_t maxPages = 4000;

[[noreturn]] void unexpected() { throw BitcoinError("The Esplora server sent an answer in an unexpected form."); }

// Parses without throwing; a discarded value means the body was not JSON.
json parseJson(const std::string& body)
{
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded()) throw BitcoinError("The Esplora server sent an answer that is not valid JSON.");
    return value;
}

// Only a string with an even number of hex digits gets past the check and on to Hex::data.
Bytes hexField(const json& value)
{
    if (!value.is_string()) unexpected();
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() % 2 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) unexpected();
    return Hex::data(text).value_or(Bytes{});
}

std::uint64_t unsignedField(const json& value)
{
    if (!value.is_number_unsigned()) unexpected();
    return value.get<std::uint64_t>();
}

// No amount above the 21 million coins that can ever exist.
std::uint64_t amountField(const json& value)
{
    std::uint64_t v = unsignedField(value);
    // 21,000,000 coins times 100,000,000 satoshis is 2,100,000,000,000,000.
    if (v > 2'100'000'000'000'000ULL) unexpected();
    return v;
}

std::uint32_t u32Field(const json& value)
{
    std::uint64_t v = unsignedField(value);
    if (v > 0xffffffffULL) unexpected();
    return static_cast<std::uint32_t>(v);
}

// Keeps at most 300 characters of a server body for a message. Each character outside printable
// ASCII becomes a space, and trailing spaces are cut.
std::string printable(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (out.size() >= 300) break;
        out += (c >= 32 && c < 127) ? c : ' ';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Whether a broadcast's answer is the id of this transaction, as Esplora writes it.
bool namesTxid(std::string_view body, std::string_view txid)
{
    // Surrounding whitespace and letter case are ignored, so an upper-case id followed by a
    // newline still names the lower-case txid.
    return text::equalsIgnoringAsciiCase(text::trimWhitespaceAndNewlines(body), txid);
}

// Whether a refusal says the network already holds this very transaction: the node's
// "already in the chain" error (-27, whatever its wording) or one of its whole reject
// reasons for a transaction of this txid, either in the node's JSON error that Esplora
// passes on or as the whole answer. Other refusals, however alike in words, are refusals.
bool saysAlreadyHeld(const std::string& body)
{
    auto lowerTrimmed = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return std::string();
        return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    };
    auto isHeldReason = [](const std::string& m) {
        static const char* const whole[] = {
            "transaction already in block chain",      // older nodes
            "transaction outputs already in utxo set", // newer nodes
            "txn-already-known",                       // its outputs are already coins
            "txn-already-in-mempool",
            "txn-same-nonwitness-data-in-mempool", // the same txid, another witness
            "already known",
        };
        return std::any_of(std::begin(whole), std::end(whole), [&](const char* w) { return m == w; });
    };
    // The JSON error may follow other text, so parsing starts at the first '{'. A JSON object
    // decides alone: code -27 or a whole listed message counts. A body that is not an object falls
    // back to comparing the whole trimmed body.
    const auto brace = body.find('{');
    if (brace != std::string::npos) {
        json error = json::parse(body.substr(brace), nullptr, false);
        if (error.is_object()) {
            if (error.contains("code") && error["code"].is_number_integer() && error["code"].get<long long>() == -27)
                return true;
            return error.contains("message") && error["message"].is_string()
                && isHeldReason(lowerTrimmed(error["message"].get<std::string>()));
        }
    }
    return isHeldReason(lowerTrimmed(body));
}

// Whether a refusal says the transaction's coins are spent already (or unknown to the node).
bool saysInputsSpent(const std::string& body)
{
    std::string lower = body;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Any of these phrases anywhere in the body counts, in any letter case.
    return lower.find("bad-txns-inputs-missingorspent") != std::string::npos
        || lower.find("missing-inputs") != std::string::npos || lower.find("missing inputs") != std::string::npos;
}

// Whether a refusal is about the bytes alone, which every node judges alike: a script fails a
// consensus rule. A policy rule ("non-mandatory-...") may differ from node to node, and a
// decoding failure may be a mangled request's.
bool saysBytesRuledOut(const std::string& body)
{
    const std::string lower = text::asciiLowercase(body);
    constexpr std::string_view consensus = "mandatory-script-verify-flag-failed";
    // Each occurrence is tried in turn. One not preceded by "non-" is the consensus failure, even
    // when another occurrence in the same body is a policy one.
    for (std::size_t at = lower.find(consensus); at != std::string::npos; at = lower.find(consensus, at + 1))
        if (at < 4 || lower.compare(at - 4, 4, "non-") != 0) return true;
    return false;
}

// Builds a WalletTx from one transaction object. prevouts stays parallel to the inputs:
// prevouts[i] belongs to inputs[i] and is empty when the server gave none. A missing key makes
// at() throw json::exception, which the callers turn into unexpected().
WalletTx parseTransactionObject(const json& object)
{
    if (!object.is_object()) unexpected();
    WalletTx wtx;
    Transaction& tx = wtx.tx;
    const json& version = object.at("version");
    if (!version.is_number_integer()) unexpected();
    tx.version = static_cast<std::int32_t>(version.get<std::int64_t>());
    tx.lockTime = u32Field(object.at("locktime"));
    const json& vin = object.at("vin");
    const json& vout = object.at("vout");
    if (!vin.is_array() || !vout.is_array()) unexpected();
    for (const json& in : vin) {
        TxIn txin;
        const json& txid = in.at("txid");
        if (!txid.is_string()) unexpected();
        txin.prevout.txid = txid.get<std::string>();
        txidBytes(txin.prevout.txid); // checks the form
        txin.prevout.vout = u32Field(in.at("vout"));
        txin.scriptSig = in.contains("scriptsig") ? hexField(in.at("scriptsig")) : Bytes{};
        txin.sequence = u32Field(in.at("sequence"));
        if (in.contains("witness")) {
            const json& witness = in.at("witness");
            if (!witness.is_array()) unexpected();
            for (const json& item : witness) txin.witness.push_back(hexField(item));
        }
        std::optional<TxOut> prevout;
        if (in.contains("prevout") && !in.at("prevout").is_null()) {
            const json& p = in.at("prevout");
            prevout = TxOut{amountField(p.at("value")), hexField(p.at("scriptpubkey"))};
        }
        tx.inputs.push_back(std::move(txin));
        wtx.prevouts.push_back(std::move(prevout));
    }
    for (const json& out : vout)
        tx.outputs.push_back(TxOut{amountField(out.at("value")), hexField(out.at("scriptpubkey"))});
    const json& status = object.at("status");
    const json& confirmed = status.at("confirmed");
    if (!confirmed.is_boolean()) unexpected();
    if (confirmed.get<bool>())
        wtx.confirmed = BlockTime{u32Field(status.at("block_height")), unsignedField(status.at("block_time"))};
    // The id the server claims is checked against the id computed from the parsed contents, so an
    // answer whose contents do not match its id is refused.
    const json& txid = object.at("txid");
    if (!txid.is_string() || txid.get<std::string>() != tx.txid())
        throw BitcoinError("The Esplora server sent a transaction whose id does not match its contents.");
    return wtx;
}

// All or nothing: one malformed element fails the whole array.
std::vector<WalletTx> parseTransactionArray(const std::string& body)
{
    json value = parseJson(body);
    if (!value.is_array()) unexpected();
    std::vector<WalletTx> out;
    try {
        for (const json& item : value) out.push_back(parseTransactionObject(item));
    } catch (const json::exception&) {
        unexpected();
    }
    return out;
}

} // namespace

// Trailing slashes are dropped so that each path, which begins with '/', joins with a single one.
EsploraClient::EsploraClient(std::string baseUrl, std::shared_ptr<HttpClient> http, std::chrono::milliseconds timeout)
    : base_(std::move(baseUrl)), http_(std::move(http)), timeout_(timeout)
{
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

WalletTx EsploraClient::parseTransaction(const std::string& body)
{
    try {
        return parseTransactionObject(parseJson(body));
    } catch (const json::exception&) {
        unexpected();
    }
}

// Transport failures become BitcoinError. A 404 yields nothing only when absentIsNone is set, and
// any other status but 200 throws.
std::optional<std::string> EsploraClient::fetch(const std::string& path, bool absentIsNone, std::stop_token stop)
{
    HttpRequest request;
    request.url = base_ + path;
    request.timeout = timeout_;
    HttpResponse response;
    try {
        response = http_->send(request, stop);
    } catch (const HttpTransportError& e) {
        throw BitcoinError(std::string("Could not reach the Esplora server: ") + e.what());
    }
    if (absentIsNone && response.status == 404) return std::nullopt;
    if (response.status != 200)
        throw BitcoinError("The Esplora server answered with HTTP status " + std::to_string(response.status) + ".");
    return std::move(response.body);
}

// With absentIsNone false, fetch either returns a body or throws, so the dereference always has a
// value.
std::string EsploraClient::get(const std::string& path, std::stop_token stop) { return *fetch(path, false, stop); }

// The first request returns the unconfirmed transactions and the first confirmed page together.
// While a page holds 25 confirmed transactions, the next page is asked for after the last
// confirmed txid. Example: pages of 25 and then 7 confirmed take two requests and give 32
// confirmed transactions plus the unconfirmed ones. A txid seen twice anywhere fails the whole
// history.
std::vector<WalletTx> EsploraClient::addressTransactions(const std::string& address, std::stop_token stop)
{
    std::vector<WalletTx> all = parseTransactionArray(get("/address/" + address + "/txs", stop));
    std::set<std::string> seen;
    std::size_t confirmedInPage = 0;
    std::string lastConfirmed;
    for (const WalletTx& t : all) {
        if (!seen.insert(t.tx.txid()).second)
            throw BitcoinError("The Esplora server repeated a transaction in an address history.");
        if (t.confirmed) {
            ++confirmedInPage;
            lastConfirmed = t.tx.txid();
        }
    }
    for (std::size_t pages = 0; confirmedInPage >= confirmedPageSize; ++pages) {
        if (pages >= maxPages) throw BitcoinError("The Esplora server sent an address history without end.");
        std::vector<WalletTx> page =
            parseTransactionArray(get("/address/" + address + "/txs/chain/" + lastConfirmed, stop));
        confirmedInPage = 0;
        for (WalletTx& t : page) {
            // Pages after the first must hold confirmed transactions only.
            if (!t.confirmed) unexpected();
            std::string id = t.tx.txid();
            if (!seen.insert(id).second)
                throw BitcoinError("The Esplora server repeated a transaction in an address history.");
            ++confirmedInPage;
            lastConfirmed = id;
            all.push_back(std::move(t));
        }
    }
    return all;
}

std::uint32_t EsploraClient::tipHeight(std::stop_token stop)
{
    std::string body = get("/blocks/tip/height", stop);
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == ' ')) body.pop_back();
    // At most nine digits keeps the value below 10^9, so it fits 32 bits when std::stoul reads it.
    if (body.empty() || body.size() > 9 || body.find_first_not_of("0123456789") != std::string::npos)
        throw BitcoinError("The Esplora server sent a tip height in an unexpected form.");
    return static_cast<std::uint32_t>(std::stoul(body));
}

std::string EsploraClient::broadcast(const Transaction& tx, std::stop_token stop)
{
    HttpRequest request;
    request.method = "POST";
    request.url = base_ + "/tx";
    request.timeout = timeout_;
    request.headers.push_back({"Content-Type", "text/plain"});
    // The body is the serialized transaction in hex, sent as plain text.
    request.body = Hex::bare(tx.serialize());
    HttpResponse response;
    try {
        response = http_->send(request, stop);
    } catch (const HttpTransportError& e) {
        // A request that never left is unreachable. One that may have left without an answer is
        // noAnswer, since the server may have taken it.
        throw BroadcastError(arrivalOf(e) == Arrival::notSent ? BroadcastError::Reason::unreachable
                                                              : BroadcastError::Reason::noAnswer,
                             std::string("Could not reach the Esplora server: ") + e.what());
    }
    std::string reason = printable(response.body);
    if (response.status == 200) {
        // Esplora answers with the id it took; any other 200 is not its answer, and says nothing.
        const std::string txid = tx.txid();
        if (namesTxid(response.body, txid)) return txid;
        throw BroadcastError(BroadcastError::Reason::noAnswer,
                             "The Esplora server's answer does not name this transaction.");
    }
    // A gateway that gave up waiting: the server may have taken the transaction.
    if (arrivalOf(response.status) != Arrival::answered)
        throw BroadcastError(BroadcastError::Reason::noAnswer,
                             "The Esplora server answered with HTTP status " + std::to_string(response.status) + ".");
    // The first test that matches decides. A body saying the transaction is already held counts as
    // alreadyKnown even when it also mentions missing inputs.
    const auto why = saysAlreadyHeld(response.body)   ? BroadcastError::Reason::alreadyKnown
                   : saysInputsSpent(response.body)   ? BroadcastError::Reason::inputsSpent
                   : saysBytesRuledOut(response.body) ? BroadcastError::Reason::ruledOut
                                                      : BroadcastError::Reason::refused;
    std::string message = "The Esplora server refused the transaction";
    // The message carries the printable server text, or the HTTP status when the body had none.
    message += reason.empty() ? " (HTTP status " + std::to_string(response.status) + ")." : ": " + reason;
    throw BroadcastError(why, message);
}

submission::Answer EsploraClient::submit(const Transaction& tx, std::stop_token stop)
{
    using submission::Verdict;
    // Each BroadcastError reason maps to one verdict; other exceptions from broadcast pass
    // through.
    try {
        broadcast(tx, stop);
        return submission::Answer::accepted();
    } catch (const BroadcastError& error) {
        using Reason = BroadcastError::Reason;
        switch (error.reason()) {
        case Reason::alreadyKnown: return submission::Answer::of(Verdict::alreadyIn, error);
        case Reason::noAnswer: return submission::Answer::of(Verdict::mayHaveArrived, error);
        case Reason::unreachable: return submission::Answer::of(Verdict::notSent, error);
        case Reason::inputsSpent: return submission::Answer::of(Verdict::slotUsed, error);
        case Reason::ruledOut: return submission::Answer::of(Verdict::ruledOut, error);
        case Reason::refused: break;
        }
        return submission::Answer::of(Verdict::refused, error);
    }
}

bool EsploraClient::knowsTransaction(const std::string& txid, std::stop_token stop)
{
    // A 404 means the server does not know the id; any other answer but 200 throws.
    const std::optional<std::string> body = fetch("/tx/" + txid, true, stop);
    if (!body) return false;
    // An answer about another transaction says nothing of this one.
    if (parseTransaction(*body).tx.txid() != txid)
        throw BitcoinError("The Esplora server answered about another transaction.");
    return true;
}

namespace {

// Runs `work` on `parallel` threads; the first failure stops the others and is rethrown.
class Pool {
public:
    // At least one thread runs, even when parallel is 0.
    explicit Pool(unsigned parallel) : parallel_(std::max(1u, parallel)) { }

    template <class Next, class Work>
    void run(Next next, Work work, std::stop_token stop)
    {
        // Each thread runs loop over the same next and work by reference. Clearing the vector
        // joins them all before the first recorded failure is rethrown.
        std::vector<std::jthread> threads;
        for (unsigned i = 0; i < parallel_; ++i) threads.emplace_back([&] { loop(next, work, stop); });
        threads.clear();
        if (error_) std::rethrow_exception(error_);
    }

    // The mutex is held while next runs and while shared results are written. work receives it
    // unlocked and locks it again before touching shared state.
    std::mutex mutex;

private:
    // next(lock) returns a task, std::nullopt to wait, or throws Done when nothing is left.
    template <class Next, class Work>
    void loop(Next& next, Work& work, std::stop_token& stop)
    {
        // next is always called with the mutex held, so its bookkeeping needs no lock of its own.
        std::unique_lock lock(mutex);
        for (;;) {
            if (error_ || stop.stop_requested()) break;
            auto task = next();
            if (!task) {
                // With nothing in flight, no finished task can open new ones, so the thread ends.
                // Otherwise it waits for a running task to finish, since a finding in fullScan can
                // widen the gap.
                if (inFlight_ == 0) break; // nothing can become available any more
                cv_.wait(lock);
                continue;
            }
            ++inFlight_;
            lock.unlock();
            std::exception_ptr failure;
            try {
                // work runs without the lock and may return holding it or not; the owns_lock check
                // below handles both.
                work(*task, lock);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!lock.owns_lock()) lock.lock();
            --inFlight_;
            // Only the first failure is kept; the other threads stop at the top of their loop.
            if (failure && !error_) error_ = failure;
            cv_.notify_all();
        }
        // Wakes the waiting threads so they too see the error, the stop or the end.
        cv_.notify_all();
    }

    unsigned parallel_;
    std::condition_variable cv_;
    int inFlight_ = 0;
    std::exception_ptr error_;
};

} // namespace

// Scans each keychain from index 0, one task per address, until no index within the stop gap of
// the last used one is left. It reports the transactions found, the tip height and each keychain's
// last used index.
ScanUpdate EsploraClient::fullScan(const FullScanRequest& request, std::uint32_t stopGap, unsigned parallel,
                                   std::stop_token stop)
{
    ScanUpdate update;
    struct State {
        std::uint32_t next = 0;
        std::optional<std::uint32_t> lastUsed;
    };
    std::vector<State> states(request.keychains.size());
    struct Task {
        bool tip;
        std::size_t keychain;
        std::uint32_t index;
    };
    bool tipAsked = false;
    Pool pool(parallel);
    // The tip height is one more request beside the others. An index is asked for only
    // while it lies within the stop gap of the last used one found so far, so no request
    // is wasted past the gap.
    auto next = [&]() -> std::optional<Task> {
        if (!tipAsked) {
            tipAsked = true;
            return Task{true, 0, 0};
        }
        for (std::size_t k = 0; k < states.size(); ++k) {
            State& s = states[k];
            // The limit is signed 64-bit. With stopGap 20 and nothing used the limit is 19, so
            // indices 0 to 19 are asked; once index 5 shows history the limit becomes 25. A
            // keychain earlier in the list is served first whenever it has work.
            std::int64_t limit = (s.lastUsed ? static_cast<std::int64_t>(*s.lastUsed) : -1) + stopGap;
            if (static_cast<std::int64_t>(s.next) <= limit && s.next <= maxAddressIndex)
                return Task{false, k, s.next++};
        }
        return std::nullopt;
    };
    auto work = [&](const Task& task, std::unique_lock<std::mutex>& lock) {
        if (task.tip) {
            // The request runs unlocked. The lock is taken only to write the shared result, and it
            // is still held when work returns.
            std::uint32_t height = tipHeight(stop);
            lock.lock();
            update.tipHeight = height;
            return;
        }
        std::string address = request.keychains[task.keychain].addressAt(task.index);
        std::vector<WalletTx> txs = addressTransactions(address, stop);
        lock.lock();
        // An address without history changes nothing. One with history can only raise its
        // keychain's last used index.
        if (txs.empty()) return;
        State& s = states[task.keychain];
        if (!s.lastUsed || *s.lastUsed < task.index) s.lastUsed = task.index;
        for (WalletTx& t : txs) update.txs[t.tx.txid()] = std::move(t);
    };
    pool.run(next, work, stop);
    // A stopped scan may be partial, so it throws instead of returning what it has.
    if (stop.stop_requested()) throw HttpCancelled();
    for (std::size_t k = 0; k < states.size(); ++k)
        if (states[k].lastUsed) update.lastActive[request.keychains[k].keychain] = *states[k].lastUsed;
    return update;
}

ScanUpdate EsploraClient::sync(const SyncRequest& request, unsigned parallel, std::stop_token stop)
{
    ScanUpdate update;
    // Task 0 is the tip height, task i + 1 the i-th address.
    std::size_t nextTask = 0;
    Pool pool(parallel);
    auto next = [&]() -> std::optional<std::size_t> {
        // Tasks run from 0 up to the address count inclusive: with three addresses, tasks 0 to 3,
        // and task 0 is the tip height.
        if (nextTask <= request.addresses.size()) return nextTask++;
        return std::nullopt;
    };
    auto work = [&](std::size_t task, std::unique_lock<std::mutex>& lock) {
        if (task == 0) {
            std::uint32_t height = tipHeight(stop);
            lock.lock();
            update.tipHeight = height;
            return;
        }
        std::vector<WalletTx> txs = addressTransactions(request.addresses[task - 1], stop);
        lock.lock();
        for (WalletTx& t : txs) update.txs[t.tx.txid()] = std::move(t);
    };
    pool.run(next, work, stop);
    // A stopped sync throws rather than return a partial update.
    if (stop.stop_requested()) throw HttpCancelled();
    return update;
}

} // namespace tarnwell::btc
