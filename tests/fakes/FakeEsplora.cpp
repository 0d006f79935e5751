/*
 * Serves a scripted Esplora chain through a FakeHttpServer whose catch-all GET and POST handler
 * sends every request to handle, which strips a network prefix and answers tip height, fees, a
 * transaction, paged address histories or a broadcast. Transactions live in txs_ keyed by txid,
 * each with an optional height (none means mempool) and an insertion order drawn from counter_;
 * foreign_ holds outputs from outside so funding inputs can show a prevout. mutex_ guards all of
 * this, and the private helpers prevout, touches and txJson expect the caller to hold it. Test
 * hooks and handlers are copied under the lock and run without it.
 */
#include "fakes/FakeEsplora.h"

#include "Chains/Bitcoin/Address.h"
#include "Chains/Bitcoin/BitcoinError.h"
#include "Platform/Crypto.h"
#include "Utils/Hex.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tarnwell::testing {

FakeEsplora::FakeEsplora(btc::Network network, FakeHttpServer::Options options)
    : network_(network), server_(std::move(options))
{
    // "*" is the last fallback in the server's matching, so every GET and POST reaches handle
    // unless a test queues or registers its own reply for that path on server().
    for (const char* method : {"GET", "POST"})
        server_.on(method, "*", [this](const FakeHttpServer::Request& r) { return handle(r); });
}

void FakeEsplora::setTipHeight(std::uint32_t height)
{
    std::lock_guard lock(mutex_);
    tip_ = height;
}

void FakeEsplora::setDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

btc::OutPoint FakeEsplora::fund(const std::string& address, std::uint64_t value, std::optional<std::uint32_t> height)
{
    // An address of the other network is also accepted: with mainnet as network_ a signet parse is
    // tried next, with any other network a mainnet one; only when both fail is it rejected.
    auto parsed = btc::Address::parse(address, network_);
    if (!parsed)
        parsed = btc::Address::parse(address,
                                     network_ == btc::Network::mainnet ? btc::Network::signet : btc::Network::mainnet);
    if (!parsed) throw std::invalid_argument("not a Bitcoin address");
    btc::Transaction tx;
    tx.version = 2;
    btc::TxIn in;
    {
        std::lock_guard lock(mutex_);
        ++counter_;
        // Each call draws a new counter value, so each funding gets its own previous txid, whose
        // output 0 is recorded in foreign_.
        std::string seed = "foreign " + std::to_string(counter_);
        Bytes id = crypto::sha256(asBytes(seed));
        in.prevout = {Hex::bare(id), 0};
        // The foreign output holds 1000 more than the payment, matching the fixed fee of 1000 that
        // txJson reports.
        foreign_[in.prevout] = btc::TxOut{
            value + 1000, Bytes{0x00, 0x14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}};
    }
    // With a witness the transaction serializes with witness data, which counts in the weight and
    // size txJson reports.
    in.witness = {Bytes(71, 0x30), Bytes(33, 0x02)};
    tx.inputs.push_back(in);
    tx.outputs.push_back({value, parsed->scriptPubKey});
    // The block above releases mutex_ first, because addTransaction locks it again and std::mutex
    // is not recursive.
    addTransaction(tx, height);
    return {tx.txid(), 0};
}

void FakeEsplora::addTransaction(const btc::Transaction& tx, std::optional<std::uint32_t> height)
{
    std::lock_guard lock(mutex_);
    // A txid already present is replaced, taking the new height and a fresh, larger order.
    txs_[tx.txid()] = Entry{tx, height, ++counter_};
}

void FakeEsplora::confirmMempool(std::uint32_t height)
{
    std::lock_guard lock(mutex_);
    // Only mempool entries change; confirmed ones keep their heights.
    for (auto& [id, e] : txs_)
        if (!e.height) e.height = height;
}

std::optional<btc::Transaction> FakeEsplora::transaction(const std::string& txid) const
{
    std::lock_guard lock(mutex_);
    auto it = txs_.find(txid);
    if (it == txs_.end()) return std::nullopt;
    return it->second.tx;
}

// Reads the server's request log, not mutex_, and counts every request whose path holds
// "/address/", including ones answered 400 or 404: "/api/address/A/txs/chain/T" yields "A".
std::vector<std::string> FakeEsplora::queriedAddresses() const
{
    std::vector<std::string> out;
    for (const auto& r : server_.received()) {
        auto pos = r.path.find("/address/");
        if (pos == std::string::npos) continue;
        // 9 is the length of "/address/".
        std::string rest = r.path.substr(pos + 9);
        out.push_back(rest.substr(0, rest.find('/')));
    }
    return out;
}

