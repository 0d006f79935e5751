#pragma once

#include "Chains/Solana/PublicKey.h"
#include "Models/Submission.h"
#include "Platform/Http.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tarnwell::sol {

inline constexpr std::string_view commitment = "confirmed";

struct AccountInfo {
    std::uint64_t lamports = 0;
    PublicKey owner;
    Bytes data;
    bool executable = false;
};

// What a node knows of a transaction it has seen.
struct SignatureStatus {
    bool failed = false; // "err" is not null: it is in a block, and failed there
};

struct LatestBlockhash {
    PublicKey blockhash;
    std::uint64_t lastValidBlockHeight = 0;
};

// Solana JSON-RPC over one endpoint: one call per POST, commitment "confirmed" on every
// read that takes one. Transport failures pass through as HttpTransportError (or
// HttpCancelled); an HTTP error status, a JSON-RPC error or an unreadable answer throw
// SolanaError.
class RpcClient {
public:
    // A request without an answer gives up after this long.
    static constexpr std::chrono::milliseconds defaultTimeout{60000};

    RpcClient(std::shared_ptr<HttpClient> http, std::string endpoint, std::stop_token stop = {},
              std::chrono::milliseconds timeout = defaultTimeout);

    const std::string& endpoint() const noexcept { return endpoint_; }

    std::uint64_t getBalance(const PublicKey& account);
    // The "amount" text of the reply: base units in decimal, unchecked.
    std::string getTokenAccountBalance(const PublicKey& tokenAccount);
    // nullopt when the account does not exist. With `withData` false the data is not
    // transferred (an empty slice), which is all an owner check needs.
    std::optional<AccountInfo> getAccountInfo(const PublicKey& account, bool withData = true);
    std::uint64_t getMinimumBalanceForRentExemption(std::uint64_t dataLength);
    LatestBlockhash getLatestBlockhash();
    // Base64 wire form, preflight at "confirmed". Returns the node's signature text.
    std::string sendTransaction(ByteView wire);
    // sendTransaction, and what the node's answer says of the transaction: "already been
    // processed" names this very one (every signing takes a fresh blockhash), an unknown
    // blockhash may be one it used; a gateway's status, an unreadable answer or one that names
    // another signature than `signature` (the transaction's own) says nothing.
    // Throws only HttpCancelled.
    submission::Answer submitTransaction(ByteView wire, std::string_view signature);
    // getSignatureStatuses of one signature, searching the node's whole history; none while
    // the node does not know it.
    std::optional<SignatureStatus> getSignatureStatus(const std::string& signature);

    // The "result" member of the reply to one call.
    nlohmann::json call(const std::string& method, const nlohmann::json& params);

private:
    std::shared_ptr<HttpClient> http_;
    std::string endpoint_;
    std::stop_token stop_;
    std::chrono::milliseconds timeout_;
    std::uint64_t nextId_ = 1;
};

} // namespace tarnwell::sol
