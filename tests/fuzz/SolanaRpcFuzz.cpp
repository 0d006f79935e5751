// Solana JSON-RPC answers: the client's reads (the send's among them), then the service's
// balances and estimate (its send derives the key each time: too slow to fuzz).
#include "Chains/Solana/RpcClient.h"
#include "FuzzSupport.h"
#include "Platform/Preferences.h"
#include "Services/SolanaService.h"

using namespace tarnwell;

namespace {
// A fixed account parsed once at start-up. Every client read below asks about this account.
const sol::PublicKey someAccount = sol::PublicKey::parse("11111111111111111111111111111111");

// The service and its switchable client are built once, through the static below. That way
// configure runs on the test phrase once for the whole run, not once per input.
struct Chain {
    std::shared_ptr<fuzz::SwitchableHttpClient> http = std::make_shared<fuzz::SwitchableHttpClient>();
    SolanaService service{http, std::make_shared<MemoryPreferences>(),
                          SolanaService::Endpoints{"http://127.0.0.1:9", "http://127.0.0.1:10", "http://127.0.0.1:11"}};
    Chain() { service.configure(fuzz::testPhrase); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto http = std::make_shared<fuzz::CannedHttpClient>(data, size);
    sol::RpcClient client(http, "http://127.0.0.1:9");
    fuzz::tolerate([&] { static_cast<void>(client.getBalance(someAccount)); });
    fuzz::tolerate([&] { static_cast<void>(client.getTokenAccountBalance(someAccount)); });
    fuzz::tolerate([&] { static_cast<void>(client.getAccountInfo(someAccount)); });
    fuzz::tolerate([&] { static_cast<void>(client.getMinimumBalanceForRentExemption(165)); });
    fuzz::tolerate([&] { static_cast<void>(client.getLatestBlockhash()); });
    fuzz::tolerate([&] { static_cast<void>(client.sendTransaction(Bytes{1, 2, 3})); });

    // This is a function-local static: it is built on the first input and shared by every later
    // one. Any state the service keeps from one input can therefore affect the next.
    static Chain chain;
    // The account-service pass gets the same input, answered through chain.http. Its last argument
    // is false here, while the TON and Tron targets pass true.
    fuzz::driveAccountService(chain.service, *chain.http, data, size, false);
    return 0;
}
