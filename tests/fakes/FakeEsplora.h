#pragma once

#include "Chains/Bitcoin/Network.h"
#include "Chains/Bitcoin/Transaction.h"
#include "fakes/FakeHttpServer.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell::testing {

// An Esplora REST service on 127.0.0.1 with a scripted chain: address histories with
// Esplora's paging (50 mempool + 25 confirmed, then /txs/chain/:last 25 at a time), the
// tip height, a transaction by its id, fee recommendations and broadcast. "/api" serves mainnet and "/signet/api"
// signet addresses from one shared set of transactions; other paths use `network`.
class FakeEsplora {
public:
    explicit FakeEsplora(btc::Network network, FakeHttpServer::Options options = {});

    std::string origin() const { return server_.baseUrl(); }
    FakeHttpServer& server() { return server_; }

    void setTipHeight(std::uint32_t height);
    void setDelay(std::chrono::milliseconds delay);
    // A payment from outside the wallet; `height` none puts it in the mempool.
    btc::OutPoint fund(const std::string& address, std::uint64_t value, std::optional<std::uint32_t> height);
    // Any transaction; its inputs' prevouts are looked up among known transactions.
    void addTransaction(const btc::Transaction& tx, std::optional<std::uint32_t> height);
    void confirmMempool(std::uint32_t height);
    std::optional<btc::Transaction> transaction(const std::string& txid) const;

    // Replaces the fee recommendation body.
    void setFeeBody(std::string body)
    {
        std::lock_guard lock(mutex_);
        feeBody_ = std::move(body);
    }
    // The broadcast answer; by default the transaction is checked for known inputs and
    // enters the mempool.
    using BroadcastHandler = std::function<FakeHttpServer::Reply(const std::string& hex)>;
    void onBroadcast(BroadcastHandler handler)
    {
        std::lock_guard lock(mutex_);
        broadcast_ = std::move(handler);
    }
    std::vector<std::string> broadcasts() const
    {
        std::lock_guard lock(mutex_);
        return broadcastLog_;
    }

    // Runs on the server's thread before each answer; tests hold answers on a gate there.
    void setBeforeAnswer(std::function<void()> hook)
    {
        std::lock_guard lock(mutex_);
        beforeAnswer_ = std::move(hook);
    }
    // Runs on the server's thread before each fee recommendation answer only.
    void setBeforeFeeAnswer(std::function<void()> hook)
    {
        std::lock_guard lock(mutex_);
        beforeFeeAnswer_ = std::move(hook);
    }

    // Addresses whose history was asked for, in order.
    std::vector<std::string> queriedAddresses() const;

    FakeHttpServer::Reply acceptBroadcast(const std::string& hex);
    // Holds the transaction as a server that says it has it already: /tx/<txid> finds it.
    void holdTransaction(const std::string& hex);
    // The output an outpoint refers to, when the fake knows it.
    std::optional<btc::TxOut> knownOutput(const btc::OutPoint& op) const
    {
        std::lock_guard lock(mutex_);
        return prevout(op);
    }

private:
    struct Entry {
        btc::Transaction tx;
        std::optional<std::uint32_t> height;
        std::uint64_t order;
    };
    FakeHttpServer::Reply handle(const FakeHttpServer::Request& request);
    std::string txJson(const Entry& entry) const;
    bool touches(const Entry& entry, const Bytes& script) const;
    std::optional<btc::TxOut> prevout(const btc::OutPoint& op) const;

    btc::Network network_;
    FakeHttpServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> txs_;
    std::map<btc::OutPoint, btc::TxOut> foreign_;
    std::uint64_t counter_ = 0;
    std::uint32_t tip_ = 200;
    std::chrono::milliseconds delay_{0};
    std::string feeBody_ = R"({"fastestFee":20,"halfHourFee":12,"hourFee":8,"economyFee":3,"minimumFee":1})";
    BroadcastHandler broadcast_;
    std::vector<std::string> broadcastLog_;
    std::function<void()> beforeAnswer_;
    std::function<void()> beforeFeeAnswer_;
};

} // namespace tarnwell::testing
