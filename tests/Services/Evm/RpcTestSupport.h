#pragma once

#include "fakes/FakeClock.h"
#include "fakes/FakeHttpServer.h"

#include <nlohmann/json.hpp>
#include <string>

namespace tarnwell::testing {

// A JSON-RPC answer carrying `result`, with the id of the request it answers.
inline FakeHttpServer::Reply rpcResult(const FakeHttpServer::Request& request, nlohmann::json result)
{
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    nlohmann::json reply{{"jsonrpc", "2.0"}, {"result", std::move(result)}};
    reply["id"] = body.is_object() && body.contains("id") ? body["id"] : nlohmann::json(1);
    return {.status = 200, .body = reply.dump()};
}

inline FakeHttpServer::Reply rpcError(int code, const std::string& message)
{
    nlohmann::json reply{{"jsonrpc", "2.0"}, {"id", 1}, {"error", {{"code", code}, {"message", message}}}};
    return {.status = 200, .body = reply.dump()};
}

inline nlohmann::json requestJson(const FakeHttpServer::Request& request)
{
    return nlohmann::json::parse(request.body, nullptr, false);
}

inline std::string methodOf(const FakeHttpServer::Request& request)
{
    const auto body = requestJson(request);
    return body.is_object() && body.contains("method") && body["method"].is_string() ? body["method"].get<std::string>()
                                                                                       : std::string();
}

} // namespace tarnwell::testing
