#pragma once

// Answers of the public test networks that several fakes give alike.

#include <nlohmann/json.hpp>

#include <string>

namespace tarnwell::testing {

// A real Nile block as "/wallet/getnowblock" reports it (transactions left out).
inline nlohmann::json tronNileBlock()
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

// The method a JSON-RPC request asks for ("" for a body that is no JSON object).
inline std::string rpcMethod(const std::string& body)
{
    const auto request = nlohmann::json::parse(body, nullptr, false);
    return request.is_object() ? request.value("method", "") : "";
}

// The XRP Ledger's "fee" answer: 12 drops in the open ledger.
inline nlohmann::json xrplFeeAnswer()
{
    return {{"result", {{"status", "success"}, {"drops", {{"open_ledger_fee", "12"}}}}}};
}

// The XRP Ledger's "account_info" answer for an account of 20 XRP that owns nothing.
inline nlohmann::json xrplAccountAnswer(int sequence = 7)
{
    return {{"result",
             {{"status", "success"},
              {"ledger_index", 100},
              {"account_data", {{"Balance", "20000000"}, {"OwnerCount", 0}, {"Sequence", sequence}}}}}};
}

} // namespace tarnwell::testing
