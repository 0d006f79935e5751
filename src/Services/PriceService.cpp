/*
 * Keeps one in-memory price cache guarded by mutex_, loaded from the cache file when the service
 * is built and replaced only by refresh. prices() decides from the cache's age whether to call
 * refresh() and then answers from memory; cachedPrices() only ever reads memory. refresh() asks
 * for all coin ids in usd, cad and eur in one request and checks the whole reply strictly. It
 * swaps the new cache in before writing the file atomically, both under fileMutex_. The static
 * helpers map symbols to ids, scale raw units to a fiat amount and format it with ICU, falling
 * back to plain text.
 */
#include "Services/PriceService.h"

#include "Platform/AtomicFile.h"
#include "Platform/JsonWriter.h"
#include "Platform/Paths.h"
#include "Utils/ReferenceDate.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace tarnwell {
namespace {

using Json = nlohmann::json;

// One row of the symbol-to-id table below; both pointers refer to string literals.
struct CoinRow {
    const char* symbol;
    const char* id;
};

// Symbols match exactly, case included; USDC and its bridged form share one price.
constexpr CoinRow coingeckoIDs[] = {
    {"ETH", "ethereum"},    {"POL", "polygon-ecosystem-token"},
    {"BNB", "binancecoin"}, {"AVAX", "avalanche-2"},
    {"xDAI", "xdai"},       {"BTC", "bitcoin"},
    {"SOL", "solana"},      {"TRX", "tron"},
    {"XRP", "ripple"},      {"TON", "the-open-network"},
    {"USDC", "usd-coin"},   {"USDC.e", "usd-coin"},
    {"USDT", "tether"},     {"DAI", "dai"},
    {"USDS", "usds"},       {"EURC", "euro-coin"},
};

// Changes only the bytes A to Z and leaves every other byte, UTF-8 included, as it is, so "CAD"
// becomes "cad" to match the reply's lower-case currency keys.
std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// An object of objects of numbers, or nothing.
std::optional<std::map<std::string, std::map<std::string, double>>> readPrices(const Json& value)
{
    if (!value.is_object()) return std::nullopt;
    std::map<std::string, std::map<std::string, double>> out;
    // Any inner value that is not an object, or any price that is not a number, rejects the whole
    // reply, so a partly malformed answer never replaces good prices.
    for (const auto& [id, inner] : value.items()) {
        if (!inner.is_object()) return std::nullopt;
        auto& row = out[id];
        for (const auto& [currency, price] : inner.items()) {
            if (!price.is_number()) return std::nullopt;
            row[currency] = price.get<double>();
        }
    }
    return out;
}

std::optional<std::string> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Only bad() counts as failure here; an empty file gives an empty string, which decodeCache
    // then refuses as invalid JSON.
    if (in.bad()) return std::nullopt;
    return std::move(buffer).str();
}

} // namespace

PriceService::PriceService(std::filesystem::path cacheFile, std::shared_ptr<HttpClient> http,
                           std::shared_ptr<Clock> clock, std::string baseURL)
    : cacheFile_(cacheFile.empty() ? paths::dataFolder() / "prices.json" : std::move(cacheFile)),
      http_(std::move(http)),
      clock_(std::move(clock)),
      baseURL_(std::move(baseURL))
{
    // A write cut short by a crash leaves its temporary file; nothing else would ever remove it.
    std::error_code ignored;
    // The error is ignored, so the constructor never fails on leftover files.
    removeTemporaryFiles(cacheFile_, ignored);
    // An absent or undecodable file leaves cache_ empty, so the first prices() call fetches.
    if (auto text = readFile(cacheFile_)) cache_ = decodeCache(*text);
}

std::optional<std::string> PriceService::coinID(std::string_view symbol)
{
    // Linear scan with an exact comparison: "usdc" finds nothing, "USDC" finds "usd-coin".
    for (const auto& row : coingeckoIDs)
        if (symbol == row.symbol) return std::string(row.id);
    return std::nullopt;
}

std::vector<std::string> PriceService::allCoinIDs()
{
    // The set drops the id shared by USDC and USDC.e and sorts, so the 16 rows give 15 ids.
    std::set<std::string> ids;
    for (const auto& row : coingeckoIDs) ids.insert(row.id);
    return {ids.begin(), ids.end()};
}

std::optional<std::chrono::system_clock::time_point> PriceService::lastUpdated() const
{
    std::lock_guard lock(mutex_);
    if (!cache_) return std::nullopt;
    return cache_->fetchedAt;
}

std::map<std::string, Decimal> PriceService::prices(const std::vector<std::string>& symbols, std::string_view fiat,
                                                    std::stop_token stop)
{
    const bool anyKnown =
        std::any_of(symbols.begin(), symbols.end(), [](const auto& s) { return coinID(s).has_value(); });
    // With no known symbol nothing is fetched and no lock is taken.
    if (!anyKnown) return {};

    bool needsFetch;
    {
        std::lock_guard lock(mutex_);
        // Example: fetched at 10:00:00, checked at 10:02:00 is 120 s, not stale; at 10:02:01 it is
        // 121 s, so a fetch follows.
        const auto now = clock_->wallNow();
        // A time in the future means the clock was set back or the file came from elsewhere:
        // it says nothing about how fresh the prices are.
        needsFetch = !cache_ || now - cache_->fetchedAt > ttl || cache_->fetchedAt > now;
    }
    // refresh runs without mutex_, so readers are not held up during the HTTP call; two callers
    // may then both fetch, and fileMutex_ orders their writes.
    if (needsFetch) refresh(stop);
    // After a failed refresh this returns whatever the older cache still holds.
    return cachedPrices(symbols, fiat);
}

