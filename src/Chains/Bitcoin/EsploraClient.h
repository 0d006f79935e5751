#pragma once

#include "Chains/Bitcoin/ScanTypes.h"
#include "Chains/Bitcoin/Transaction.h"
#include "Models/Submission.h"
#include "Platform/Http.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarnwell::btc {

// Esplora's REST interface: address histories with paging, the tip height and broadcast.
// Scans run up to `parallel` requests at once and return an update only when every
// request succeeded; any unusable answer throws BitcoinError and nothing is returned.
class EsploraClient {
public:
    EsploraClient(std::string baseUrl, std::shared_ptr<HttpClient> http,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Stops on each keychain after `stopGap` unused addresses in a row past the last used one.
    ScanUpdate fullScan(const FullScanRequest& request, std::uint32_t stopGap, unsigned parallel,
                        std::stop_token stop = {});
    ScanUpdate sync(const SyncRequest& request, unsigned parallel, std::stop_token stop = {});

    // Every transaction touching the address: mempool and confirmed, all pages.
    std::vector<WalletTx> addressTransactions(const std::string& address, std::stop_token stop = {});
    std::uint32_t tipHeight(std::stop_token stop = {});
    // Returns the txid once the server names it. Throws BroadcastError with the server's reason; a
    // 200 that names another id, or none, is no answer (BroadcastError::Reason::noAnswer).
    std::string broadcast(const Transaction& tx, std::stop_token stop = {});
    // broadcast, and what the answer says of the transaction: "already in block chain" or
    // "txn-already-known" name this very one, spent inputs may be spent by it, no answer (a
    // time-out, a gateway's status) says nothing, a server never reached was not sent to.
    // The failure is the BroadcastError. Throws only HttpCancelled.
    submission::Answer submit(const Transaction& tx, std::stop_token stop = {});
    // GET /tx/<txid>: whether the server holds the transaction, in its mempool or in the
    // chain (404: it does not). Not /tx/<txid>/status, which calls any unknown id unconfirmed.
    // Any other answer throws BitcoinError.
    bool knowsTransaction(const std::string& txid, std::stop_token stop = {});

    // An Esplora transaction object, checked: the id must match the contents.
    static WalletTx parseTransaction(const std::string& json);

private:
    // GET `path`; a 404 is none when `absentIsNone`, any other status but 200 an error.
    std::optional<std::string> fetch(const std::string& path, bool absentIsNone, std::stop_token stop);
    std::string get(const std::string& path, std::stop_token stop);

    std::string base_;
    std::shared_ptr<HttpClient> http_;
    std::chrono::milliseconds timeout_;
};

} // namespace tarnwell::btc