// The caller must hold mutex_. A foreign output is found first; an out-of-range vout gives none.
std::optional<btc::TxOut> FakeEsplora::prevout(const btc::OutPoint& op) const
{
    auto f = foreign_.find(op);
    if (f != foreign_.end()) return f->second;
    auto t = txs_.find(op.txid);
    if (t != txs_.end() && op.vout < t->second.tx.outputs.size()) return t->second.tx.outputs[op.vout];
    return std::nullopt;
}

// An entry touches a script when it pays to it or spends an output known to pay to it; inputs with
// unknown prevouts do not count.
bool FakeEsplora::touches(const Entry& e, const Bytes& script) const
{
    for (const auto& o : e.tx.outputs)
        if (o.scriptPubKey == script) return true;
    for (const auto& in : e.tx.inputs)
        if (auto p = prevout(in.prevout); p && p->scriptPubKey == script) return true;
    return false;
}

std::string FakeEsplora::txJson(const Entry& e) const
{
    nlohmann::json vin = nlohmann::json::array();
    for (const auto& in : e.tx.inputs) {
        nlohmann::json witness = nlohmann::json::array();
        for (const auto& w : in.witness) witness.push_back(Hex::bare(w));
        nlohmann::json item = {
            {"txid", in.prevout.txid}, {"vout", in.prevout.vout}, {"scriptsig", Hex::bare(in.scriptSig)},
            {"witness", witness},      {"is_coinbase", false},    {"sequence", in.sequence}};
        // An input whose output the fake does not know shows a null prevout.
        if (auto p = prevout(in.prevout))
            item["prevout"] = {{"scriptpubkey", Hex::bare(p->scriptPubKey)}, {"value", p->value}};
        else
            item["prevout"] = nullptr;
        vin.push_back(item);
    }
    nlohmann::json vout = nlohmann::json::array();
    for (const auto& o : e.tx.outputs)
        vout.push_back({{"scriptpubkey", Hex::bare(o.scriptPubKey)}, {"value", o.value}});
    nlohmann::json status = {{"confirmed", e.height.has_value()}};
    if (e.height) {
        status["block_height"] = *e.height;
        // The block time grows 600 per height: height 10 gives 6000 more than height 0.
        status["block_time"] = 1700000000 + *e.height * 600;
        status["block_hash"] = std::string(64, 'b');
    }
    nlohmann::json j = {{"txid", e.tx.txid()},
                        {"version", e.tx.version},
                        {"locktime", e.tx.lockTime},
                        {"vin", vin},
                        {"vout", vout},
                        {"status", status},
                        {"weight", e.tx.weight()},
                        {"size", e.tx.serialize().size()},
                        {"fee", 1000}};
    return j.dump();
}

// Runs under mutex_ and checks in order: the hex decodes, the txid is new, each input's output is
// known; each failure gives 400 with its own RPC error code. An accepted transaction enters the
// mempool and the reply body is its txid.
FakeHttpServer::Reply FakeEsplora::acceptBroadcast(const std::string& hex)
{
    std::lock_guard lock(mutex_);
    btc::Transaction tx;
    try {
        auto bytes = Hex::data(hex);
        if (!bytes) throw btc::BitcoinError("hex");
        tx = btc::Transaction::parse(*bytes);
    } catch (const std::exception&) {
        return {400, "sendrawtransaction RPC error: {\"code\":-22,\"message\":\"TX decode failed\"}", "text/plain"};
    }
    // A duplicate is refused whether it sits in the mempool or in a block.
    if (txs_.count(tx.txid()))
        return {400, "sendrawtransaction RPC error: {\"code\":-27,\"message\":\"Transaction already in block chain\"}",
                "text/plain"};
    for (const auto& in : tx.inputs)
        if (!prevout(in.prevout))
            return {400, "sendrawtransaction RPC error: {\"code\":-25,\"message\":\"bad-txns-inputs-missingorspent\"}",
                    "text/plain"};
    txs_[tx.txid()] = Entry{tx, std::nullopt, ++counter_};
    return {200, tx.txid(), "text/plain"};
}

void FakeEsplora::holdTransaction(const std::string& hex)
{
    // Parsed before locking; unlike addTransaction, an entry already present keeps its height and
    // order.
    const btc::Transaction tx = btc::Transaction::parse(*Hex::data(hex));
    std::lock_guard lock(mutex_);
    if (!txs_.count(tx.txid())) txs_[tx.txid()] = Entry{tx, std::nullopt, ++counter_};
}

