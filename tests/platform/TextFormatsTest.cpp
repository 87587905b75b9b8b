/*
 * Pins down the exact text made from times, counts and prices, the input accepted by two number
 * fields, and the parsing of link parameters. Formatters return an empty string for a missing
 * value or an impossible date. The cases concentrate on the edges: the ends of the 64-bit range,
 * negative amounts, leading zeros and digits too many for an integer.
 */
#include "TextFormats.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <limits>

TEST(TextFormatsTest, DateTimeInTheLocalZone) {
    // The expected text is computed in the local zone too, so the test holds wherever it runs.
    const QString expected = QDateTime::fromSecsSinceEpoch(0).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(dateTimeString(0), expected);
    EXPECT_EQ(dateTimeString(0.999), expected) << "fractions are cut, not rounded";
    // A purchase time in milliseconds is shown as it is (far in the future), not rescaled.
    EXPECT_EQ(dateTimeString(1700000000000.0),
              QDateTime::fromMSecsSinceEpoch(1700000000000000).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Times whose milliseconds leave the 64-bit range have no date: the empty text, never a wrapped one.
TEST(TextFormatsTest, DateTimeOutOfRangeIsEmpty) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // A 64-bit count of milliseconds ends near 9.22e18. 9.3e15 seconds make 9.3e18 and do not fit,
    // while the 9.2e15 further down does.
    for (double seconds : {9.3e15, -9.3e15, double(std::numeric_limits<qint64>::max()), 1e300, inf, -inf,
                           std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(dateTimeString(seconds), QString()) << seconds;
    EXPECT_FALSE(dateTimeString(9.2e15).isEmpty()) << "the last representable times still have a date";
}

TEST(TextFormatsTest, NumbersAndPrices) {
    constexpr qint64 min = std::numeric_limits<qint64>::min(), max = std::numeric_limits<qint64>::max();
    // Separators count from the right and the sign is no digit: -999 stays as it is and must not
    // become "-,999".
    const std::pair<qint64, const char*> numbers[] = {{1234567, "1,234,567"}, {12000, "12,000"}, {999, "999"},
                                                      {0, "0"}, {-1234, "-1,234"}, {-999, "-999"},
                                                      {max, "9,223,372,036,854,775,807"},
                                                      {min, "-9,223,372,036,854,775,808"}};
    for (auto [number, text] : numbers)
        EXPECT_EQ(groupedNumberString(number), QString::fromLatin1(text));
    EXPECT_EQ(groupedNumberString(std::nullopt), QString());
    // The extremes come from a reply as they are: the most negative one has no positive counterpart.
    const std::pair<qint64, const char*> prices[] = {{0, "$0.00"}, {5, "$0.05"}, {105, "$1.05"}, {499, "$4.99"},
                                                     {500, "$5.00"}, {1999, "$19.99"}, {-105, "-$1.05"},
                                                     {-5, "-$0.05"}, {max, "$92233720368547758.07"},
                                                     {min, "-$92233720368547758.08"}};
    for (auto [cents, text] : prices)
        EXPECT_EQ(dollarPriceString(cents), QString::fromLatin1(text)) << cents;
    EXPECT_EQ(dollarPriceString(std::nullopt), QString());
}

TEST(TextFormatsTest, VolumeTextIsZeroToHundredWithoutSignSpaceOrLeadingZero) {
    for (const char* ok : {"", "0", "1", "5", "42", "99", "100"})
        EXPECT_TRUE(isVolumeText(QString::fromLatin1(ok))) << ok;
    // The Arabic-Indic three is a digit in Unicode but not in ASCII, so a general digit test would
    // let it through. The long number would overflow an integer conversion.
    for (const char* bad : {"05", "00", "101", "1000", "12a", "-5", "+5", " 5", "5 ", "1.5", "٣",
                            "99999999999999999999999"})
        EXPECT_FALSE(isVolumeText(QString::fromUtf8(bad))) << bad;
}

TEST(TextFormatsTest, TokenAmountTextIsDigitsUpToHundredThousand) {
    // Leading zeros are allowed here, unlike in a volume, so the limit applies to the value and
    // not to the length of the text.
    for (const char* ok : {"", "0", "007", "100000", "0000000000000000000000100000"})
        EXPECT_TRUE(isTokenAmountText(QString::fromLatin1(ok))) << ok;
    // The last number is 2^64 + 1, which would wrap to 1 in unsigned 64-bit arithmetic and wrongly
    // pass.
    for (const char* bad : {"100001", "-5", " 5", "12a", "1e3", "18446744073709551617"})
        EXPECT_FALSE(isTokenAmountText(QString::fromLatin1(bad))) << bad;
}

TEST(TextFormatsTest, QueryParameters) {
    auto params = queryParameters(QUrl(QStringLiteral("zorvane://login?code=abc&thirdType=4")));
    ASSERT_TRUE(params);
    EXPECT_EQ(*params, (QMap<QString, QString>{{"code", "abc"}, {"thirdType", "4"}}));
    // No question mark means no query and no value at all; a bare question mark gives an empty
    // map.
    EXPECT_FALSE(queryParameters(QUrl(QStringLiteral("x://a"))));
    params = queryParameters(QUrl(QStringLiteral("x://a?")));
    ASSERT_TRUE(params);
    EXPECT_TRUE(params->isEmpty());
    // The later k=2 replaces k=1, and the bare gone removes the earlier gone=x. An equals sign
    // with nothing after it keeps e as an empty value, and %20 is decoded to a space.
    params = queryParameters(QUrl(QStringLiteral("x://a?k=1&k=2&gone=x&gone&e=&s=a%20b")));
    EXPECT_EQ(*params, (QMap<QString, QString>{{"k", "2"}, {"e", ""}, {"s", "a b"}}));
}
