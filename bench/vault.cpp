// Opening the vault should cost one key derivation and nothing else measurable: compare seal
// and open at the production round count with bare PBKDF2-HMAC-SHA512 on the same inputs.
#include "Platform/Crypto.h"
#include "Services/VaultCrypto.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tarnwell;

namespace {

const std::string password = "correct horse battery staple";
const std::string secret = R"({"derivationPath":"m\/44'\/60'\/0'\/0\/0","mnemonic":"abandon abandon abandon abandon )"
                           R"(abandon abandon abandon abandon abandon abandon abandon about"})";

const VaultCrypto::VaultFile& sealedOnce()
{
    static const VaultCrypto::VaultFile file =
        VaultCrypto::seal(asBytes(secret), password, VaultCrypto::defaultIterations);
    return file;
}

double secondsOf(const auto& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

static void BM_VaultSeal(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCrypto::seal(asBytes(secret), password, VaultCrypto::defaultIterations));
}
BENCHMARK(BM_VaultSeal)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_VaultOpen(benchmark::State& state)
{
    const auto& file = sealedOnce();
    for (auto _ : state) benchmark::DoNotOptimize(VaultCrypto::open(file, password));
}
BENCHMARK(BM_VaultOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_Pbkdf2SameParameters(benchmark::State& state)
{
    const Bytes salt(VaultCrypto::saltLength, 0x5a);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            crypto::pbkdf2HmacSha512(asBytes(password), salt, VaultCrypto::defaultIterations, VaultCrypto::keyLength));
}
BENCHMARK(BM_Pbkdf2SameParameters)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both measured in the same iterations, interleaved, so drift in the machine's speed hits both;
// the counter "open/pbkdf2" is what counts (1.00 = open costs exactly one derivation).
static void BM_OpenOverPbkdf2(benchmark::State& state)
{
    const auto& file = sealedOnce();
    const Bytes salt(VaultCrypto::saltLength, 0x5a);
    double openSeconds = 0, pbkdf2Seconds = 0;
    for (auto _ : state) {
        openSeconds += secondsOf([&] { benchmark::DoNotOptimize(VaultCrypto::open(file, password)); });
        pbkdf2Seconds += secondsOf([&] {
            benchmark::DoNotOptimize(crypto::pbkdf2HmacSha512(asBytes(password), salt, VaultCrypto::defaultIterations,
                                                              VaultCrypto::keyLength));
        });
    }
    state.counters["open/pbkdf2"] = openSeconds / pbkdf2Seconds;
}
BENCHMARK(BM_OpenOverPbkdf2)->Unit(benchmark::kMillisecond)->Iterations(4);

BENCHMARK_MAIN();
