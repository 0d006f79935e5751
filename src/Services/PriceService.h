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
#include <string>
#include <vector>

namespace tarnwell {

// Fiat prices of the wallet's coins, fetched at most once per 120 seconds and kept in prices.json.
class PriceService {
public:
    struct Cache {
        std::chrono::system_clock::time_point fetchedAt;
        std::map<std::string, std::map<std::string, double>> prices; // coin id -> "usd" -> price
    };

    static constexpr const char* enabledKey = "tarnwell.prices.enabled";
    static constexpr const char* fiatKey = "tarnwell.prices.fiat";
    static const std::array<std::string, 3>& fiatOptions();
    static constexpr const char* defaultBaseURL = "https://api.coingecko.com";
    static constexpr std::chrono::seconds ttl{120};

    // Reads the cache file (default <data folder>/prices.json); never touches the network.
    explicit PriceService(std::optional<std::filesystem::path> cacheURL = std::nullopt,
                          std::shared_ptr<HttpClient> http = defaultHttpClient(),
                          std::shared_ptr<Clock> clock = systemClock(), std::string baseURL = defaultBaseURL);

    // Symbol -> price of one whole coin in `fiat`. Never fails; unknown symbols are absent.
    std::map<std::string, Decimal> prices(const std::vector<std::string>& symbols, const std::string& fiat);
    std::optional<std::chrono::system_clock::time_point> lastUpdated() const;

    static Decimal fiatValue(const BigUInt& units, int decimals, const Decimal& price);
    // Currency text in the user's locale (or `locale` when given), at most 2 fraction digits.
    static std::string formatFiat(const Decimal& value, const std::string& currency, const char* locale = nullptr);

    // The price API's id of a symbol, if it has one.
    static std::optional<std::string> coinID(const std::string& symbol);

private:
    void refresh();

    std::filesystem::path cacheURL_;
    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<Clock> clock_;
    std::string baseURL_;
    mutable std::mutex mutex_;
    std::optional<Cache> cache_;
};

} // namespace tarnwell
