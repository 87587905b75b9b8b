#include "TextFormats.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <limits>

TEST(TextFormatsTest, DateTimeInTheLocalZone) {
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
    for (double seconds : {9.3e15, -9.3e15, double(std::numeric_limits<qint64>::max()), 1e300, inf, -inf,
                           std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(dateTimeString(seconds), QString()) << seconds;
    EXPECT_FALSE(dateTimeString(9.2e15).isEmpty()) << "the last representable times still have a date";
}

TEST(TextFormatsTest, QueryParameters) {
    auto params = queryParameters(QUrl(QStringLiteral("zorvane://login?code=abc&thirdType=4")));
    ASSERT_TRUE(params);
    EXPECT_EQ(*params, (QMap<QString, QString>{{"code", "abc"}, {"thirdType", "4"}}));
    EXPECT_FALSE(queryParameters(QUrl(QStringLiteral("x://a"))));
    params = queryParameters(QUrl(QStringLiteral("x://a?")));
    ASSERT_TRUE(params);
    EXPECT_TRUE(params->isEmpty());
    params = queryParameters(QUrl(QStringLiteral("x://a?k=1&k=2&gone=x&gone&e=&s=a%20b")));
    EXPECT_EQ(*params, (QMap<QString, QString>{{"k", "2"}, {"e", ""}, {"s", "a b"}}));
}
