// The HTTP client over real TLS. A fake Esplora serves HTTPS with a certificate authority made
// for this run (trusted by the benchmark's client alone) and waits out a fixed round trip per
// request and two per new connection (TCP and TLS handshakes), as a far server would. It runs in
// a child process, so the CPU time measured here is the wallet's alone.
//
// BM_HttpsRequest: CPU time of the first request (connection, handshake, CA store) and of each
// request after it. BM_SystemStoreLoad: the system CA bundle is read for the first connection only.
// BM_FirstFullScanHttps: the first full scan of a wallet with 100 used receive addresses, as a ratio to its floor
// (requests / 4 in flight x request delay), with CPU per request. BM_ScanRequestsOnlyHttps: the scan's requests alone,
// four at a time, with no wallet work between them: the part of the scan's ratio that is the transport's and the fake
// server's.
#include "Chains/Bitcoin/Descriptor.h"
#include "Chains/Hd/Bip39.h"
#include "Platform/Http.h"
#include "Platform/Preferences.h"
#include "Services/BitcoinService.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeEsplora.h"
#include "fakes/TempFolder.h"
#include "fakes/TestCertificates.h"

#include <benchmark/benchmark.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

using namespace tarnwell;

namespace {

constexpr const char* phrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
constexpr int usedAddresses = 100;
constexpr auto requestDelay = std::chrono::milliseconds(20);
constexpr auto connectionDelay = 2 * requestDelay;

std::string origin; // https://127.0.0.1:PORT of the child's server
std::string authorityFile;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Beside the floor: the least any client can take here, whole rounds of four requests after the
// first connection's handshakes. The floor itself stays the figure to meet.
double criticalPathMs(std::size_t requests)
{
    const std::size_t rounds = (requests + BitcoinService::parallelRequests - 1) / BitcoinService::parallelRequests;
    return static_cast<double>(connectionDelay.count())
         + static_cast<double>(rounds) * static_cast<double>(requestDelay.count());
}

// Counts what the wallet sends and how much of it is in flight at once.
class CountingClient : public HttpClient {
public:
    explicit CountingClient(std::shared_ptr<HttpClient> inner) : inner_(std::move(inner)) { }
    HttpResponse send(const HttpRequest& request, std::stop_token stop) override
    {
        ++requests;
        const int now = ++inFlight_;
        for (int seen = maxInFlight.load(); now > seen && !maxInFlight.compare_exchange_weak(seen, now);) { }
        struct Leave {
            std::atomic<int>& count;
            ~Leave() { --count; }
        } leave{inFlight_};
        const auto start = std::chrono::steady_clock::now();
        auto r = inner_->send(request, stop);
        latencyUs +=
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        return r;
    }
    std::atomic<std::size_t> requests{0};
    std::atomic<int> maxInFlight{0};
    std::atomic<long> latencyUs{0};

private:
    std::shared_ptr<HttpClient> inner_;
    std::atomic<int> inFlight_{0};
};

std::shared_ptr<CurlHttpClient> freshClient()
{
    return std::make_shared<CurlHttpClient>(CurlHttpClient::kDefaultMaxBodySize, authorityFile);
}

void BM_HttpsRequest(benchmark::State& state)
{
    const int requests = 200;
    double first = 0;
    double rest = 0;
    for (auto _ : state) {
        auto client = freshClient();
        const HttpRequest request{.url = origin + "/signet/api/blocks/tip/height"};
        double start = cpuSeconds();
        if (client->send(request).status != 200) state.SkipWithError("no answer");
        first = cpuSeconds() - start;
        start = cpuSeconds();
        for (int i = 1; i < requests; ++i)
            if (client->send(request).status != 200) state.SkipWithError("no answer");
        rest = (cpuSeconds() - start) / (requests - 1);
    }
    state.counters["first_cpu_ms"] = first * 1e3;
    state.counters["cpu_per_request_ms"] = rest * 1e3;
}

// The system's CA store is read once per client: the second new connection (each refused, as
// the system does not know the test authority) costs no second read of the bundle.
void BM_SystemStoreLoad(benchmark::State& state)
{
    double first = 0;
    double second = 0;
    for (auto _ : state) {
        CurlHttpClient client;
        const HttpRequest request{.url = origin + "/signet/api/blocks/tip/height"};
        double* const figures[] = {&first, &second};
        for (double* figure : figures) {
            const double start = cpuSeconds();
            try {
                client.send(request);
                state.SkipWithError("the test authority was trusted");
            } catch (const HttpTransportError&) {
            }
            *figure = cpuSeconds() - start;
        }
    }
    state.counters["first_connection_cpu_ms"] = first * 1e3;
    state.counters["second_connection_cpu_ms"] = second * 1e3;
}

void BM_FirstFullScanHttps(benchmark::State& state)
{
    std::size_t requests = 0;
    int maxInFlight = 0;
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testing::TempFolder folder;
        auto http = std::make_shared<CountingClient>(freshClient());
        auto prefs = std::make_shared<MemoryPreferences>();
        BitcoinService service(folder.path(), http, prefs, std::make_shared<testing::FakeClock>(), origin, origin);
        service.configure(phrase);
        http->requests = 0;
        state.ResumeTiming();

        const auto startWall = std::chrono::steady_clock::now();
        const double startCpu = cpuSeconds();
        service.sync();
        cpu = cpuSeconds() - startCpu;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - startWall).count();

