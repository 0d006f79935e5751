#pragma once

#include "App/Desktop/PollTimer.h"
#include "App/State/AppState.h"
#include "App/State/ChainServices.h"
#include "App/Support/Await.h"
#include "App/Support/FakeBitcoinBackend.h"
#include "App/Support/LocalRun.h"
#include "Chains/Ethereum/Asset.h"
#include "Chains/Ethereum/EvmRpcClient.h"
#include "Models/WalletError.h"
#include "Platform/Preferences.h"
#include "Services/BitcoinService.h"
#include "Services/HistoryStore.h"
#include "Services/KeyManager.h"
#include "Services/PriceService.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeHttpServer.h"
#include "fakes/Gate.h"
#include "fakes/TempFolder.h"
#include "support/TestPhrase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace tarnwell::testing {

inline constexpr const char* testPassword = "correct horse";

// Pauses that end only when the test says so.
class FakePollTimer : public PollTimer {
public:
    struct Pending {
        std::chrono::milliseconds duration;
        QPointer<QObject> context;
        std::function<void()> fire;
    };
    void schedule(std::chrono::milliseconds duration, QObject* context, std::function<void()> fire) override
    {
        pending.push_back({duration, context, std::move(fire)});
        scheduled.push_back(duration);
    }
    // Ends the oldest pause; false when none is waiting.
    bool fire()
    {
        if (pending.empty()) return false;
        auto next = std::move(pending.front());
        pending.pop_front();
        if (next.context) next.fire();
        return true;
    }
    std::deque<Pending> pending;
    std::vector<std::chrono::milliseconds> scheduled;
};

// Every service of the state on one local server, each chain under its own path.
class AppStateTest : public ::testing::Test {
public: // the cases' tables point at the gates and switches below
    AppStateTest();
    ~AppStateTest() override;

    std::unique_ptr<AppState> makeState();
    AppServices services();

    // Requests whose path begins with `prefix`.
    std::size_t requests(const std::string& prefix) const;
    // Requests whose path begins with `prefix` and whose JSON-RPC method is `method`.
    std::size_t requests(const std::string& prefix, const std::string& method) const;
    // Runs the event loop until every background call has ended and its result was taken
    // in, with nothing held on a gate any more.
    static void settle();
    // Runs the event loop until `gate` has seen `count` arrivals.
    static bool arrivals(const Gate& gate, std::size_t count);
    KeyManager::UnlockedWallet sealedWallet();
    // The state's price of `symbol` as its digits, "" for none.
    static QString fiatPrice(const AppState& state, const std::string& symbol);

    TempFolder folder;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakePollTimer> timer = std::make_shared<FakePollTimer>();
    std::shared_ptr<FakeBitcoinBackend> bitcoin = std::make_shared<FakeBitcoinBackend>();
    std::shared_ptr<KeyManager> keyManager;
    std::shared_ptr<HistoryStore> historyStore;
    // Each service's answers wait here while the test holds them ("/evm" and "/poly" share
    // one). Declared before the server, which stops (and lets its handlers end) first.
    Gate evmGate, priceGate, solGate, tronGate, xrplGate, tonGate;

    // Which chains answer with a failure.
    std::atomic<bool> evmFails{false}, priceFails{false}, solFails{false}, tronFails{false}, xrplFails{false},
        tonFails{false};
    std::atomic<std::uint64_t> evmWei{2'000'000'000'000'000'000ull};
    // Polygon's endpoint (under "/poly") answers this native balance.
    std::atomic<std::uint64_t> polygonWei{9'000'000'000'000'000'000ull};
    // Last: its handlers use everything above, so it stops first.
    FakeHttpServer server;
};

} // namespace tarnwell::testing
