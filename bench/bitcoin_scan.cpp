// The first full scan of a wallet with 100 used receive addresses, against a fake Esplora
// that answers every request after 20 ms. With 4 requests in flight the scan cannot take
// less than requests / 4 x 20 ms; the counters report how close it comes.
#include "Chains/Bitcoin/Descriptor.h"
#include "Chains/Hd/Bip39.h"
#include "Platform/Preferences.h"
#include "Services/BitcoinService.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeEsplora.h"
#include "fakes/TempFolder.h"

#include <benchmark/benchmark.h>

using namespace tarnwell;

namespace {

constexpr const char* phrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
constexpr int usedAddresses = 100;
constexpr auto delay = std::chrono::milliseconds(20);

void BM_FirstFullScan(benchmark::State& state)
{
    // The fake server lives across all iterations, so its funded addresses and its delay are set
    // once, and each iteration meets the same chain.
    testing::FakeEsplora esplora(btc::Network::signet);
    SecureBytes seed = hd::bip39::seed(phrase);
    auto external = btc::SecretDescriptor::bip84(seed, btc::Keychain::external, btc::Network::signet);
    // These are the external BIP84 addresses 0 to 99 of the same phrase that the service is
    // configured with, so the scan has 100 used addresses to find.
    for (int i = 0; i < usedAddresses; ++i)
        esplora.fund(external.publicDescriptor().address(static_cast<std::uint32_t>(i)), 10'000 + i, 100);
    esplora.setDelay(delay);

    std::size_t requests = 0;
    int maxInFlight = 0;
    double wallMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh folder and in-memory preferences make every iteration a first scan, with nothing
        // cached from the one before.
        testing::TempFolder folder;
        auto prefs = std::make_shared<MemoryPreferences>();
        BitcoinService service(folder.path(), defaultHttpClient(), prefs, std::make_shared<testing::FakeClock>(),
                               esplora.origin(), esplora.origin());
        service.configure(phrase);
        // The server's log is cleared just before the timed sync, so the request count read
        // afterwards covers the sync alone.
        esplora.server().clearLog();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        service.sync();
        // This is overwritten each iteration, so the reported ratio uses the last iteration's time
        // alone.
        wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        requests = esplora.server().receivedCount();
        maxInFlight = esplora.server().maxConcurrent();
        // A zero confirmed balance means the funded addresses were not found, and the run is
        // marked failed instead of reporting a time.
        if (service.balance().confirmedSats == 0) state.SkipWithError("the scan found nothing");
        service.close();
        state.ResumeTiming();
    }
    // For example, 240 requests with 4 in flight and a 20 ms delay give 240 / 4 x 20 = 1200 ms.
    double boundMs =
        static_cast<double>(requests) / BitcoinService::parallelRequests * static_cast<double>(delay.count());
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["max_in_flight"] = maxInFlight;
    state.counters["bound_ms"] = boundMs;
    state.counters["ratio_to_bound"] = wallMs / boundMs; // of the last iteration
    // The same requests sent one at a time: 240 x 20 = 4800 ms.
    state.counters["serial_ms"] = static_cast<double>(requests) * static_cast<double>(delay.count());
}

} // namespace

BENCHMARK(BM_FirstFullScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
