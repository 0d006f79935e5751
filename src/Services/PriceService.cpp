#include "Services/PriceService.h"

#include "Models/TransactionRecord.h"
#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace tarnwell {
namespace {

const std::map<std::string, std::string>& coingeckoIDs()
{
    static const std::map<std::string, std::string> ids = {
        {"ETH", "ethereum"},      {"POL", "polygon-ecosystem-token"}, {"BNB", "binancecoin"},
        {"AVAX", "avalanche-2"},  {"xDAI", "xdai"},                   {"BTC", "bitcoin"},
        {"SOL", "solana"},        {"TRX", "tron"},                    {"XRP", "ripple"},
        {"TON", "the-open-network"}, {"USDC", "usd-coin"},            {"USDC.e", "usd-coin"},
        {"USDT", "tether"},       {"DAI", "dai"},                     {"USDS", "usds"},
        {"EURC", "euro-coin"},
    };
    return ids;
}

// A JSON object of objects of numbers, or nullopt for any other shape.
std::optional<std::map<std::string, std::map<std::string, double>>> readPrices(const nlohmann::json& j)
{
    if (!j.is_object()) return std::nullopt;
    std::map<std::string, std::map<std::string, double>> prices;
    for (const auto& [id, inner] : j.items()) {
        if (!inner.is_object()) return std::nullopt;
        auto& row = prices[id];
        for (const auto& [currency, value] : inner.items()) {
            if (!value.is_number()) return std::nullopt;
            row[currency] = value.get<double>();
        }
    }
    return prices;
}

std::optional<PriceService::Cache> readCacheFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const auto doc = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    const auto fetchedAt = doc.find("fetchedAt");
    const auto prices = doc.find("prices");
    if (fetchedAt == doc.end() || !fetchedAt->is_number() || prices == doc.end()) return std::nullopt;
    const double seconds = fetchedAt->get<double>();
    if (!std::isfinite(seconds)) return std::nullopt;
    auto table = readPrices(*prices);
    if (!table) return std::nullopt;
    return PriceService::Cache{fromReferenceSeconds(seconds), std::move(*table)};
}

std::string lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

const std::array<std::string, 3>& PriceService::fiatOptions()
{
    static const std::array<std::string, 3> options = {"USD", "CAD", "EUR"};
    return options;
}

std::optional<std::string> PriceService::coinID(const std::string& symbol)
{
    const auto it = coingeckoIDs().find(symbol);
    if (it == coingeckoIDs().end()) return std::nullopt;
    return it->second;
}

PriceService::PriceService(std::optional<std::filesystem::path> cacheURL, std::shared_ptr<HttpClient> http,
                           std::shared_ptr<Clock> clock, std::string baseURL)
    : cacheURL_(cacheURL ? *cacheURL : paths::dataFolder() / "prices.json"), http_(std::move(http)),
      clock_(std::move(clock)), baseURL_(std::move(baseURL)), cache_(readCacheFile(cacheURL_))
{
}

std::optional<std::chrono::system_clock::time_point> PriceService::lastUpdated() const
{
    std::lock_guard lock(mutex_);
    if (!cache_) return std::nullopt;
    return cache_->fetchedAt;
}

std::map<std::string, Decimal> PriceService::prices(const std::vector<std::string>& symbols, const std::string& fiat)
{
    bool anyKnown = false;
    for (const auto& symbol : symbols) anyKnown = anyKnown || coinID(symbol).has_value();
    if (!anyKnown) return {};

    bool stale;
    {
        std::lock_guard lock(mutex_);
        const auto now = clock_->wallNow();
        // A time in the future (a clock set back) cannot vouch for freshness.
        stale = !cache_ || now - cache_->fetchedAt > ttl || cache_->fetchedAt > now;
    }
    if (stale) refresh();

    std::lock_guard lock(mutex_);
    std::map<std::string, Decimal> result;
    if (!cache_) return result;
    const std::string currency = lower(fiat);
    for (const auto& symbol : symbols) {
        const auto id = coinID(symbol);
        if (!id) continue;
        const auto row = cache_->prices.find(*id);
        if (row == cache_->prices.end()) continue;
        const auto price = row->second.find(currency);
        if (price == row->second.end()) continue;
        result[symbol] = decimal::fromDouble(price->second);
    }
    return result;
}

void PriceService::refresh()
{
    std::set<std::string> ids;
    for (const auto& [symbol, id] : coingeckoIDs()) ids.insert(id);
    std::string joined;
    for (const auto& id : ids) joined += (joined.empty() ? "" : ",") + id;

    HttpRequest request;
    request.url = baseURL_ + "/api/v3/simple/price?ids=" + joined + "&vs_currencies=usd,cad,eur";
    request.timeout = std::chrono::seconds(15);
    HttpResponse response;
    try {
        response = http_->send(request);
    } catch (const std::exception&) {
        return; // the last prices stay in use
    }
    if (response.status != 200) return;
    const auto doc = nlohmann::json::parse(response.body, nullptr, false);
    auto prices = readPrices(doc);
    if (!prices) return;

    std::lock_guard lock(mutex_);
    cache_ = Cache{clock_->wallNow(), std::move(*prices)};
    nlohmann::json file = {{"fetchedAt", referenceSeconds(cache_->fetchedAt)}, {"prices", cache_->prices}};
    std::error_code ec;
    std::filesystem::create_directories(cacheURL_.parent_path(), ec);
    try {
        writeFileAtomically(cacheURL_, file.dump());
    } catch (const std::exception&) {
        // Memory holds the new prices; the file keeps the old ones.
    }
}

Decimal PriceService::fiatValue(const BigUInt& units, int decimals, const Decimal& price)
{
    Decimal amount = decimal::parse(bigint::toDecimal(units)).value_or(Decimal(0));
    Decimal scale = 1;
    for (int i = 0; i < std::abs(decimals); ++i) scale *= 10;
    if (decimals >= 0) amount /= scale;
    else amount *= scale;
    return amount * price;
}

std::string PriceService::formatFiat(const Decimal& value, const std::string& currency, const char* locale)
{
    const std::string plain = decimal::toString(value);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = locale ? icu::Locale(locale) : icu::Locale::getDefault();
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createCurrencyInstance(where, status));
    if (U_FAILURE(status) || !format) return plain + " " + currency;
    icu::UnicodeString code = icu::UnicodeString::fromUTF8(currency);
    format->setCurrency(code.getTerminatedBuffer(), status);
    format->setMaximumFractionDigits(2);
    icu::Formattable number(icu::StringPiece(plain), status);
    icu::UnicodeString text;
    if (U_SUCCESS(status)) format->format(number, text, status);
    if (U_FAILURE(status) || text.isEmpty()) return plain + " " + currency;
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace tarnwell
