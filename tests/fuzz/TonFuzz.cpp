// TON Center answers (v2 and v3): balances, the jetton wallet, the estimate and the send.
#include "FuzzSupport.h"
#include "Platform/Preferences.h"
#include "Services/TONService.h"

using namespace tarnwell;

namespace {
struct Chain {
    std::shared_ptr<fuzz::SwitchableHttpClient> http = std::make_shared<fuzz::SwitchableHttpClient>();
    TONService service{http, std::make_shared<MemoryPreferences>(), std::make_shared<fuzz::InstantClock>(),
                       TONService::Endpoints{"http://127.0.0.1:9", "http://127.0.0.1:10"}};
    Chain() { service.configure(fuzz::testPhrase); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Chain chain;
    fuzz::driveAccountService(chain.service, *chain.http, data, size, true);
    return 0;
}
