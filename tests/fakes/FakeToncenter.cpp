/*
 * Builds toncenter JSON answers and, through serveWallet, registers a fixed getWalletInformation
 * GET handler on the mount's v2 path. Builders return plain JSON that a test wraps with json()
 * into a reply.
 */
#include "fakes/FakeToncenter.h"

#include <nlohmann/json.hpp>

namespace tarnwell::testing {

void FakeToncenter::serveWallet(const std::string& balance, const std::string& state, std::optional<int> seqno)
{
    // The reply is built once and returned as a copy on every call, whatever the request.
    on("GET", "getWalletInformation",
       [answer = json(walletInfo(balance, state, seqno))](const FakeHttpServer::Request&) { return answer; });
}

nlohmann::json FakeToncenter::walletInfo(const std::string& balance, const std::string& state, std::optional<int> seqno)
{
    // "wallet" is true exactly when a seqno is given, and only then is a "seqno" key added.
    nlohmann::json result = {{"wallet", seqno.has_value()}, {"balance", balance}, {"account_state", state}};
    if (seqno) result["seqno"] = *seqno;
    return {{"ok", true}, {"result", result}};
}

nlohmann::json FakeToncenter::jettonWallets(const std::string& balance, const std::string& address,
                                            const std::string& owner)
{
    // jetton_wallets is an array of exactly one wallet.
    return {{"jetton_wallets", {{{"address", address}, {"balance", balance}, {"owner", owner}}}}};
}

nlohmann::json FakeToncenter::transaction(const std::string& inHash, const std::string& source, const std::string& body,
                                          std::size_t outMessages)
{
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t i = 0; i < outMessages; ++i) {
        // Each outgoing message carries only its type and a value of "1".
        out.push_back({{"@type", "raw.message"}, {"value", "1"}});
    }
    // utime, lt and fee are fixed; an empty source marks an inbound external message, whose value
    // is "0" instead of 1000000000.
    return {{"@type", "raw.transaction"},
            {"utime", 1800000010},
            {"transaction_id", {{"@type", "internal.transactionId"}, {"lt", "1000"}}},
            {"fee", "1000000"},
            {"in_msg",
             {{"@type", "raw.message"},
              {"hash", inHash},
              {"source", source},
              {"value", source.empty() ? "0" : "1000000000"},
              {"msg_data", {{"@type", "msg.dataRaw"}, {"body", body}, {"init_state", ""}}}}},
            {"out_msgs", std::move(out)}};
}

nlohmann::json FakeToncenter::accepted(nlohmann::json result) { return {{"ok", true}, {"result", std::move(result)}}; }

} // namespace tarnwell::testing
