#include "fakes/FakeSolanaRpc.h"

#include "Chains/Hd/Base58.h"
#include "Platform/Base64.h"

namespace tarnwell::testing {

using nlohmann::json;

// The default mount has an empty base, so the server-wide wildcard catches every path.
FakeSolanaRpc::FakeSolanaRpc() { serve("*"); }

FakeSolanaRpc::FakeSolanaRpc(FakeHttpServer& server, const std::string& folder) : FakeMount(server, folder)
{
    serve(folder + "/*");
}

void FakeSolanaRpc::serve(const std::string& path)
{
    server().on("POST", path, [responders = responders_](const FakeHttpServer::Request& request) {
        json body = json::parse(request.body, nullptr, false);
        // The id is echoed as sent, number or string, and null when absent.
        json id = body.is_object() && body.contains("id") ? body["id"] : json();
        std::string method =
            body.is_object() && body.value("method", json()).is_string() ? body["method"].get<std::string>() : "";
        Responder responder;
        {
            std::lock_guard lock(responders->mutex);
            // The key uses request.path, the full path without the query, so the path given to
            // on() must include the folder.
            auto found = responders->byPathAndMethod.find({request.path, method});
            if (found != responders->byPathAndMethod.end()) responder = found->second;
        }
        if (!responder) {
            json error = {
                {"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", -32601}, {"message", "Method not found"}}}};
            // Unregistered methods, including bodies that fail to parse (method ""), get HTTP 200
            // carrying the JSON-RPC -32601 error.
            return FakeHttpServer::Reply{200, error.dump()};
        }
        // Params default to an empty array when missing or when the body is not an object.
        return responder(body.is_object() ? body.value("params", json::array()) : json::array(), id);
    });
}

void FakeSolanaRpc::on(const std::string& path, const std::string& method, Responder responder)
{
    std::lock_guard lock(responders_->mutex);
    // Replaces any earlier responder for the same path and method.
    responders_->byPathAndMethod[{path, method}] = std::move(responder);
}

void FakeSolanaRpc::result(const std::string& path, const std::string& method, json result)
{
    on(path, method, [result](const json&, const json& id) { return resultReply(id, result); });
}

void FakeSolanaRpc::acceptSends(const std::string& path)
{
    on(path, "sendTransaction",
       [](const json& params, const json& id) { return resultReply(id, signatureIn(params)); });
}

std::string FakeSolanaRpc::signatureIn(const json& params)
{
    // params[0] must be the Base64 wire transaction as a string.
    if (!params.is_array() || params.empty() || !params[0].is_string()) return "";
    const auto wire = base64::decode(params[0].get<std::string>());
    // A count below 128 is one byte of compact-u16; then 64 bytes a signature.
    if (!wire || wire->size() < 65 || (*wire)[0] == 0 || (*wire)[0] >= 0x80) return "";
    return hd::base58::encode(ByteView(wire->data() + 1, 64));
}

void FakeSolanaRpc::error(const std::string& path, const std::string& method, int code, const std::string& message)
{
    on(path, method, [code, message](const json&, const json& id) {
        json error = {{"code", code}, {"message", message}};
        return FakeHttpServer::Reply{200, json{{"jsonrpc", "2.0"}, {"id", id}, {"error", error}}.dump()};
    });
}

void FakeSolanaRpc::reply(const std::string& path, const std::string& method, FakeHttpServer::Reply reply)
{
    on(path, method, [reply](const json&, const json&) { return reply; });
}

std::vector<FakeSolanaRpc::Call> FakeSolanaRpc::calls() const
{
    std::vector<Call> out;
    for (const FakeHttpServer::Request& request : server().received()) {
        // With an empty base every logged request is kept, whatever its HTTP method; on a shared
        // server only POSTs under base + "/" are.
        if (!base().empty() && (request.method != "POST" || !request.path.starts_with(base() + "/"))) continue;
        json body = json::parse(request.body, nullptr, false);
        // The raw body is kept as received; method stays "" and params null when the body is not a
        // JSON object.
        Call call{request.path, "", json(), request.body, request.header("content-type")};
        if (body.is_object()) {
            if (body.value("method", json()).is_string()) call.method = body["method"].get<std::string>();
            call.params = body.value("params", json());
        }
        out.push_back(std::move(call));
    }
    return out;
}

std::vector<std::string> FakeSolanaRpc::methods() const
{
    std::vector<std::string> out;
    // Each entry reads like "/sol/main getBalance".
    for (const Call& call : calls()) out.push_back(call.path + " " + call.method);
    return out;
}

FakeHttpServer::Reply FakeSolanaRpc::resultReply(const json& id, json result)
{
    return FakeHttpServer::Reply{200, json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}.dump()};
}

// The slot is always 1.
json FakeSolanaRpc::withContext(json value) { return json{{"context", {{"slot", 1}}}, {"value", std::move(value)}}; }

json FakeSolanaRpc::accountValue(const std::string& ownerBase58, const std::vector<std::uint8_t>& data,
                                 std::uint64_t lamports)
{
    // Data is the [Base64, "base64"] pair and rentEpoch the largest unsigned 64-bit value.
    return json{{"data", json::array({base64::encode(data), "base64"})},
                {"executable", false},
                {"lamports", lamports},
                {"owner", ownerBase58},
                {"rentEpoch", 18446744073709551615ull},
                {"space", data.size()}};
}

std::vector<std::uint8_t> FakeSolanaRpc::tokenAccountData(const std::vector<std::uint8_t>& mint,
                                                          const std::vector<std::uint8_t>& owner, std::uint64_t amount)
{
    // Layout: mint at bytes 0 to 31, owner at 32 to 63, amount as a little-endian u64 at 64 to 71;
    // mint and owner are each expected to be 32 bytes.
    std::vector<std::uint8_t> data(165, 0);
    std::copy(mint.begin(), mint.end(), data.begin());
    std::copy(owner.begin(), owner.end(), data.begin() + 32);
    // Amount 0x0102 gives data[64] = 0x02 and data[65] = 0x01, with the rest zero.
    for (int i = 0; i < 8; ++i) data[64 + i] = static_cast<std::uint8_t>(amount >> (8 * i));
    data[108] = 1; // initialised
    return data;
}

} // namespace tarnwell::testing
