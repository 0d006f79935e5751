/*
 * Tests a service that turns token symbols into fiat prices, backed by a JSON cache file and an
 * HTTP price endpoint played by a fake server. A fake clock decides whether the cache is fresh.
 * Each fixture test points a service at a temporary cache path and a chosen base URL, seeds a
 * cache or a canned reply, and then checks the returned maps, the request count and the cache
 * bytes. A fresh cache answers without a request; a stale or future-dated one makes one fetch for
 * every id in usd, cad and eur. A rejected reply leaves the old cache in place. The static
 * arithmetic and ICU formatting helpers are tested separately, with the default locale pinned and
 * restored around each test.
 */
#include "Services/PriceService.h"

#include "Utils/ReferenceDate.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeHttpServer.h"
#include "fakes/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/locid.h>

namespace tarnwell {
namespace {

using testing::FakeClock;
using testing::FakeHttpServer;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* pricePath = "/api/v3/simple/price";
// The query check compares against this exact string, so the order of the ids and the commas
// between them matter.
constexpr const char* allIDs = "avalanche-2,binancecoin,bitcoin,dai,ethereum,euro-coin,polygon-ecosystem-token,ripple,"
                               "solana,tether,the-open-network,tron,usd-coin,usds,xdai";

// The parse result is dereferenced unchecked, so only valid decimal literals may be passed.
Decimal dec(const char* text) { return *Decimal::parse(text); }

class PriceServiceTest : public ::testing::Test {
protected:
    // Tests delete the "Tarnwell" folder to make the service create it again on its first accepted
    // write.
    std::filesystem::path cacheFile() const { return folder.path() / "Tarnwell" / "prices.json"; }
    // An empty base means the fake server's URL. Each call builds a new service over the same
    // cache file, which is how the tests model a restart.
    std::unique_ptr<PriceService> service(std::string base = {})
    {
        return std::make_unique<PriceService>(cacheFile(), defaultHttpClient(), clock,
                                              base.empty() ? server.baseUrl() : base);
    }
    void reply(int status, std::string body)
    {
        // Status and body are captured by value, so the handler's reply stays valid after this
        // call returns.
        server.on("GET", pricePath, [status, body](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply{.status = status, .body = body};
        });
    }
    // A cache file written `age` before the fake clock's now.
    void writeCache(std::chrono::seconds age, const Json& prices)
    {
        std::filesystem::create_directories(cacheFile().parent_path());
        // fetchedAt is stored as seconds since the reference date. A negative age puts the stamp
        // after the clock's now.
        const double at = ReferenceDate::secondsSince(clock->wallNow() - age);
        testing::writeFile(cacheFile(), Json{{"prices", prices}, {"fetchedAt", at}}.dump());
    }
    // Tests pass this URL wherever every fetch must fail, so only the cache can supply prices.
    static std::string unreachable() { return "http://127.0.0.1:1"; }

