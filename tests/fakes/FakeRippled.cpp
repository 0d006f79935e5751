/*
 * Routes rippled JSON-RPC POSTs at the mount's base path to per-method handlers kept in a shared
 * Answers block, and builds canned result bodies for common calls. serve() registers one server
 * handler that holds the shared Answers, so answers set later through answer(), result(), reply()
 * or otherwise() apply from the next request on. Reading the log goes back through the server's
 * received list, filtered to this path.
 */
#include "fakes/FakeRippled.h"

#include "Chains/XRPL/Network.h"
#include "Services/XRPLService.h"

#include <nlohmann/json.hpp>

namespace tarnwell::testing {

FakeRippled::FakeRippled() : FakeMount("/") { serve(); }

FakeRippled::FakeRippled(FakeHttpServer& server, std::string path) : FakeMount(server, std::move(path)) { serve(); }

void FakeRippled::serve()
{
    // The lambda copies the shared_ptr instead of capturing this, so the registered handler keeps
    // working after this FakeRippled is destroyed while a shared server still runs.
    server().on("POST", base(), [answers = answers_](const FakeHttpServer::Request& request) {
        // Parsed without exceptions: a malformed body becomes a discarded value, is_object() is
        // false, and the call falls through to the otherwise handler.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        Handler handler;
        {
            // The handler is copied out under the lock and run after it is released, so a handler
            // held on a Gate does not block other calls or new registrations.
            std::lock_guard lock(answers->mutex);
            handler = answers->otherwise;
            if (body.is_object() && body.contains("method") && body["method"].is_string()) {
                const auto it = answers->byMethod.find(body["method"].get<std::string>());
                if (it != answers->byMethod.end()) handler = it->second;
            }
        }
        // No handler for the method and no otherwise handler: HTTP 404 with an empty body.
        if (!handler) return Reply{404, ""};
        const nlohmann::json none;
        const auto& params = body.is_object() && body.contains("params") ? body["params"] : none;
        // Only the first element of a params array reaches the handler, so
        // {"params":[{"account":"r1"}]} gives {"account":"r1"}; a missing, non-array or empty
        // params gives null.
        return handler(params.is_array() && !params.empty() ? params[0] : nlohmann::json());
    });
}

void FakeRippled::answer(const std::string& method, Handler handler)
{
    std::lock_guard lock(answers_->mutex);
    // Replaces any earlier handler for the same method.
    answers_->byMethod[method] = std::move(handler);
}

void FakeRippled::result(const std::string& method, nlohmann::json result)
{
    // The wrapped {"result": ...} body is built once here and copied into every reply.
    answer(method,
           [body = nlohmann::json{{"result", std::move(result)}}](const nlohmann::json&) { return json(body); });
}

void FakeRippled::reply(const std::string& method, nlohmann::json body)
{
    answer(method, [body = std::move(body)](const nlohmann::json&) { return json(body); });
}

void FakeRippled::otherwise(Handler handler)
{
    std::lock_guard lock(answers_->mutex);
    answers_->otherwise = std::move(handler);
}

// Goes into the server's queue, which is used before any handler, so the reply applies whatever
// the call's method.
void FakeRippled::enqueue(Reply reply) { server().enqueue("POST", base(), std::move(reply)); }

std::vector<nlohmann::json> FakeRippled::calls() const
{
    std::vector<nlohmann::json> out;
    // On a shared server only POSTs to exactly this base path count; bodies that fail to parse
    // appear as discarded json values.
    for (const auto& r : server().received())
        if (r.method == "POST" && r.path == base()) out.push_back(nlohmann::json::parse(r.body, nullptr, false));
    return out;
}

std::vector<std::string> FakeRippled::methods() const
{
    std::vector<std::string> out;
    for (const auto& c : calls())
        out.push_back(c.is_object() && c.contains("method") ? c["method"].get<std::string>() : "?");
    return out;
}

nlohmann::json FakeRippled::accountInfo(const std::string& balance, std::uint64_t ownerCount, std::uint64_t sequence,
                                        std::uint64_t ledgerIndex)
{
    return {{"account_data", {{"Balance", balance}, {"OwnerCount", ownerCount}, {"Sequence", sequence}}},
            {"ledger_index", ledgerIndex},
            {"validated", true},
            {"status", "success"}};
}

nlohmann::json FakeRippled::actNotFound()
{
    return {{"error", "actNotFound"}, {"error_code", 19}, {"error_message", "Account not found."}, {"status", "error"}};
}

nlohmann::json FakeRippled::line(const std::string& account, const std::string& currency, const std::string& balance)
{
    return {{"account", account}, {"currency", currency}, {"balance", balance}, {"limit", "1000000000"}};
}

nlohmann::json FakeRippled::testnetRlusdLine(const std::string& balance)
{
    // Issuer and currency come from the testnet Network and the XRPLService constant instead of
    // being written out; unlike line(), no limit field is set.
    return {{"account", std::string(xrpl::Network(xrpl::Network::testnet).rlusdIssuer())},
            {"currency", std::string(XRPLService::rlusdCurrencyHex)},
            {"balance", balance}};
}

void FakeRippled::addTrustLineOnSubmit(std::atomic<bool>& line, std::function<void()> submitted)
{
    // `line` is captured by reference, so the test must keep the atomic alive for as long as the
    // server may run this handler.
    answer("submit", [&line, submitted](const nlohmann::json&) {
        // Set before submitted() runs, so while a test holds submitted on a Gate, account_lines
        // answers already carry the trust line.
        line = true;
        if (submitted) submitted();
        return json({{"result", {{"status", "success"}, {"engine_result", "tesSUCCESS"}}}});
    });
    // Replaces any earlier otherwise handler; every method without its own answer now gets an
    // account_lines answer, empty until `line` is set.
    otherwise([&line](const nlohmann::json&) {
        nlohmann::json lines = nlohmann::json::array();
        if (line) lines.push_back(testnetRlusdLine("0"));
        return json(linesAnswer(lines));
    });
}

nlohmann::json FakeRippled::linesAnswer(nlohmann::json lines)
{
    return {{"result", {{"status", "success"}, {"lines", std::move(lines)}}}};
}

nlohmann::json FakeRippled::linesAnswer() { return linesAnswer(nlohmann::json::array()); }

} // namespace tarnwell::testing