std::map<std::string, Decimal> PriceService::cachedPrices(const std::vector<std::string>& symbols,
                                                          std::string_view fiat) const
{
    std::lock_guard lock(mutex_);
    std::map<std::string, Decimal> result;
    if (!cache_) return result;
    // A currency the request never asked for, such as "gbp", finds no row entries and yields an
    // empty map.
    const std::string currency = asciiLower(fiat);
    for (const auto& symbol : symbols) {
        const auto id = coinID(symbol);
        if (!id) continue;
        const auto row = cache_->prices.find(*id);
        if (row == cache_->prices.end()) continue;
        const auto price = row->second.find(currency);
        if (price == row->second.end()) continue;
        // Keyed by the caller's symbol, so USDC and USDC.e both appear with one price; a double
        // that fromDouble refuses drops that symbol.
        if (auto value = Decimal::fromDouble(price->second)) result.insert_or_assign(symbol, std::move(*value));
    }
    return result;
}

void PriceService::refresh(std::stop_token stop)
{
    std::string ids;
    for (const auto& id : allCoinIDs()) ids += (ids.empty() ? "" : ",") + id;
    HttpRequest request;
    request.method = "GET";
    // Only these three currencies are ever fetched or cached.
    request.url = baseURL_ + "/api/v3/simple/price?ids=" + ids + "&vs_currencies=usd,cad,eur";
    request.timeout = timeout;

    HttpResponse response;
    try {
        // Any exception, cancellation included, ends the refresh with the old cache untouched.
        response = http_->send(request, stop);
    } catch (const std::exception&) {
        return; // unreachable or cancelled: the old prices stay
    }
    if (response.status != 200) return;
    // Parsing without exceptions; invalid text comes back as a discarded value.
    const Json body = Json::parse(response.body, nullptr, false);
    if (body.is_discarded()) return;
    auto parsed = readPrices(body);
    if (!parsed) return;

    // fileLock is taken before the time stamp and the swap, so memory updates and file writes
    // happen in the same order across concurrent refreshes.
    std::lock_guard fileLock(fileMutex_);
    Cache fresh{clock_->wallNow(), std::move(*parsed)};
    // Both the memory copy and the encoded file text are built from this adjusted time, so they
    // hold the same fetchedAt.
    fresh.fetchedAt = ReferenceDate::toMicroseconds(fresh.fetchedAt);
    const std::string encoded = encodeCache(fresh);
    {
        std::lock_guard lock(mutex_);
        cache_ = std::move(fresh);
    }
    try {
        // A failure to create the folder is swallowed along with a failed write.
        paths::createPrivateFolders(cacheFile_.parent_path());
        writeFileAtomically(cacheFile_, std::string_view(encoded));
    } catch (const std::exception&) {
        // The memory keeps the new prices; the file stays as it was.
    }
}

std::string PriceService::encodeCache(const Cache& cache)
{
    Json prices = Json::object();
    for (const auto& [id, row] : cache.prices) {
        Json inner = Json::object();
        for (const auto& [currency, price] : row) inner[currency] = price;
        prices[id] = std::move(inner);
    }
    // fetchedAt is stored as a number of seconds from ReferenceDate's reference point.
    return json::compact(
        Json{{"fetchedAt", ReferenceDate::secondsSince(cache.fetchedAt)}, {"prices", std::move(prices)}});
}

std::optional<PriceService::Cache> PriceService::decodeCache(std::string_view text)
{
    const Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    const auto fetchedAt = value.find("fetchedAt");
    const auto prices = value.find("prices");
    // Both keys must be present and fetchedAt must be numeric; anything else gives nothing.
    if (fetchedAt == value.end() || prices == value.end() || !fetchedAt->is_number()) return std::nullopt;
    // A number ReferenceDate::date refuses also makes the whole cache unreadable.
    auto date = ReferenceDate::date(fetchedAt->get<double>());
    auto parsed = readPrices(*prices);
    if (!date || !parsed) return std::nullopt;
    return Cache{*date, std::move(*parsed)};
}

Decimal PriceService::fiatValue(const BigUInt& units, int decimals, const Decimal& price)
{
    // Example: units 1500000, decimals 6, price 1.02 gives 1.5 × 1.02 = 1.53.
    const Decimal amount(units);
    const Decimal whole = decimals >= 0 ? amount.shiftedRight(static_cast<unsigned>(decimals))
                                        : amount.shiftedLeft(static_cast<unsigned>(-static_cast<long long>(decimals)));
    return whole * price;
}

std::string PriceService::formatFiat(const Decimal& value, std::string_view currency)
{
    const std::string plain = value.toString();
    const std::string fallback = plain + " " + std::string(currency);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> formatter(
        icu::NumberFormat::createCurrencyInstance(icu::Locale::getDefault(), status));
    // The fallback reads like "1.53 CAD" when ICU cannot build a formatter.
    if (U_FAILURE(status) || !formatter) return fallback;
    icu::UnicodeString code =
        icu::UnicodeString::fromUTF8(icu::StringPiece(currency.data(), static_cast<int32_t>(currency.size())));
    // A currency code must be exactly three UTF-16 units; anything else takes the fallback.
    if (code.length() != 3) return fallback;
    formatter->setCurrency(code.getTerminatedBuffer(), status);
    if (U_FAILURE(status)) return fallback;
    formatter->setMaximumFractionDigits(2);
    icu::UnicodeString text;
    // Formatting from the decimal string avoids a round trip through double.
    formatter->format(icu::StringPiece(plain), text, nullptr, status);
    if (U_FAILURE(status) || text.isEmpty()) return fallback;
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace tarnwell