    testing::TempFolder folder;
    FakeHttpServer server;
    // The fixture and every service share this clock, so advance() moves the time the services
    // see.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Keys are API ids, not symbols: the tests expect ETH to read "ethereum" and both USDC and
    // USDC.e to read "usd-coin".
    const Json standard{{"ethereum", {{"usd", 3000.5}, {"eur", 2800.25}, {"cad", 4100}}},
                        {"usd-coin", {{"usd", 1}, {"eur", 0.92}, {"cad", 1.37}}}};
};

TEST_F(PriceServiceTest, AnswersFromAFreshCacheWithoutARequest)
{
    writeCache(30s, standard);
    auto prices = service();
    const auto result = prices->prices({"ETH", "USDC.e"}, "USD");
    EXPECT_EQ(result, (std::map<std::string, Decimal>{{"ETH", dec("3000.5")}, {"USDC.e", dec("1")}}));
    // The currency code is matched without regard to case.
    EXPECT_EQ(prices->prices({"ETH", "USDC.e"}, "usd"), result);
    // GBP is not among the cached currencies, so the result is empty and no fetch is made.
    EXPECT_TRUE(prices->prices({"ETH"}, "GBP").empty());
    // TRX has an id in the request list but no entry in this cache, so it is left out rather than
    // causing a fetch.
    EXPECT_EQ(prices->prices({"USDC", "TRX", "ETH"}, "EUR"),
              (std::map<std::string, Decimal>{{"ETH", dec("2800.25")}, {"USDC", dec("0.92")}}));
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(PriceServiceTest, StartingRemovesWhatACutShortCacheWriteLeftAndWritesPrivately)
{
    writeCache(30s, standard);
    const auto folderOfCache = cacheFile().parent_path();
    // A temp name with a hex-looking suffix is removed at startup, while the one with a different
    // suffix survives untouched.
    testing::writeFile(folderOfCache / ".prices.json.tmp-a1b2c3d4e5f6", "{\"half");
    testing::writeFile(folderOfCache / ".prices.json.tmp-mine", "someone else's");
    auto prices = service();
    EXPECT_FALSE(std::filesystem::exists(folderOfCache / ".prices.json.tmp-a1b2c3d4e5f6"));
    EXPECT_EQ(testing::readFile(folderOfCache / ".prices.json.tmp-mine"), "someone else's");
    EXPECT_EQ(prices->prices({"ETH"}, "USD").at("ETH"), dec("3000.5"));

    // A folder the first accepted reply has to make is private.
    std::filesystem::remove_all(folderOfCache);
    reply(200, standard.dump());
    // 200 seconds on top of the 30-second-old cache makes it stale, so the next lookup fetches and
    // must recreate the deleted folder.
    clock->advance(200s);
    prices->prices({"ETH"}, "USD");
    ASSERT_TRUE(std::filesystem::exists(cacheFile()));
    // Masking with perms::all drops the special bits; the folder must come out owner-only.
    EXPECT_EQ(std::filesystem::status(folderOfCache).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

// The cache holds nothing private: it is made as any file, under the user's umask.
TEST_F(PriceServiceTest, TheCacheFileFollowsTheUmask)
{
    // With 022 the file should be 0644, and with 077 it should be 0600, since it is made as 0666
    // minus the mask.
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        testing::ScopedUmask umask(mask);
        std::filesystem::remove_all(cacheFile().parent_path());
        reply(200, standard.dump());
        clock->advance(200s);
        service()->prices({"ETH"}, "USD");
        ASSERT_TRUE(std::filesystem::exists(cacheFile()));
        EXPECT_EQ(testing::modeOf(cacheFile()), 0666u & ~mask);
    }
}

TEST_F(PriceServiceTest, UnknownSymbolsAloneSendNothing)
{
    auto prices = service();
    // Neither an unknown symbol nor an empty set gives any id to ask for, so no request is sent.
    EXPECT_TRUE(prices->prices({"RLUSD"}, "USD").empty());
    EXPECT_TRUE(prices->prices({}, "USD").empty());
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(PriceServiceTest, FetchesAllIdsInAllCurrenciesAndWritesTheCache)
{
    reply(200, standard.dump());
    auto prices = service();
    EXPECT_EQ(prices->prices({"USDC"}, "CAD"), (std::map<std::string, Decimal>{{"USDC", dec("1.37")}}));
    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // vs_currencies lists usd,cad,eur in that fixed order even though only CAD was asked for.
    EXPECT_EQ(requests[0].query, std::string("ids=") + allIDs + "&vs_currencies=usd,cad,eur");

    // The file: compact, the whole reply, the time in seconds since 2001.
    const std::string text = testing::readFile(cacheFile());
    // The absence of a newline shows a compact dump.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const Json written = Json::parse(text);
    EXPECT_EQ(written["prices"], standard);
    EXPECT_DOUBLE_EQ(written["fetchedAt"].get<double>(), ReferenceDate::secondsSince(clock->wallNow()));
    // lastUpdated reports the fetch time in microsecond form.
    EXPECT_EQ(prices->lastUpdated(), ReferenceDate::toMicroseconds(clock->wallNow()));

    // A restart reads it back and asks nothing within 120 seconds.
    server.clearLog();
    // After exactly 120 seconds the cache is still fresh for a new service.
    clock->advance(120s);
    EXPECT_EQ(service()->prices({"ETH"}, "USD"), (std::map<std::string, Decimal>{{"ETH", dec("3000.5")}}));
    EXPECT_EQ(server.receivedCount(), 0u);
}

TEST_F(PriceServiceTest, FreshForExactly120Seconds)
{
    reply(200, standard.dump());
    // An age of 120 seconds counts as fresh and 121 as stale, so the bound is inclusive.
    writeCache(120s, standard);
    EXPECT_FALSE(service()->prices({"ETH"}, "USD").empty());
    EXPECT_EQ(server.receivedCount(), 0u);
    writeCache(121s, standard);
    EXPECT_FALSE(service()->prices({"ETH"}, "USD").empty());
    EXPECT_EQ(server.receivedCount(), 1u);
}

TEST_F(PriceServiceTest, ACacheDatedInTheFutureIsStale)
{
    reply(200, Json{{"ethereum", {{"usd", 3100}}}}.dump());
    // A stamp an hour ahead is treated as stale, so one fetch happens and lastUpdated moves to
    // now.
    writeCache(-3600s, standard);
    auto prices = service();
    EXPECT_EQ(prices->prices({"ETH"}, "USD"), (std::map<std::string, Decimal>{{"ETH", dec("3100")}}));
    EXPECT_EQ(server.receivedCount(), 1u);
    EXPECT_EQ(prices->lastUpdated(), ReferenceDate::toMicroseconds(clock->wallNow()));
}

TEST_F(PriceServiceTest, UnreachableApiKeepsTheOldPricesOrNone)
{
    // With no cache and a failed fetch, the result is an empty map.
    EXPECT_TRUE(service(unreachable())->prices({"ETH"}, "USD").empty());
    writeCache(600s, standard);
    const std::string before = testing::readFile(cacheFile());
    auto prices = service(unreachable());
    const auto fetchedAt = prices->lastUpdated();
    EXPECT_EQ(prices->prices({"ETH"}, "USD"), (std::map<std::string, Decimal>{{"ETH", dec("3000.5")}}));
    // A failed fetch changes neither lastUpdated nor the cache bytes.
    EXPECT_EQ(prices->lastUpdated(), fetchedAt);
    EXPECT_EQ(testing::readFile(cacheFile()), before);
}

TEST_F(PriceServiceTest, RepliesOfTheWrongShapeOrStatusAreDiscarded)
{
    // The list covers a null price, a string price, a bare number for an id, a top-level array,
    // text that is not JSON, and statuses other than 200 with a valid body.
    const std::vector<std::pair<int, std::string>> bad{
        {200, R"({"ethereum":{"usd":null}})"},
        {200, R"({"ethereum":{"usd":"3000"}})"},
        {200, R"({"ethereum":3000})"},
        {200, R"([1,2])"},
        {200, "not json"},
        {201, standard.dump()},
        {429, standard.dump()},
        {500, standard.dump()},
    };
    for (const auto& [status, body] : bad) {
        SCOPED_TRACE(body);
        // The cache is rewritten on each pass, so every new service starts from a 600-second-old
        // cache and must try a fetch.
        writeCache(600s, standard);
        const std::string before = testing::readFile(cacheFile());
        reply(status, body);
        auto prices = service();
        EXPECT_EQ(prices->prices({"ETH"}, "USD"), (std::map<std::string, Decimal>{{"ETH", dec("3000.5")}}));
        EXPECT_EQ(testing::readFile(cacheFile()), before);
    }
}

TEST_F(PriceServiceTest, AcceptedReplyReplacesTheCacheWhole)
{
    // "{}" has a valid shape and no ids, so it is accepted and clears every price.
    reply(200, "{}");
    writeCache(600s, standard);
    auto prices = service();
    EXPECT_TRUE(prices->prices({"ETH"}, "USD").empty());
    EXPECT_EQ(server.receivedCount(), 1u);
    EXPECT_TRUE(prices->prices({"ETH"}, "USD").empty());
    // The empty accepted reply still refreshed the stamp, so a second lookup inside the window
    // sends no request.
    EXPECT_EQ(server.receivedCount(), 1u); // fresh, though empty

    reply(200, Json{{"usd-coin", {{"usd", 1}}}}.dump());
    // At 121 seconds the cache is stale again. The new reply replaces the cache, so ETH is gone
    // and is not merged back.
    clock->advance(121s);
    EXPECT_EQ(prices->prices({"ETH", "USDC"}, "USD"), (std::map<std::string, Decimal>{{"USDC", dec("1")}}));
}

TEST_F(PriceServiceTest, DamagedCacheFilesReadAsNoCache)
{
    const double at = ReferenceDate::secondsSince(clock->wallNow());
    // Each text is unparseable, lacks a field, has a mistyped stamp or price, or is an array at
    // the top level.
    const std::vector<std::string> damaged{
        "not json",
        Json{{"fetchedAt", at}}.dump(),
        Json{{"prices", standard}}.dump(),
        Json{{"fetchedAt", "yesterday"}, {"prices", standard}}.dump(),
        Json{{"fetchedAt", at}, {"prices", {{"ethereum", {{"usd", "1"}}}}}}.dump(),
        "[]",
    };
    for (const auto& text : damaged) {
        SCOPED_TRACE(text);
        std::filesystem::create_directories(cacheFile().parent_path());
        testing::writeFile(cacheFile(), text);
        // The unreachable URL keeps any fetch from filling in what the damaged file failed to
        // provide.
        auto prices = service(unreachable());
        EXPECT_FALSE(prices->lastUpdated().has_value());
        EXPECT_TRUE(prices->prices({"ETH"}, "USD").empty());
    }
}

TEST_F(PriceServiceTest, CacheReadsInAnyKeyOrderWithExtraKeys)
{
    const double at = ReferenceDate::secondsSince(clock->wallNow());
    std::filesystem::create_directories(cacheFile().parent_path());
    // The extra "note" key and the "jpy" currency are ignored, and "prices" comes before
    // "fetchedAt".
    testing::writeFile(cacheFile(), R"({"note":"x","prices":{"ethereum":{"usd":3000.5,"jpy":1}},"fetchedAt":)"
                                        + std::to_string(at) + "}");
    auto prices = service(unreachable());
    EXPECT_EQ(prices->prices({"ETH"}, "USD"), (std::map<std::string, Decimal>{{"ETH", dec("3000.5")}}));
}

TEST_F(PriceServiceTest, CacheEncodingRoundTrips)
{
    PriceService::Cache cache{ReferenceDate::toMicroseconds(clock->wallNow()), {{"ethereum", {{"usd", 0.1}}}}};
    const auto back = PriceService::decodeCache(PriceService::encodeCache(cache));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->fetchedAt, cache.fetchedAt);
    EXPECT_EQ(back->prices, cache.prices);
    // The reference date itself reads as zero.
    const auto epoch = PriceService::decodeCache(R"({"fetchedAt":0,"prices":{}})");
    ASSERT_TRUE(epoch.has_value());
    // A stamp of 0 decodes to this offset from the system clock's epoch, which is where the
    // reference date lies.
    EXPECT_EQ(epoch->fetchedAt.time_since_epoch(), std::chrono::seconds(978'307'200));
}

TEST(PriceServiceStatics, FiatValueIsExact)
{
    // 1,500,000 units at 6 decimals is 1.5, and 1.5 × 2 = 3.
    EXPECT_EQ(PriceService::fiatValue(1'500'000, 6, dec("2")), dec("3"));
    EXPECT_EQ(PriceService::fiatValue(0, 6, dec("2")), dec("0"));
    EXPECT_EQ(PriceService::fiatValue(bigint::pow10(18), 18, dec("2500.25")), dec("2500.25"));
    // 0.1 + 0.2 style cases stay exact; no binary rounding.
    EXPECT_EQ(PriceService::fiatValue(3, 1, dec("0.1")).toString(), "0.03");
    const BigUInt units = *bigint::parseDecimal("123456789012345678901234567890");
    // 123456789012.345678901234567890 × 1.5 = 185185183518.518518351851851835, with every digit
    // kept.
    EXPECT_EQ(PriceService::fiatValue(units, 18, dec("1.5")).toString(), "185185183518.518518351851851835");
    // A negative decimal count scales up: 7 × 100 × 0.5 = 350.
    EXPECT_EQ(PriceService::fiatValue(7, -2, dec("0.5")), dec("350"));
}

class FormatFiatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default locale is process-wide, so it is saved here and restored in TearDown for the
        // tests that follow.
        saved = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    void TearDown() override
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved, status);
    }
    icu::Locale saved;
};

TEST_F(FormatFiatTest, CurrencyStyleWithTwoFractionDigits)
{
    EXPECT_EQ(PriceService::formatFiat(dec("1234.5"), "USD"), "$1,234.50");
    // 0.004 rounds to 0.00 at two fraction digits.
    EXPECT_EQ(PriceService::formatFiat(dec("0.004"), "EUR"), "€0.00");
    // .125 rounds half-even to .12.
    EXPECT_EQ(PriceService::formatFiat(dec("1000000.125"), "CAD"), "CA$1,000,000.12");
    EXPECT_EQ(PriceService::formatFiat(dec("2.675"), "USD"), "$2.68"); // decimal, not binary, half-even
    // "US" is not formatted as a currency; the expected output is the plain decimal followed by
    // the code.
    EXPECT_EQ(PriceService::formatFiat(dec("12.5"), "US"), "12.5 US");
}

TEST_F(FormatFiatTest, FollowsTheDefaultLocale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    // German rules put a dot between groups, a comma before the fraction and a no-break space
    // before the symbol.
    EXPECT_EQ(PriceService::formatFiat(dec("1234.5"), "EUR"), "1.234,50\u00a0€");
}

} // namespace
} // namespace tarnwell
