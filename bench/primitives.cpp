/*
 * Benchmarks three primitives in turn: Keccak-256 over buffers of 32, 136 and 4096 bytes,
 * PBKDF2-HMAC-SHA512 at 2048 and 600000 rounds, and the reading of a hexadecimal quantity whose
 * digit count grows from 16 to 400,000. Each input is built once, before its loop, so only the
 * call itself is timed.
 */
#include "Platform/Crypto.h"
#include "Utils/HexQuantity.h"

#include <benchmark/benchmark.h>

using namespace tarnwell;

static void BM_Keccak256(benchmark::State& state)
{
    // The buffer is as long as the benchmark's argument, filled with one repeated byte, so the
    // three sizes differ only in length.
    const Bytes input(static_cast<std::size_t>(state.range(0)), 0xab);
    for (auto _ : state) benchmark::DoNotOptimize(crypto::keccak256(input));
    // Bytes processed is iterations times the buffer length, which the library turns into a
    // throughput figure.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Keccak256)->Arg(32)->Arg(136)->Arg(4096);

static void BM_Pbkdf2HmacSha512(benchmark::State& state)
{
    const Bytes salt(32, 0x5a);
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto::pbkdf2HmacSha512(asBytes("correct horse battery staple"), salt,
                                                          static_cast<std::uint64_t>(state.range(0)), 32));
    // A rate counter is divided by the elapsed time, so at 2048 rounds and 50 iterations the
    // numerator is 102,400 rounds.
    state.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pbkdf2HmacSha512)->Arg(2048)->Arg(600000)->Unit(benchmark::kMillisecond);

// A quantity as an endpoint sends it: 64 digits is the widest that reads; longer ones
// (400,000 digits from a hostile endpoint) must be refused as fast.
static void BM_HexQuantity(benchmark::State& state)
{
    // The digits are all the same character behind the "0x" prefix, so only the length changes
    // between runs.
    const std::string text = "0x" + std::string(static_cast<std::size_t>(state.range(0)), '7');
    for (auto _ : state) benchmark::DoNotOptimize(Hex::toInteger(text));
}
BENCHMARK(BM_HexQuantity)->Arg(16)->Arg(64)->Arg(400000);

BENCHMARK_MAIN();
