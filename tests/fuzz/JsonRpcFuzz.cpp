// Ethereum JSON-RPC answers, endpoint failover included.
#include "Chains/Ethereum/EvmRpcClient.h"
#include "FuzzSupport.h"

using namespace tarnwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The canned client is built from the fuzz input and is the only HTTP client the RPC client
    // gets, so every answer each read below parses comes from these bytes.
    const auto http = std::make_shared<fuzz::CannedHttpClient>(data, size);
    // Two endpoint URLs give the client a second endpoint, so the failover path can be reached
    // when an answer from the first one fails.
    EvmRpcClient rpc({"http://127.0.0.1:9", "http://127.0.0.1:10"}, http, std::make_shared<fuzz::InstantClock>());
    const std::string address = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";
    // Each read is wrapped on its own, so a std::exception from one read does not stop the reads
    // after it. Anything not derived from std::exception still escapes and ends the run.
    const auto step = [](auto&& read) {
        try {
            read();
        } catch (const std::exception&) {
        }
    };
    step([&] { static_cast<void>(rpc.chainID()); });
    step([&] { static_cast<void>(rpc.balance(address)); });
    step([&] { static_cast<void>(rpc.call(address, Bytes{0x70, 0xa0, 0x82, 0x31})); });
    step([&] { static_cast<void>(rpc.latestBaseFee()); });
    step([&] { static_cast<void>(rpc.transactionReceipt("0x" + std::string(64, 'a'))); });
    step([&] { static_cast<void>(rpc.findTransaction("0x" + std::string(64, 'b'))); });
    step([&] { static_cast<void>(rpc.sendRawTransaction(Bytes{0x02, 0xc0})); });
    // Returning 0 tells libFuzzer the input was processed.
    return 0;
}
