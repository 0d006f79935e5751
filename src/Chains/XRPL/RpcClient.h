#pragma once

#include "Models/Submission.h"
#include "Platform/Http.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarnwell::xrpl {

// The words for an answer whose contents make no sense, also where only the wallet can tell.
inline constexpr const char* malformedResponse = "Malformed XRPL response.";

// account_info of one account in the last validated ledger. Each field is empty when the
// answer lacks it or holds it in another form.
struct AccountInfo {
    // The ledger's "actNotFound": no such account yet.
    bool notFound = false;
    // "account_data" is an object; the account's fields below are read from it only.
    bool hasData = false;
    std::optional<std::string> errorMessage;   // "error_message"
    std::optional<std::uint64_t> balanceDrops; // "Balance": decimal digits as text, within 64 bits
    std::optional<std::uint64_t> ownerCount;   // "OwnerCount": an unsigned JSON number
    std::optional<std::uint32_t> sequence;     // "Sequence": an unsigned JSON number within 32 bits
    std::optional<std::uint64_t> ledgerIndex;  // "ledger_index" of the answer: an unsigned JSON number
};

// One trust line of account_lines, its texts as given.
struct TrustLine {
    std::optional<std::string> account; // the peer: for an issued currency, its issuer
    std::optional<std::string> currency;
    std::optional<std::string> balance;
};

struct AccountLines {
    bool notFound = false; // "actNotFound"
    // Empty unless "lines" is an array of objects only.
    std::optional<std::vector<TrustLine>> lines;
};

// A transaction the server knows by its hash ("tx").
struct FoundTransaction {
    bool validated = false;
    std::optional<std::string> result; // "meta"."TransactionResult"
};

// rippled's JSON-RPC on the servers of one network, tried in the given order: a server
// that cannot be reached, sends no JSON or no "result" object is passed over for the next,
// whatever the HTTP status. When none answers, the last one's failure is thrown as
// WalletError::rpc; a stop request throws HttpCancelled before each server. Each call is
// one POST of {"method", "params": [params]} with a limit of `timeout` (20 seconds unless
// told). Safe to share between threads.
class RpcClient {
public:
    static constexpr std::chrono::milliseconds requestTimeout{20000};

    // `networkName` names the network in the error of an empty server list.
    RpcClient(std::shared_ptr<HttpClient> http, std::vector<std::string> servers, std::string networkName,
              std::chrono::milliseconds timeout = requestTimeout);

    // Asks about the validated ledger.
    AccountInfo accountInfo(const std::string& account, std::stop_token stop = {}) const;
    AccountLines accountLines(const std::string& account, std::stop_token stop = {}) const;
    // "drops"."open_ledger_fee": decimal digits as text, within 64 bits.
    std::optional<std::uint64_t> openLedgerFee(std::stop_token stop = {}) const;
    // Submits the blob of the transaction whose hash is `ownHash` and adds what each server
    // asked answered to `answers`: a server passed over for a lost or unreadable answer may
    // have taken it; then the engine result of the one that answered: accepted (tesSUCCESS,
    // terQUEUED...; shown as the server's "tx_json"."hash" when that names ours), tefALREADY
    // names this very transaction, tefPAST_SEQ a used sequence number, another ter... result
    // may still apply in a later ledger, anything else is a refusal in the server's words.
    // Throws only HttpCancelled, or when no server is set.
    void submit(const std::string& blobHex, const std::string& ownHash, std::vector<submission::Answer>& answers,
                std::stop_token stop = {}) const;
    // The transaction of this hash (64 hex digits, either case); none when the server answers
    // "txnNotFound". Any other error ("tooBusy", "noNetwork", ...), or an answer naming another
    // transaction, throws WalletError::rpc: it says nothing of this one.
    std::optional<FoundTransaction> transaction(const std::string& hash, std::stop_token stop = {}) const;

private:
    // The "result" object of the first server that sends one. With `passedOver`, each server
    // passed over adds whether it may have had the request without its answer arriving.
    nlohmann::json call(const std::string& method, const nlohmann::json& params, std::stop_token stop,
                        std::vector<submission::Answer>* passedOver = nullptr) const;

    std::shared_ptr<HttpClient> http_;
    std::vector<std::string> servers_;
    std::string networkName_;
    std::chrono::milliseconds timeout_;
};

} // namespace tarnwell::xrpl
