#include "AppStateFixture.h"

#include "App/Support/LocalServices.h"
#include "Chains/Ethereum/Network.h"
#include "fakes/FakeRippled.h"
#include "fakes/FakeSolanaRpc.h"
#include "fakes/FakeToncenter.h"
#include "fakes/FakeTronGrid.h"

#include <QThreadPool>

#include <nlohmann/json.hpp>

namespace tarnwell::testing {

namespace {

FakeHttpServer::Reply json(const nlohmann::json& body, int status = 200) { return FakeHttpServer::json(body, status); }
FakeHttpServer::Reply busy() { return {500, "busy", "text/plain"}; }

nlohmann::json rpcResult(const nlohmann::json& request, nlohmann::json result)
{
    return {{"jsonrpc", "2.0"}, {"id", request.value("id", nlohmann::json(1))}, {"result", std::move(result)}};
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// `answer`, once the chain's gate lets the call through, or a failure while its switch is on.
template <class Answer>
auto held(Gate& gate, const std::atomic<bool>& fails, Answer answer)
{
    return [&gate, &fails, answer](const auto&... call) -> FakeHttpServer::Reply {
        gate.pass();
        if (fails) return busy();
        return answer(call...);
    };
}

} // namespace

AppStateTest::AppStateTest()
{
    keyManager = std::make_shared<KeyManager>(folder.path() / "vault.json", 10000);
    historyStore = std::make_shared<HistoryStore>(folder.path() / "history.json");

    // Each chain's fake for both of its networks under "/<chain>/<network>" of the one server;
    // the fakes go now, their answers stay with the server.
    FakeSolanaRpc solana(server, "/sol");
    for (const char* path : {"/sol/main", "/sol/mainfb", "/sol/dev"}) {
        const std::uint64_t lamports = std::string_view(path).starts_with("/sol/main") ? 7 : 1'500'000'000;
        solana.on(path, "getBalance",
                  held(solGate, solFails, [lamports](const nlohmann::json&, const nlohmann::json& id) {
                      return FakeSolanaRpc::resultReply(id, FakeSolanaRpc::withContext(lamports));
                  }));
        solana.on(path, "getTokenAccountBalance",
                  held(solGate, solFails, [](const nlohmann::json&, const nlohmann::json& id) {
                      return FakeSolanaRpc::resultReply(
                          id, FakeSolanaRpc::withContext(
                                  {{"amount", "2500000"}, {"decimals", 6}, {"uiAmountString", "2.5"}}));
                  }));
    }
    for (const auto& [path, drops] : {std::pair{"/xrpl/main", "11000000"}, std::pair{"/xrpl/test", "25000000"}}) {
        FakeRippled xrpl(server, path);
        xrpl.answer(
            "account_info", held(xrplGate, xrplFails, [drops](const nlohmann::json&) {
                return FakeRippled::json(
                    {{"result", {{"status", "success"}, {"account_data", {{"Balance", drops}, {"OwnerCount", 0}}}}}});
            }));
        xrpl.otherwise(held(xrplGate, xrplFails,
                            [](const nlohmann::json&) { return FakeRippled::json(FakeRippled::linesAnswer()); }));
    }
    for (const auto& [path, nanotons] : {std::pair{"/ton/main", "4000000000"}, std::pair{"/ton/test", "3000000000"}}) {
        FakeToncenter ton(server, path);
        ton.on("GET", "getWalletInformation", held(tonGate, tonFails, [nanotons](const FakeHttpServer::Request&) {
                   return FakeToncenter::json(FakeToncenter::walletInfo(nanotons, "active"));
               }));
        server.on("GET", ton.jettonWalletsPath(), held(tonGate, tonFails, [](const FakeHttpServer::Request&) {
                      return FakeToncenter::json({{"jetton_wallets", nlohmann::json::array()}});
                  }));
    }
    for (const auto& [path, sun] : {std::pair{"/tron/main", 42}, std::pair{"/tron/nile", 12'345'678}}) {
        FakeTronGrid tron(server, path);
        tron.onAccounts(held(tronGate, tronFails, [sun](const FakeHttpServer::Request&) {
            return FakeTronGrid::json({{"data", {{{"balance", sun}, {"trc20", nlohmann::json::array()}}}}});
        }));
    }
    // The EVM endpoints ("/none/..." serves no network) and the price API.
    server.on("POST", "*", [this](const FakeHttpServer::Request& request) -> FakeHttpServer::Reply {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        const std::string method = body.is_object() ? body.value("method", "") : "";
        // Each custom endpoint serves its own network's chain; saying so is not held.
        if (method == "eth_chainId" && (startsWith(request.path, "/poly") || startsWith(request.path, "/evm")))
            return json(rpcResult(body, startsWith(request.path, "/poly") ? "0x89" : "0x14a34"));
        if (startsWith(request.path, "/poly")) {
            evmGate.pass();
            if (method == "eth_getBalance")
                return json(rpcResult(body, "0x" + bigint::toHex(BigUInt(polygonWei.load()))));
            return json(rpcResult(body, "0x" + std::string(63, '0') + "1"));
        }
        if (startsWith(request.path, "/evm")) {
            evmGate.pass();
            if (evmFails) return busy();
            if (method == "eth_getBalance") return json(rpcResult(body, "0x" + bigint::toHex(BigUInt(evmWei.load()))));
            // eth_call of balanceOf: 5 USDC
            return json(rpcResult(body, "0x" + std::string(58, '0') + "4c4b40"));
        }
        return {404, ""};
    });
    server.on("GET", "*", [this](const FakeHttpServer::Request& request) -> FakeHttpServer::Reply {
        if (startsWith(request.path, "/price")) {
            priceGate.pass();
            if (priceFails) return busy();
            nlohmann::json prices = nlohmann::json::object();
            for (const auto& id : PriceService::allCoinIDs()) prices[id] = {{"usd", 2.5}, {"cad", 3.5}, {"eur", 2.25}};
            return json(prices);
        }
        return {404, ""};
    });
}

AppStateTest::~AppStateTest()
{
    for (Gate* gate : {&evmGate, &priceGate, &solGate, &tronGate, &xrplGate, &tonGate, &bitcoin->syncGate})
        gate->open();
    // Let stopped loops, cancelled calls and late results all finish before the servers and
    // the services' collaborators go: nothing of one test may run on into the next or past exit.
    settle();
}

AppServices AppStateTest::services()
{
    const std::string base = server.baseUrl();
    // Every network on this machine; only Base Sepolia and Polygon answer.
    for (EvmNetwork network : allNetworks())
        prefs->set(rpcOverrideKey(network), base + "/none/" + std::string(rawValue(network)));
    prefs->set(rpcOverrideKey(EvmNetwork::baseSepolia), base + "/evm");
    prefs->set(rpcOverrideKey(EvmNetwork::polygon), base + "/poly");
    AppServices s;
    s.keyManager = keyManager;
    s.historyStore = historyStore;
    s.bitcoin = bitcoin;
    s.pollTimer = timer;
    return localServices(std::move(s), base, folder.path(), prefs, clock);
}

std::unique_ptr<AppState> AppStateTest::makeState()
{
    auto state = std::make_unique<AppState>(services());
    // The endpoint override was written by the fixture, not by the state.
    return state;
}

std::size_t AppStateTest::requests(const std::string& prefix, const std::string& method) const
{
    std::size_t count = 0;
    for (const auto& request : server.received()) {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (startsWith(request.path, prefix) && body.is_object() && body.value("method", "") == method) ++count;
    }
    return count;
}

void AppStateTest::settle()
{
    // Background calls end on the pool; their results come back through the event loop and
    // may start further calls, so both are drained until neither has anything left.
    for (int quiet = 0; quiet < 3;) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        quiet = QThreadPool::globalInstance()->activeThreadCount() == 0 ? quiet + 1 : 0;
    }
}

bool AppStateTest::arrivals(const Gate& gate, std::size_t count)
{
    return waitUntil([&] { return gate.arrived() >= count; });
}

std::size_t AppStateTest::requests(const std::string& prefix) const
{
    std::size_t count = 0;
    for (const auto& request : server.received())
        if (startsWith(request.path, prefix)) ++count;
    return count;
}

KeyManager::UnlockedWallet AppStateTest::sealedWallet() { return keyManager->saveWallet(testPhrase, testPassword); }

} // namespace tarnwell::testing
