#pragma once

// Answers of the public test networks and services that several fakes and tests give alike.

#include "fakes/FakeHttpServer.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace tarnwell::testing {

// A real Nile block as "/wallet/getnowblock" reports it (transactions left out).
nlohmann::json tronNileBlock();

// The method a JSON-RPC request asks for ("" for a body that is no JSON object).
std::string rpcMethod(const std::string& body);

// The XRP Ledger's "fee" answer: 12 drops in the open ledger.
nlohmann::json xrplFeeAnswer();

// The XRP Ledger's "account_info" answer for an account of 20 XRP that owns nothing.
nlohmann::json xrplAccountAnswer(int sequence = 7);

// The path the price API answers under its base.
inline constexpr const char* pricePath = "/api/v3/simple/price";

// The price API's answer: every coin at `usd` dollars (and the same in the other currencies).
FakeHttpServer::Reply everyCoinAt(double usd);

} // namespace tarnwell::testing
