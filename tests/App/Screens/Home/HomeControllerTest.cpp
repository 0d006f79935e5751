/*
 * Checks HomeController's static helpers, which decide what the home screen shows. They shorten
 * addresses, flag low gas per EVM network, format token and native rows with optional fiat lines,
 * and build activity rows for one network with locale-dependent dates. They also map chain sheets
 * to names, menu items and views. units and balances build Balances from decimal digit strings,
 * and sentRecord builds one fixed USDC send. Most tests pass locale and zone explicitly. One sets
 * the process-wide TZ, Qt and ICU defaults and never restores them, so later tests in the same
 * process run under them.
 */
#include "App/Screens/Home/HomeController.h"
#include "Chains/Ethereum/Balances.h"
#include "Chains/Ethereum/TransactionRecord.h"
#include "Utils/BigUInt.h"
#include "Utils/Decimal.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace tarnwell {
namespace {

using Prices = std::map<std::string, Decimal>;

// The parse result is dereferenced unchecked, so only valid decimal digit strings may be passed.
BigUInt units(const char* digits) { return *bigint::parseDecimal(digits); }

// Token units are keyed by symbol; a symbol absent from the map is what later shows as a "0" row.
Balances balances(const char* native, const std::map<std::string, BigUInt>& tokens = {})
{
    return Balances{.ethWei = units(native), .tokenUnits = tokens};
}

// A 42-character address keeps its first six and last four characters around one ellipsis, 6 + 1 +
// 4 = 11 characters; at 41 characters it comes back unchanged.
TEST(HomeControllerTest, ShortAddressOnlyForFortyTwoCharacters)
{
    const QString full = QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
    EXPECT_EQ(HomeController::shortAddress(full), QStringLiteral("0x9858\u2026da94"));
    EXPECT_EQ(HomeController::shortAddress(full).size(), 11);
    EXPECT_EQ(HomeController::shortAddress(full.left(41)), full.left(41));
}

// Each pair sits one wei below and exactly at a network's threshold, so "low" means strictly below
// it. The thresholds are 10^15 wei on ethereum, 3·10^13 on the rollups, and 5·10^15 on polygon,
// bnb, avalanche and gnosis. A zero balance is low.
TEST(HomeControllerTest, LowGasThresholds)
{
    const struct {
        const char* network;
        const char* wei;
        bool low;
    } cases[] = {
        {"ethereum", "999999999999999", true},   {"ethereum", "1000000000000000", false},
        {"baseSepolia", "29999999999999", true}, {"baseSepolia", "30000000000000", false},
        {"baseMainnet", "29999999999999", true}, {"linea", "30000000000000", false},
        {"scroll", "29999999999999", true},      {"arbitrum", "30000000000000", false},
        {"optimism", "29999999999999", true},    {"polygon", "4999999999999999", true},
        {"bnb", "5000000000000000", false},      {"avalanche", "4999999999999999", true},
        {"gnosis", "5000000000000000", false},   {"ethereum", "0", true},
    };
    // The network names are dereferenced unchecked, so each must be one networkFromRawValue knows.
    for (const auto& c : cases)
        EXPECT_EQ(HomeController::lowOnGas(*networkFromRawValue(c.network), balances(c.wei), true), c.low)
            << c.network << " " << c.wei;
    // With the last argument false, even a zero balance is not reported as low.
    EXPECT_FALSE(HomeController::lowOnGas(EvmNetwork::ethereum, balances("0"), false));
}

TEST(HomeControllerTest, GasWarningNamesTheNativeCoin)
{
    EXPECT_EQ(HomeController::gasWarning(EvmNetwork::ethereum),
              QStringLiteral("ETH balance is very low. Gas is paid in ETH — sends may fail until you top up."));
}

// A custom endpoint passed over is said on a line of its own, as what happened, not as a
// failed refresh; none was, no line.
TEST(HomeControllerTest, APassedOverEndpointHasALineOfItsOwn)
{
    // An empty reason gives no line; any other gets the fallback sentence appended after it.
    EXPECT_EQ(HomeController::endpointLine(QString()), QString());
    EXPECT_EQ(HomeController::endpointLine(
                  QStringLiteral("The custom endpoint serves another chain (chain ID 84532), not Ethereum.")),
              QStringLiteral("The custom endpoint serves another chain (chain ID 84532), not Ethereum. The built-in "
                             "endpoints are used instead."));
}

// 1,234,567 USDC units at six decimals read "1.234567". 1,999,999,999,999,999,999 wei is cut, not
// rounded, to "1.999999" rather than "2". Tokens with no entry show "0" and are not large.
TEST(HomeControllerTest, TokenRowsCutToSixDigitsAndShowZeroWithoutEntry)
{
    const std::map<std::string, BigUInt> tokens{{"USDC", 1'234'567}};
    const QList<TokenRow> rows =
        HomeController::tokenRows(EvmNetwork::ethereum, balances("1999999999999999999", tokens), {}, true, "USD");
    ASSERT_FALSE(rows.isEmpty());
    const TokenRow usdc = rows.first();
    EXPECT_EQ(usdc.symbol, QStringLiteral("USDC"));
    EXPECT_EQ(usdc.amount, QStringLiteral("1.234567"));
    EXPECT_TRUE(usdc.large);
    for (const TokenRow& row : rows.mid(1)) {
        EXPECT_EQ(row.amount, QStringLiteral("0"));
        EXPECT_FALSE(row.large);
    }
    const NativeRow native =
        HomeController::nativeRow(EvmNetwork::ethereum, balances("1999999999999999999"), {}, true, "USD");
    EXPECT_EQ(native.amount, QStringLiteral("1.999999 ETH"));
    EXPECT_EQ(native.label, QStringLiteral("ETH (gas)"));
}

// A fiat line needs all three: the setting on, a non-zero amount and a price for the symbol;
// 2,000,000 units at a price of 1 gets the "≈ " line.
TEST(HomeControllerTest, FiatLineOnlyWithPricesOnNonZeroAmountAndAPrice)
{
    const std::map<std::string, BigUInt> tokens{{"USDC", 2'000'000}};
    const Prices prices{{"USDC", *Decimal::parse("1")}, {"ETH", *Decimal::parse("3000")}};
    // Reads the first row's fiat, relying on USDC coming first as the previous test checks.
    auto usdcFiat = [&](const Balances& b, const Prices& p, bool enabled) {
        return HomeController::tokenRows(EvmNetwork::ethereum, b, p, enabled, "USD").first().fiat;
    };
    EXPECT_TRUE(usdcFiat(balances("0", tokens), prices, true).startsWith(QStringLiteral("≈ ")));
    EXPECT_EQ(usdcFiat(balances("0", tokens), prices, false), QString());
    EXPECT_EQ(usdcFiat(balances("0"), prices, true), QString());
    EXPECT_EQ(usdcFiat(balances("0", tokens), {}, true), QString());
}

// A send of 1.5 USDC to one fixed address.
TransactionRecord sentRecord(const char* id, EvmNetwork network, TransactionRecord::Status status,
                             std::chrono::system_clock::time_point date)
{
    // 1,500,000 units at six decimals is what the rows below show as "Sent 1.5 USDC".
    return TransactionRecord{.id = id,
                             .tokenSymbol = "USDC",
                             .tokenDecimals = 6,
                             .amountUnits = "1500000",
                             .recipient = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94",
                             .network = network,
                             .status = status,
                             .date = date};
}

// Only ethereum's records a, c and d remain, in history order. Pending maps to the clock icon in
// orange, confirmed to the filled checkmark in green, and failed to the filled xmark in red.
TEST(HomeControllerTest, ActivityListsOnlyTheSelectedNetworkWithStatusIcons)
{
    using Status = TransactionRecord::Status;
    auto record = [](const char* id, EvmNetwork network, Status status) {
        // Dated now, so only the second line's prefix is checked; its date part depends on the
        // process locale.
        return sentRecord(id, network, status, std::chrono::system_clock::now());
    };
    const std::vector<TransactionRecord> history{
        record("a", EvmNetwork::ethereum, Status::pending), record("b", EvmNetwork::baseSepolia, Status::confirmed),
        record("c", EvmNetwork::ethereum, Status::confirmed), record("d", EvmNetwork::ethereum, Status::failed)};
    const QList<ActivityRow> rows = HomeController::activity(history, EvmNetwork::ethereum);
    ASSERT_EQ(rows.size(), 3);
    const char* icons[] = {"clock", "checkmark.circle.fill", "xmark.circle.fill"};
    const HomeController::Tone tones[] = {HomeController::Orange, HomeController::Green, HomeController::Red};
    const char* ids[] = {"a", "c", "d"};
    for (int i = 0; i < 3; ++i) {
        const ActivityRow& row = rows[i];
        EXPECT_EQ(row.id, QString::fromLatin1(ids[i]));
        EXPECT_EQ(row.icon, QString::fromLatin1(icons[i]));
        EXPECT_EQ(row.tone, tones[i]);
        EXPECT_EQ(row.firstLine, QStringLiteral("Sent 1.5 USDC"));
        EXPECT_TRUE(row.secondLine.startsWith(QStringLiteral("to 0x9858\u2026da94 \u00B7 ")));
    }
    EXPECT_EQ(HomeController::activity(history, EvmNetwork::polygon).size(), 0);
}

// One fixed UTC instant is shared by both date tests so every expected string describes the same
// moment.
const QDateTime sentAt = QDateTime(QDate(2026, 12, 16), QTime(15, 20), Qt::UTC);

// ICU 72 puts a narrow no-break space (U+202F) before the day period, as the English locale data says.
TEST(HomeControllerTest, ActivityDatesInTheAbbreviatedStyleOfTheLocale)
{
    struct Case {
        const char* locale;
        const char* zone;
        const char* expected;
    };
    // The same instant is five hours earlier in New York, 3:20 PM becoming 10:20 AM, and one hour
    // later in Berlin, 15:20 becoming 16:20.
    const Case cases[] = {
        {"en_US", "UTC", "Dec 16, 2026, 3:20\u202FPM"},
        {"en_US", "America/New_York", "Dec 16, 2026, 10:20\u202FAM"},
        {"en_GB", "UTC", "16 Dec 2026, 15:20"},
        {"de_DE", "Europe/Berlin", "16.12.2026, 16:20"},
        {"fr_CA", "America/Toronto", "16 d\u00E9c. 2026, 10 h 20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomeController::activityDate(sentAt, QString::fromLatin1(c.locale), QString::fromLatin1(c.zone))
                      .toStdString(),
                  c.expected)
            << c.locale << " " << c.zone;
    // An invalid QDateTime gives an empty string, using the default locale and zone arguments.
    EXPECT_EQ(HomeController::activityDate(QDateTime()), QString());
}

// The Activity row follows the process' locale and time zone, here fixed to English in UTC.
TEST(HomeControllerTest, ActivityRowShowsTheDateInTheAbbreviatedStyle)
{
    // The C runtime, Qt and ICU each keep their own default zone or locale, so all of them are set
    // before the row is built.
    setenv("TZ", "UTC", 1);
    tzset();
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    // adoptDefault takes ownership of the zone createTimeZone returns.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    const std::vector<TransactionRecord> history{
        sentRecord("a", EvmNetwork::ethereum, TransactionRecord::Status::pending,
                   std::chrono::system_clock::time_point(std::chrono::milliseconds(sentAt.toMSecsSinceEpoch())))};
    const QList<ActivityRow> rows = HomeController::activity(history, EvmNetwork::ethereum);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].secondLine.toStdString(), "to 0x9858\u2026da94 \u00B7 Dec 16, 2026, 3:20\u202FPM");
}

