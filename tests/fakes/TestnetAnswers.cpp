/*
 * Builds the canned JSON replies that fakes hand out for the Tron Nile, XRP Ledger and price
 * services, plus a helper that reads the method named in a JSON-RPC request body.
 */
#include "fakes/TestnetAnswers.h"

#include "Services/PriceService.h"

#include <nlohmann/json.hpp>

namespace tarnwell::testing {

nlohmann::json tronNileBlock()
{
    return {
        {"blockID", "0000000003fe266bf6b6d392f654dc2e5011601546ed04623d9fcc4e9d439a25"},
        {"block_header",
         {{"raw_data",
           {{"number", 66987627},
            {"txTrieRoot", "f8156964cc3e5793a368f938a18ea45c02bd48fe3a412f7091ce8d9ef56df174"},
            {"witness_address", "41e7860196ad5b5718c1d6326babab039b70b8c1cd"},
            {"parentHash", "0000000003fe266a65d5194c947f6f7a059d4646c8e9a5293226bc7fdcfc775e"},
            {"version", 34},
            {"timestamp", 1777445307000}}},
          {"witness_signature", "55a29981b2ba1216"}}},
    };
}

std::string rpcMethod(const std::string& body)
{
    // With exceptions turned off, bad JSON parses to a discarded value, which is not an object, so
    // the result is "".
    const auto request = nlohmann::json::parse(body, nullptr, false);
    return request.is_object() ? request.value("method", "") : "";
}

nlohmann::json xrplFeeAnswer() { return {{"result", {{"status", "success"}, {"drops", {{"open_ledger_fee", "12"}}}}}}; }

nlohmann::json xrplAccountAnswer(int sequence)
{
    return {{"result",
             {{"status", "success"},
              {"ledger_index", 100},
              {"account_data", {{"Balance", "20000000"}, {"OwnerCount", 0}, {"Sequence", sequence}}}}}};
}

FakeHttpServer::Reply everyCoinAt(double usd)
{
    nlohmann::json body = nlohmann::json::object();
    // Each coin ID that PriceService lists gets the same number in usd, cad and eur; with usd 2.5,
    // every entry reads {"usd":2.5,"cad":2.5,"eur":2.5}.
    for (const auto& id : PriceService::allCoinIDs()) body[id] = {{"usd", usd}, {"cad", usd}, {"eur", usd}};
    return {200, body.dump()};
}

} // namespace tarnwell::testing