        state.PauseTiming();
        requests = http->requests;
        maxInFlight = http->maxInFlight;
        state.counters["avg_latency_ms"] = double(http->latencyUs) / 1000.0 / double(requests);
        if (service.balance().confirmedSats == 0) state.SkipWithError("the scan found nothing");
        service.close();
        state.ResumeTiming();
    }
    const double floorMs =
        static_cast<double>(requests) / BitcoinService::parallelRequests * static_cast<double>(requestDelay.count());
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["max_in_flight"] = maxInFlight;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio_to_floor"] = wall * 1e3 / floorMs;
    state.counters["critical_path_ms"] = criticalPathMs(requests);
    state.counters["cpu_per_request_ms"] = requests ? cpu * 1e3 / static_cast<double>(requests) : 0;
}

// The same requests as the first scan (the tip, then every address the scan asks for), four at a
// time over one fresh client, with no wallet work between them: what the transport and the
// fake server alone cost. The scan's ratio minus this one is the wallet's own share.
void BM_ScanRequestsOnlyHttps(benchmark::State& state)
{
    std::vector<std::string> paths{"/signet/api/blocks/tip/height"};
    {
        SecureBytes seed = hd::bip39::seed(phrase);
        const btc::Keychain keychains[] = {btc::Keychain::external, btc::Keychain::internal};
        for (btc::Keychain keychain : keychains) {
            auto descriptor = btc::SecretDescriptor::bip84(seed, keychain, btc::Network::signet);
            const int count =
                (keychain == btc::Keychain::external ? usedAddresses : 0) + static_cast<int>(BitcoinService::stopGap);
            for (int i = 0; i < count; ++i)
                paths.push_back("/signet/api/address/"
                                + descriptor.publicDescriptor().address(static_cast<std::uint32_t>(i)) + "/txs");
        }
    }
    double wall = 0;
    for (auto _ : state) {
        auto client = freshClient();
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        const auto start = std::chrono::steady_clock::now();
        {
            std::vector<std::jthread> workers;
            for (unsigned i = 0; i < BitcoinService::parallelRequests; ++i)
                workers.emplace_back([&] {
                    for (std::size_t n; (n = next++) < paths.size();)
                        if (client->send({.url = origin + paths[n]}).status != 200) failed = true;
                });
        }
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (failed) state.SkipWithError("no answer");
    }
    const double floorMs = static_cast<double>(paths.size()) / BitcoinService::parallelRequests
                         * static_cast<double>(requestDelay.count());
    state.counters["requests"] = static_cast<double>(paths.size());
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio_to_floor"] = wall * 1e3 / floorMs;
    state.counters["critical_path_ms"] = criticalPathMs(paths.size());
}

// The server's side, in the child: answers until the parent goes away.
[[noreturn]] void serve(const testing::TestCertificates& certificates, int portPipe, int lifeline)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    int status = 0;
    {
        testing::FakeEsplora esplora(btc::Network::signet, {.certificatePem = certificates.serverCertificatePem,
                                                            .privateKeyPem = certificates.serverKeyPem,
                                                            .connectionDelay = connectionDelay});
        SecureBytes seed = hd::bip39::seed(phrase);
        auto external = btc::SecretDescriptor::bip84(seed, btc::Keychain::external, btc::Network::signet);
        for (int i = 0; i < usedAddresses; ++i)
            esplora.fund(external.publicDescriptor().address(static_cast<std::uint32_t>(i)), 10'000 + i, 100);
        esplora.setDelay(requestDelay);
        const int port = esplora.server().port();
        if (::write(portPipe, &port, sizeof port) != sizeof port) status = 1;
        ::close(portPipe);
        char byte;
        while (::read(lifeline, &byte, 1) > 0) { }
    }
    ::_exit(status);
}

} // namespace

BENCHMARK(BM_HttpsRequest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SystemStoreLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FirstFullScanHttps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScanRequestsOnlyHttps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    // Before any thread exists: the child starts from a clean copy.
    const auto certificates = testing::makeTestCertificates();
    int portPipe[2];
    int lifeline[2];
    if (::pipe(portPipe) != 0 || ::pipe(lifeline) != 0) return 1;
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        ::close(portPipe[0]);
        ::close(lifeline[1]);
        serve(certificates, portPipe[1], lifeline[0]);
    }
    ::close(portPipe[1]);
    ::close(lifeline[0]);
    int port = 0;
    if (::read(portPipe[0], &port, sizeof port) != sizeof port || port <= 0) {
        std::fprintf(stderr, "the HTTPS server did not start\n");
        return 1;
    }
    origin = "https://127.0.0.1:" + std::to_string(port);

    testing::TempFolder folder;
    authorityFile = (folder.path() / "authority.pem").string();
    testing::writeFile(authorityFile, certificates.authorityPem);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::close(lifeline[1]);
    ::waitpid(child, nullptr, 0);
    return 0;
}
