#include "fakes/FakeToncenter.h"

#include <nlohmann/json.hpp>

namespace tarnwell::testing {

void FakeToncenter::serveWallet(const std::string& balance, const std::string& state, std::optional<int> seqno)
{
    on("GET", "getWalletInformation",
       [answer = json(walletInfo(balance, state, seqno))](const FakeHttpServer::Request&) { return answer; });
}

nlohmann::json FakeToncenter::walletInfo(const std::string& balance, const std::string& state, std::optional<int> seqno)
{
    nlohmann::json result = {{"wallet", seqno.has_value()}, {"balance", balance}, {"account_state", state}};
    if (seqno) result["seqno"] = *seqno;
    return {{"ok", true}, {"result", result}};
}

nlohmann::json FakeToncenter::jettonWallets(const std::string& balance, const std::string& address,
                                            const std::string& owner)
{
    return {{"jetton_wallets", {{{"address", address}, {"balance", balance}, {"owner", owner}}}}};
}

nlohmann::json FakeToncenter::accepted(nlohmann::json result) { return {{"ok", true}, {"result", std::move(result)}}; }

} // namespace tarnwell::testing
