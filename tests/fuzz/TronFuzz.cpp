// TronGrid answers: balances, the estimate, the block header and the broadcast of a send.
#include "FuzzSupport.h"
#include "Platform/Preferences.h"
#include "Services/TronService.h"

using namespace tarnwell;

namespace {
struct Chain {
    std::shared_ptr<fuzz::SwitchableHttpClient> http = std::make_shared<fuzz::SwitchableHttpClient>();
    TronService service{http, std::make_shared<MemoryPreferences>(), std::make_shared<fuzz::InstantClock>(),
                        TronService::Endpoints{"http://127.0.0.1:9", "http://127.0.0.1:10"}};
    Chain() { service.configure(fuzz::testPhrase); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Chain chain;
    fuzz::driveAccountService(chain.service, *chain.http, data, size, true);
    return 0;
}
