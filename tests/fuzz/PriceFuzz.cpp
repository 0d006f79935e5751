// The price cache file and the price API's answer.
#include "FuzzSupport.h"
#include "Services/PriceService.h"

#include <fstream>

using namespace tarnwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The raw input is decoded as cache text directly, with no file involved.
    fuzz::tolerate([&] { static_cast<void>(PriceService::decodeCache(text)); });

    const auto cache = fuzz::scratchFolder() / "prices.json";
    std::error_code ignored;
    // The cache file is removed first, so that no cache from an earlier input is on disk when
    // prices() starts. The error_code overload keeps a missing file from throwing.
    std::filesystem::remove(cache, ignored);
    PriceService prices(cache, std::make_shared<fuzz::CannedHttpClient>(data, size),
                        std::make_shared<fuzz::InstantClock>(), "http://127.0.0.1:9");
    fuzz::tolerate([&] { static_cast<void>(prices.prices({"ETH", "BTC", "SOL", "USDC"}, "usd")); });
    // The cache it wrote, read again.
    PriceService again(cache, std::make_shared<fuzz::CannedHttpClient>(nullptr, 0),
                       std::make_shared<fuzz::InstantClock>(), "http://127.0.0.1:9");
    // The second service's canned client is built with no data, so its request depends on the
    // cache file the first service may have written.
    fuzz::tolerate([&] { static_cast<void>(again.prices({"ETH"}, "eur")); });
    return 0;
}
