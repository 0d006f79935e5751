#pragma once

#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Utils/BigUInt.h"
#include "Utils/Decimal.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// Fiat prices of the wallet's coins in USD, CAD and EUR from a public price API, fetched
// at most once per 120 seconds and kept in "prices.json" of the data folder across
// restarts. Never fails: without a price a symbol is simply absent.
class PriceService {
public:
    struct Cache {
        std::chrono::system_clock::time_point fetchedAt;
        // coin id -> lower-case currency code -> price of one whole coin
        std::map<std::string, std::map<std::string, double>> prices;
    };

    static constexpr const char* enabledKey = "tarnwell.prices.enabled";
    static constexpr const char* fiatKey = "tarnwell.prices.fiat";
    static constexpr std::array<const char*, 3> fiatOptions{"USD", "CAD", "EUR"};
    static constexpr std::chrono::seconds ttl{120};
    static constexpr std::chrono::milliseconds timeout{15000};
    static constexpr const char* defaultBaseURL = "https://api.coingecko.com";

    // An empty cache file path means "prices.json" in the data folder.
    explicit PriceService(std::filesystem::path cacheFile = {}, std::shared_ptr<HttpClient> http = defaultHttpClient(),
                          std::shared_ptr<Clock> clock = systemClock(), std::string baseURL = defaultBaseURL);
    PriceService(const PriceService&) = delete;
    PriceService& operator=(const PriceService&) = delete;

    // Symbol -> price in `fiat` (any case). Fetches first when the cache is absent or stale.
    std::map<std::string, Decimal> prices(const std::vector<std::string>& symbols, std::string_view fiat,
                                          std::stop_token stop = {});
    // What the cache holds for `fiat`, however old, without asking the price API.
    std::map<std::string, Decimal> cachedPrices(const std::vector<std::string>& symbols, std::string_view fiat) const;
    std::optional<std::chrono::system_clock::time_point> lastUpdated() const;
    const std::filesystem::path& cacheFile() const noexcept { return cacheFile_; }

    // The price API's coin id of a symbol (exact case), if it has one.
    static std::optional<std::string> coinID(std::string_view symbol);
    // Every distinct coin id, sorted.
    static std::vector<std::string> allCoinIDs();

    // units / 10^decimals * price, exactly.
    static Decimal fiatValue(const BigUInt& units, int decimals, const Decimal& price);
    // Currency text in the process' default locale, at most two fraction digits.
    static std::string formatFiat(const Decimal& value, std::string_view currency);

    // The cache file's JSON form and its strict reading (nothing when a key is missing or mistyped).
    static std::string encodeCache(const Cache& cache);
    static std::optional<Cache> decodeCache(std::string_view text);

private:
    void refresh(std::stop_token stop);

    const std::filesystem::path cacheFile_;
    const std::shared_ptr<HttpClient> http_;
    const std::shared_ptr<Clock> clock_;
    const std::string baseURL_;

    mutable std::mutex mutex_;
    std::optional<Cache> cache_;
    std::mutex fileMutex_; // keeps cache writes in the order the replies were accepted
};

} // namespace tarnwell