FakeHttpServer::Reply FakeEsplora::handle(const FakeHttpServer::Request& request)
{
    std::function<void()> before;
    {
        std::lock_guard lock(mutex_);
        // Copied and run outside mutex_, so a test can hold the answer on a gate while setters and
        // other requests still take the lock.
        before = beforeAnswer_;
    }
    if (before) before();
    std::string path = request.path;
    btc::Network network = network_;
    // "/signet/api/tx/X" becomes "/tx/X" with signet and "/api/tx/X" becomes "/tx/X" with mainnet;
    // other paths keep network_, which only matters when an address is parsed.
    if (path.rfind("/signet/api", 0) == 0) {
        path = path.substr(11);
        network = btc::Network::signet;
    } else if (path.rfind("/api", 0) == 0) {
        path = path.substr(4);
        network = btc::Network::mainnet;
    }
    std::chrono::milliseconds delay;
    std::function<void()> beforeFees;
    {
        std::lock_guard lock(mutex_);
        delay = delay_;
        beforeFees = beforeFeeAnswer_;
    }
    // Runs after the prefix is stripped, so it fires for the fee path under either network.
    if (beforeFees && path == "/v1/fees/recommended") beforeFees();
    FakeHttpServer::Reply reply;
    reply.delay = delay;
    if (request.method == "POST" && path == "/tx") {
        BroadcastHandler handler;
        {
            std::lock_guard lock(mutex_);
            broadcastLog_.push_back(request.body);
            handler = broadcast_;
        }
        // The handler runs without mutex_ so it may itself call acceptBroadcast, which takes the
        // lock; the body was logged first, so refused broadcasts are listed too.
        FakeHttpServer::Reply r = handler ? handler(request.body) : acceptBroadcast(request.body);
        // A reply with no delay of its own takes the scripted one.
        if (r.delay.count() == 0) r.delay = delay;
        return r;
    }
    // Held to the end, since txJson, touches and prevout read the shared maps.
    std::lock_guard lock(mutex_);
    if (path == "/blocks/tip/height") {
        reply.body = std::to_string(tip_);
        reply.contentType = "text/plain";
        return reply;
    }
    if (path == "/v1/fees/recommended") {
        reply.body = feeBody_;
        return reply;
    }
    if (path.rfind("/tx/", 0) == 0) {
        const auto it = txs_.find(path.substr(4));
        if (it == txs_.end()) {
            reply.status = 404;
            reply.body = "Transaction not found";
            reply.contentType = "text/plain";
            return reply;
        }
        reply.body = txJson(it->second);
        return reply;
    }
    if (path.rfind("/address/", 0) == 0) {
        std::string rest = path.substr(9);
        std::string address = rest.substr(0, rest.find('/'));
        std::string tail = rest.substr(address.size());
        auto parsed = btc::Address::parse(address, network);
        if (!parsed) {
            reply.status = 400;
            reply.body = "Invalid Bitcoin address";
            reply.contentType = "text/plain";
            return reply;
        }
        std::vector<const Entry*> mempool, chain;
        for (const auto& [id, e] : txs_) {
            if (!touches(e, parsed->scriptPubKey)) continue;
            (e.height ? chain : mempool).push_back(&e);
        }
        auto newest = [](const Entry* a, const Entry* b) {
            // Within each list the heights are all none or all set; mempool sorts newest order
            // first, chain sorts highest block first, then newest order.
            if (a->height != b->height) return a->height > b->height;
            return a->order > b->order;
        };
        std::sort(mempool.begin(), mempool.end(), newest);
        std::sort(chain.begin(), chain.end(), newest);
        std::vector<const Entry*> page;
        // With 30 confirmed entries, "/txs" gives up to 50 mempool entries then the 25 newest
        // confirmed; "/txs/chain/<txid of the 25th>" then gives the remaining 5.
        if (tail == "/txs") {
            for (std::size_t i = 0; i < mempool.size() && i < 50; ++i) page.push_back(mempool[i]);
            for (std::size_t i = 0; i < chain.size() && i < 25; ++i) page.push_back(chain[i]);
        } else if (tail.rfind("/txs/chain/", 0) == 0) {
            std::string last = tail.substr(11);
            auto it = std::find_if(chain.begin(), chain.end(), [&](const Entry* e) { return e->tx.txid() == last; });
            // An unknown last txid, or the oldest one, gives an empty array rather than an error.
            if (it != chain.end())
                for (++it; it != chain.end() && page.size() < 25; ++it) page.push_back(*it);
        } else {
            // Any other tail after the address is a 404 with no body set here.
            reply.status = 404;
            return reply;
        }
        std::string body = "[";
        for (std::size_t i = 0; i < page.size(); ++i) {
            if (i) body += ",";
            body += txJson(*page[i]);
        }
        reply.body = body + "]";
        return reply;
    }
    reply.status = 404;
    reply.body = "Not found";
    reply.contentType = "text/plain";
    return reply;
}

} // namespace tarnwell::testing