// The "Other chains" menu names each chain as its screen's title does; the home screen's own
// sheets have no chain name.
TEST(HomeControllerTest, TheOtherChainsGoByTheirChainsNames)
{
    // Any sheet that is not one of the five chains, including one past the last chain, has an
    // empty chain name.
    const struct {
        HomeController::Sheet sheet;
        const char* name;
    } cases[] = {
        {HomeController::chainSheet<btc::Network>(), "Bitcoin"},
        {HomeController::chainSheet<sol::Network>(), "Solana"},
        {HomeController::chainSheet<tron::Network>(), "Tron"},
        {HomeController::chainSheet<xrpl::Network>(), "XRP Ledger"},
        {HomeController::chainSheet<ton::Network>(), "TON"},
        {HomeController::Send, ""},
        {HomeController::Receive, ""},
        {HomeController::Settings, ""},
        {HomeController::NoSheet, ""},
        {static_cast<HomeController::Sheet>(HomeController::FirstChain + 5), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HomeController::chainName(c.sheet).toStdString(), c.name) << c.sheet;
    // A freshly constructed controller shows no sheet.
    EXPECT_EQ(HomeController().sheet(), HomeController::NoSheet);
}

// The menu of the other chains and each chain's view come from the chain table, in its order.
TEST(HomeControllerTest, TheOtherChainsMenuListsEveryChainOfTheTable)
{
    const struct {
        HomeController::Sheet sheet;
        const char* itemName;
        const char* view;
    } menu[] = {
        {HomeController::chainSheet<btc::Network>(), "menuBitcoin", "Bitcoin/BitcoinView.qml"},
        {HomeController::chainSheet<sol::Network>(), "menuSolana", "Solana/SolanaView.qml"},
        {HomeController::chainSheet<tron::Network>(), "menuTron", "Tron/TronView.qml"},
        {HomeController::chainSheet<xrpl::Network>(), "menuXRPL", "XRPL/XRPLView.qml"},
        {HomeController::chainSheet<ton::Network>(), "menuTON", "TON/TONView.qml"},
    };
    QList<int> sheets;
    for (const auto& item : menu) {
        sheets.append(item.sheet);
        EXPECT_EQ(HomeController::chainItemName(item.sheet).toStdString(), item.itemName);
        EXPECT_EQ(HomeController::chainView(item.sheet).toStdString(), item.view);
    }
    // chainSheets must list exactly these five in this order, so the menu follows the table's
    // order.
    EXPECT_EQ(HomeController::chainSheets(), sheets);
    // Non-chain sheets have neither a menu item name nor a view.
    EXPECT_EQ(HomeController::chainItemName(HomeController::Settings), "");
    EXPECT_EQ(HomeController::chainView(HomeController::Settings), "");
}

} // namespace
} // namespace tarnwell
