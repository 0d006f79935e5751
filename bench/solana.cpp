// The on-curve test runs up to twice per bump candidate of every token-account lookup.
#include "Chains/Solana/Curve25519.h"
#include "Chains/Solana/ProgramAddress.h"
#include "Chains/Solana/Programs.h"
#include "Platform/Crypto.h"

#include <benchmark/benchmark.h>

using namespace tarnwell;

static void BM_SolanaIsOnCurve(benchmark::State& state)
{
    // A SHA-256 digest gives a fixed 32-byte input, built once outside the timed loop.
    Bytes point = crypto::sha256(Bytes{1, 2, 3});
    for (auto _ : state) benchmark::DoNotOptimize(sol::isOnCurve(point));
}
BENCHMARK(BM_SolanaIsOnCurve);

static void BM_SolanaAssociatedTokenAddress(benchmark::State& state)
{
    // The result of fromBytes is dereferenced without a check, so the 32-byte digest must be
    // accepted as a key.
    auto wallet = *sol::PublicKey::fromBytes(crypto::sha256(Bytes{4, 5, 6}));
    // Each call repeats the full derivation for the same wallet, so every iteration costs one
    // complete lookup.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            sol::associatedTokenAddress(wallet, sol::programs::tokenProgram, sol::programs::tokenProgram));
}
BENCHMARK(BM_SolanaAssociatedTokenAddress);

BENCHMARK_MAIN();
