// XRP Ledger JSON-RPC answers: balances and trust lines, the estimate, the signing context and submit.
#include "FuzzSupport.h"
#include "Platform/Preferences.h"
#include "Services/XRPLService.h"

using namespace tarnwell;

namespace {
// Built once through the static below, so configure on the test phrase runs once per run and not
// per input.
struct Chain {
    std::shared_ptr<fuzz::SwitchableHttpClient> http = std::make_shared<fuzz::SwitchableHttpClient>();
    XRPLService service{std::make_shared<MemoryPreferences>(), http,
                        XRPLService::Endpoints{{"http://127.0.0.1:9"}, {"http://127.0.0.1:10", "http://127.0.0.1:11"}}};
    Chain() { service.configure(fuzz::testPhrase); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Chain chain;
    // The service and its client outlive a single input, so this input is handed to the shared
    // client before any call is made.
    chain.http->answerFrom(data, size);
    // Any valid classic address that is not ours.
    const std::string other = "rHb9CJAWyB4rj91VRWn96DkukG4bwdtyTh";
    fuzz::tolerate([&] { static_cast<void>(chain.service.fetchBalances()); });
    // Estimate and send share one block because send needs the prepared result. If the estimate
    // throws, the send is skipped.
    fuzz::tolerate([&] {
        const auto prepared = chain.service.estimateSend(other, 1000, "", false);
        static_cast<void>(chain.service.send(prepared, fuzz::testPhrase));
    });
    fuzz::tolerate([&] {
        // The same path with the other arguments: 0, "1.5" and true instead of 1000, "" and false.
        const auto prepared = chain.service.estimateSend(other, 0, "1.5", true);
        static_cast<void>(chain.service.send(prepared, fuzz::testPhrase));
    });
    // The trust line call also signs with the test phrase, and its answers come from the same
    // input.
    fuzz::tolerate([&] { static_cast<void>(chain.service.createRLUSDTrustline(fuzz::testPhrase)); });
    return 0;
}
