#include "ExactJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {
std::optional<qint64> integerIn(const QByteArray& literal) {
    QJsonParseError error;
    const QJsonDocument document = exactJsonDocument("[" + literal + "]", &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << literal.constData();
    return exactJsonInteger(document.array().at(0));
}
}  // namespace

// A number holds an integer exactly when its literal names one of the 64-bit range, however it
// is written; Qt's own reading rounds through a double.
TEST(ExactJsonTest, IntegersAreReadFromTheLiteral) {
    constexpr qint64 max = std::numeric_limits<qint64>::max(), min = std::numeric_limits<qint64>::min();
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {"7", 7}, {"-3", -3}, {"0", 0}, {"-0", 0}, {"-0.0e7", 0}, {"7.0", 7}, {"1e2", 100}, {"1250e-1", 125},
        {"12.50E+1", 125}, {"9007199254740993", 9007199254740993}, {"9007199254740993.0", 9007199254740993},
        {"90071992547409930e-1", 9007199254740993}, {"9223372036854775807", max},
        {"9223372036854775296", 9223372036854775296}, {"-9223372036854775808", min},
        {"-9223372036854775808.000", min}, {"0.00000000000000000000000000000009223372036854775807e50", max},
        // Qt also reads a number without a whole part or without digits after the point.
        {".5e1", 5}, {"-.70e1", -7}, {"1.", 1}, {"-0.", 0}, {"0e999999999999999999999", 0}, {"9007199254740993.", 9007199254740993},
        // Not integers, or not of the 64-bit range: none, even where the double is integral.
        {"7.5", std::nullopt}, {"125e-2", std::nullopt}, {".5", std::nullopt}, {"-.5e0", std::nullopt}, {"9223372033427387.03", std::nullopt},
        {"1.00000000000000001", std::nullopt}, {"-1.00000000000000001", std::nullopt}, {"1e-300", std::nullopt},
        {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
        {"-9223372036854775808.5", std::nullopt}, {"1e19", std::nullopt}, {"1e300", std::nullopt},
        {"18446744073709551616", std::nullopt}, {"10000000000000000000000e-23", std::nullopt},
    };
    for (const auto& [literal, integer] : cases)
        EXPECT_EQ(integerIn(literal), integer) << literal;
    EXPECT_EQ(exactJsonInteger(QJsonValue("7")), std::nullopt);
    EXPECT_EQ(exactJsonInteger(QJsonValue()), std::nullopt);
}

// A number that names no integer keeps the double Qt reads; where Qt would hold that double as an
// integer, the next one it holds as no integer (a step toward zero, or past 2^52 the first double
// beyond the range). None of them is an integer.
TEST(ExactJsonTest, OtherNumbersKeepTheirDouble) {
    const double beyondBelow = std::nextafter(-0x1p63, -std::numeric_limits<double>::infinity());
    const std::pair<const char*, double> cases[] = {
        {"7.5", 7.5}, {"-1e-300", -1e-300}, {"9223372036854775808", 0x1p63}, {"9223372036854775807.5", 0x1p63},
        {"1e19", 1e19}, {"-1e30", -1e30}, {"4503599627370495.5", 4503599627370495.5},
        {"1.00000000000000001", std::nextafter(1.0, 0.0)}, {"0.99999999999999999999", std::nextafter(1.0, 0.0)},
        {"-0.99999999999999999999", std::nextafter(-1.0, 0.0)}, {"4503599627370496.5", 4503599627370495.5},
        {"123456789012345678.9", 0x1p63}, {"-9223372036854775809", beyondBelow},
        {"-9223372036854775808.5", beyondBelow},
    };
    for (const auto& [literal, number] : cases) {
        EXPECT_EQ(exactJsonDocument(QByteArray("[") + literal + "]").array().at(0).toDouble(), number) << literal;
        EXPECT_EQ(integerIn(literal), std::nullopt) << literal;
    }
}

// Only number literals change: text in strings stays, and what Qt refuses it still refuses.
TEST(ExactJsonTest, EverythingElseReadsAsQtReadsIt) {
    const QByteArray same[] = {
        R"({"a": "1.0", "b": "x\"2.0\\", "c": [true, null, 0.5, -1.5e-3, 18446744073709551616], "d": {}})",
        R"("\u0031.0")",
        "[1.5e308]",
    };
    for (const QByteArray& text : same)
        EXPECT_EQ(exactJsonDocument(text), QJsonDocument::fromJson(text)) << text.constData();
    for (const QByteArray text : {"[01]", "[1.e]", "[-]", "[.]", "[.e1]", "[1.0e]", "[+1]", "[1e400]", "[1e-400]",
                                  "[2.0.0]", "[1.0.5]", "[0e1.0]", "[1.0e1e1]", "[1.0x]", "[-01.0]", "[\"1.0]"}) {
        QJsonParseError error;
        (void)exactJsonDocument(text, &error);
        EXPECT_NE(error.error, QJsonParseError::NoError) << text.constData();
    }
}
