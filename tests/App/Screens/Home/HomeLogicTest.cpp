/*
 * Checks the static HomeLogic helpers that turn balances, prices and send history into the home
 * screen's text: address shortening, low-gas thresholds per network, token and native rows, fiat
 * lines, and the Activity list with its dates. Each test passes QVariantMaps shaped like the
 * screen's data and compares the returned strings, flags or rows. The dated cases pass locale and
 * zone explicitly. The last test instead fixes the process time zone and the Qt and ICU default
 * locales, because the Activity row formats its date from those defaults.
 */
#include "App/Screens/Home/HomeLogic.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantMap>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>

namespace tarnwell {
namespace {

// Builds the balances map the row helpers read: the native amount, a decimal string in the coin's
// smallest unit, under "native", and a symbol-to-amount map under "tokens". Tokens default to
// empty so a test can reach the path where a token has no entry.
QVariantMap balances(const QString& native, const QVariantMap& tokens = {})
{
    return {{QStringLiteral("native"), native}, {QStringLiteral("tokens"), tokens}};
}

TEST(HomeLogicTest, ShortAddressOnlyForFortyTwoCharacters)
{
    // A 42-character address keeps its first six and last four characters around one ellipsis, so
    // 6 + 1 + 4 gives the 11 checked below.
    const QString full = QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94");
    EXPECT_EQ(HomeLogic::shortAddress(full), QStringLiteral("0x9858\u2026da94"));
    EXPECT_EQ(HomeLogic::shortAddress(full).size(), 11);
    // At 41 characters the helper returns the input unchanged, so shortening needs the full
    // length.
    EXPECT_EQ(HomeLogic::shortAddress(full.left(41)), full.left(41));
}

TEST(HomeLogicTest, LowGasThresholds)
{
    // Each case pairs a network with a native balance in wei as a decimal string. The values sit
    // on either side of that network's threshold: one below is low and the threshold itself is
    // not. For example, ethereum at 999999999999999 is low and at 1000000000000000 is not. A zero
    // balance is low.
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
    // The third argument is true for every case here. The last check shows that with it false,
    // even a zero balance is not reported low.
    for (const auto& c : cases)
        EXPECT_EQ(HomeLogic::lowOnGas(QString::fromLatin1(c.network), QString::fromLatin1(c.wei), true), c.low)
            << c.network << " " << c.wei;
    EXPECT_FALSE(HomeLogic::lowOnGas(QStringLiteral("ethereum"), QStringLiteral("0"), false));
}

TEST(HomeLogicTest, GasWarningNamesTheNativeCoin)
{
    // The coin's symbol comes from the network: ethereum gives ETH in both sentences of the
    // warning.
    EXPECT_EQ(HomeLogic::gasWarning(QStringLiteral("ethereum")),
              QStringLiteral("ETH balance is very low. Gas is paid in ETH — sends may fail until you top up."));
}

TEST(HomeLogicTest, TokenRowsCutToSixDigitsAndShowZeroWithoutEntry)
{
    const QVariantMap tokens{{QStringLiteral("USDC"), QStringLiteral("1234567")}};
    // Native balance 1999999999999999999 and one USDC entry. The empty map means no prices; fiat
    // is enabled with USD as the currency.
    const QVariantList rows =
        HomeLogic::tokenRows(QStringLiteral("ethereum"), balances(QStringLiteral("1999999999999999999"), tokens), {},
                             true, QStringLiteral("USD"));
    // The first row is USDC, the token with an entry. Any further rows are the network's other
    // tokens, which have none.
    ASSERT_FALSE(rows.isEmpty());
    const QVariantMap usdc = rows.first().toMap();
    EXPECT_EQ(usdc.value(QStringLiteral("symbol")).toString(), QStringLiteral("USDC"));
    // 1234567 in the token's smallest unit becomes 1.234567, six decimal places for this token. A
    // non-zero amount marks the row large.
    EXPECT_EQ(usdc.value(QStringLiteral("amount")).toString(), QStringLiteral("1.234567"));
    EXPECT_TRUE(usdc.value(QStringLiteral("large")).toBool());
    // Every token without a balance entry shows "0" and is not marked large.
    for (const QVariant& row : rows.mid(1)) {
        EXPECT_EQ(row.toMap().value(QStringLiteral("amount")).toString(), QStringLiteral("0"));
        EXPECT_FALSE(row.toMap().value(QStringLiteral("large")).toBool());
    }
    const QVariantMap native = HomeLogic::nativeRow(
        QStringLiteral("ethereum"), balances(QStringLiteral("1999999999999999999")), {}, true, QStringLiteral("USD"));
    // 1999999999999999999 wei is cut, not rounded, to six decimals: the result is 1.999999, never
    // 2.000000.
    EXPECT_EQ(native.value(QStringLiteral("amount")).toString(), QStringLiteral("1.999999 ETH"));
    EXPECT_EQ(native.value(QStringLiteral("label")).toString(), QStringLiteral("ETH (gas)"));
}

TEST(HomeLogicTest, FiatLineOnlyWithPricesOnNonZeroAmountAndAPrice)
{
    const QVariantMap tokens{{QStringLiteral("USDC"), QStringLiteral("2000000")}};
    const QVariantMap prices{{QStringLiteral("USDC"), QStringLiteral("1")},
                             {QStringLiteral("ETH"), QStringLiteral("3000")}};
    // Reads the fiat line of the first (USDC) row for the given balances, prices and fiat switch.
    auto usdcFiat = [&](const QVariantMap& b, const QVariantMap& p, bool enabled) {
        return HomeLogic::tokenRows(QStringLiteral("ethereum"), b, p, enabled, QStringLiteral("USD"))
            .first()
            .toMap()
            .value(QStringLiteral("fiat"))
            .toString();
    };
    // 2000000 USDC units at a price of 1 give a line starting with "≈ ".
    EXPECT_TRUE(usdcFiat(balances(QStringLiteral("0"), tokens), prices, true).startsWith(QStringLiteral("≈ ")));
    // Fiat switched off: no line, although both the balance and the price are there.
    EXPECT_EQ(usdcFiat(balances(QStringLiteral("0"), tokens), prices, false), QString());
    // No USDC entry means a zero amount, so no line.
    EXPECT_EQ(usdcFiat(balances(QStringLiteral("0")), prices, true), QString());
    // No price for the token, so no line.
    EXPECT_EQ(usdcFiat(balances(QStringLiteral("0"), tokens), {}, true), QString());
}

TEST(HomeLogicTest, ActivityListsOnlyTheSelectedNetworkWithStatusIcons)
{
    // Builds one history record the way the Activity list reads it. Only id, network and status
    // vary; amount, symbol, recipient and date are the same in every record.
    auto record = [](const char* id, const char* network, const char* status) {
        return QVariant(
            QVariantMap{{QStringLiteral("id"), id},
                        {QStringLiteral("network"), network},
                        {QStringLiteral("status"), status},
                        {QStringLiteral("displayAmount"), QStringLiteral("1.5")},
                        {QStringLiteral("tokenSymbol"), QStringLiteral("USDC")},
                        {QStringLiteral("recipient"), QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94")},
                        {QStringLiteral("date"), QDateTime::currentDateTimeUtc()}});
    };
    // Three records are on ethereum and one on baseSepolia. Filtering by ethereum should drop "b"
    // and keep a, c and d in their order.
    const QVariantList history{record("a", "ethereum", "pending"), record("b", "baseSepolia", "confirmed"),
                               record("c", "ethereum", "confirmed"), record("d", "ethereum", "failed")};
    const QVariantList rows = HomeLogic::activity(history, QStringLiteral("ethereum"));
    ASSERT_EQ(rows.size(), 3);
    // Expected per status, in id order a, c, d: pending gives a clock in orange, confirmed a
    // filled checkmark in green, failed a filled xmark in red.
    const char* icons[] = {"clock", "checkmark.circle.fill", "xmark.circle.fill"};
    const char* tones[] = {"orange", "green", "red"};
    const char* ids[] = {"a", "c", "d"};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap row = rows[i].toMap();
        EXPECT_EQ(row.value(QStringLiteral("id")).toString(), QString::fromLatin1(ids[i]));
        EXPECT_EQ(row.value(QStringLiteral("icon")).toString(), QString::fromLatin1(icons[i]));
        EXPECT_EQ(row.value(QStringLiteral("tone")).toString(), QString::fromLatin1(tones[i]));
        // The first line joins displayAmount and tokenSymbol. The second line starts with the
        // shortened recipient and a middle dot, and the date follows.
        EXPECT_EQ(row.value(QStringLiteral("firstLine")).toString(), QStringLiteral("Sent 1.5 USDC"));
        EXPECT_TRUE(row.value(QStringLiteral("secondLine"))
                        .toString()
                        .startsWith(QStringLiteral("to 0x9858\u2026da94 \u00B7 ")));
    }
    // A network with no records yields an empty list, not an error.
    EXPECT_EQ(HomeLogic::activity(history, QStringLiteral("polygon")).size(), 0);
}

// One fixed UTC instant, so each zone's expected text can be written out: 15:20 UTC is 10:20 in
// New York and 16:20 in Berlin on that date.
const QDateTime sentAt = QDateTime(QDate(2026, 12, 16), QTime(15, 20), Qt::UTC);

// ICU 72 puts a narrow no-break space (U+202F) before the day period, as the English locale data says.
TEST(HomeLogicTest, ActivityDatesInTheAbbreviatedStyleOfTheLocale)
{
    // One case is an ICU locale id, an IANA zone name and the exact text expected for sentAt.
    struct Case {
        const char* locale;
        const char* zone;
        const char* expected;
    };
    const Case cases[] = {
        {"en_US", "UTC", "Dec 16, 2026, 3:20\u202FPM"},
        {"en_US", "America/New_York", "Dec 16, 2026, 10:20\u202FAM"},
        {"en_GB", "UTC", "16 Dec 2026, 15:20"},
        {"de_DE", "Europe/Berlin", "16.12.2026, 16:20"},
        {"fr_CA", "America/Toronto", "16 d\u00E9c. 2026, 10 h 20"},
    };
    // Locale and zone are passed explicitly here, so these cases do not depend on the process
    // defaults.
    for (const auto& c : cases)
        EXPECT_EQ(
            HomeLogic::activityDate(sentAt, QString::fromLatin1(c.locale), QString::fromLatin1(c.zone)).toStdString(),
            c.expected)
            << c.locale << " " << c.zone;
    // An invalid QDateTime yields an empty string. This call leaves locale and zone to their
    // defaults.
    EXPECT_EQ(HomeLogic::activityDate(QDateTime()), QString());
}

// The Activity row follows the process' locale and time zone, here fixed to English in UTC.
TEST(HomeLogicTest, ActivityRowShowsTheDateInTheAbbreviatedStyle)
{
    // TZ plus tzset puts the C library in UTC. The Qt and ICU defaults are set as well, so the
    // row's date comes out the same whichever of them it reads.
    setenv("TZ", "UTC", 1);
    tzset();
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    // adoptDefault takes ownership of the zone created here, so it is not deleted by the test.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    const QVariantList history{
        QVariantMap{{QStringLiteral("id"), QStringLiteral("a")},
                    {QStringLiteral("network"), QStringLiteral("ethereum")},
                    {QStringLiteral("status"), QStringLiteral("pending")},
                    {QStringLiteral("displayAmount"), QStringLiteral("1.5")},
                    {QStringLiteral("tokenSymbol"), QStringLiteral("USDC")},
                    {QStringLiteral("recipient"), QStringLiteral("0x9858EfFD232B4033E47d90003D41EC34EcaEda94")},
                    {QStringLiteral("date"), sentAt}}};
    // With en_US in UTC, the date in the row matches the first case of the previous test.
    const QVariantList rows = HomeLogic::activity(history, QStringLiteral("ethereum"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap().value(QStringLiteral("secondLine")).toString().toStdString(),
              "to 0x9858\u2026da94 \u00B7 Dec 16, 2026, 3:20\u202FPM");
}

} // namespace
} // namespace tarnwell
