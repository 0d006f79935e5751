// The TON layer's hot spots: reading the wallet code, signing one transfer, checking an address.
#include "Chains/TON/Address.h"
#include "Chains/TON/BagOfCells.h"
#include "Chains/TON/TransferSigner.h"
#include "Chains/TON/WalletKey.h"
#include "Platform/Base64.h"

#include <benchmark/benchmark.h>

using namespace tarnwell;

namespace {

const char* const phrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

void BM_WalletCodeRoundTrip(benchmark::State& state)
{
    // The wallet code is serialized once before the loop, so each iteration times only the parsing
    // of the same bag.
    const Bytes bag = ton::serializeBagOfCells(ton::WalletV4::code());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ton::parseBagOfCells(bag));
    }
}
BENCHMARK(BM_WalletCodeRoundTrip);

void BM_SignTransfer(benchmark::State& state)
{
    // The key is derived once, outside the loop, so the mnemonic's derivation does not weigh on
    // the signing time.
    const auto key = ton::WalletKey::fromMnemonic(phrase);
    ton::TransferOrder order;
    order.destination = "UQA6ZTB4qESQBbgVjEyGANi1zQ1Vpg6plsP-yBa8RkreWSOn";
    order.amount = 1'000'000'000;
    std::uint32_t seqno = 0;
    // The sequence number rises each iteration, so every signature covers a different message
    // rather than a repeated one.
    for (auto _ : state) {
        benchmark::DoNotOptimize(ton::signTransfer(*key, order, seqno++, 1'800'000'300));
    }
}
BENCHMARK(BM_SignTransfer);

void BM_AddressCheck(benchmark::State& state)
{
    for (auto _ : state) {
        // The literal is the same one used as the transfer's destination, so both benchmarks work
        // on one address.
        benchmark::DoNotOptimize(ton::isValidAddress("UQA6ZTB4qESQBbgVjEyGANi1zQ1Vpg6plsP-yBa8RkreWSOn"));
    }
}
BENCHMARK(BM_AddressCheck);

} // namespace

BENCHMARK_MAIN();
