#include "Formatters.h"
#include "TextHelpers.h"

#include <gtest/gtest.h>

TEST(FormatterTest, OnlyIntegerValueAcceptsZeroToHundredWithoutSignSpaceOrLeadingZero) {
    OnlyIntegerValueFormatter f;
    for (const char* ok : {"", "0", "1", "5", "42", "99", "100"})
        EXPECT_TRUE(f.isPartialStringValid(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"05", "00", "101", "1000", "12a", "-5", "+5", " 5", "5 ", "1.5", "٣",
                            "99999999999999999999999"})
        EXPECT_FALSE(f.isPartialStringValid(QString::fromUtf8(bad))) << bad;
}

TEST(FormatterTest, PurchaseAcceptsDigitsUpToHundredThousand) {
    PurchaseFormatter f;
    for (const char* ok : {"", "0", "007", "100000", "0000000000000000000000100000"})
        EXPECT_TRUE(f.isPartialStringValid(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"100001", "-5", " 5", "12a", "1e3", "18446744073709551617"})
        EXPECT_FALSE(f.isPartialStringValid(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(LengthValueFormatter().isPartialStringValid(QStringLiteral("anything at all")));
}

TEST(TextHelpersTest, NumbersAndPrices) {
    EXPECT_EQ(groupedNumberString(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(groupedNumberString(12000), QStringLiteral("12,000"));
    EXPECT_EQ(groupedNumberString(999), QStringLiteral("999"));
    EXPECT_EQ(groupedNumberString(-1234), QStringLiteral("-1,234"));
    EXPECT_EQ(groupedNumberString(std::nullopt), QString());
    const std::pair<qint64, const char*> prices[] = {{0, "$0.00"}, {5, "$0.05"}, {105, "$1.05"}, {499, "$4.99"},
                                                     {500, "$5.00"}, {1999, "$19.99"}, {-105, "-$1.05"}};
    for (auto [cents, text] : prices)
        EXPECT_EQ(dollarPriceString(cents), QString::fromLatin1(text));
    EXPECT_EQ(dollarPriceString(std::nullopt), QString());
}

TEST(TextHelpersTest, HighlightsOnlyTheFirstOccurrenceOfEachPart) {
    QFont base, strong;
    strong.setBold(true);
    const AttributedString text = highlightedAttributedString(
        QStringLiteral("abc abc Abc"), {QStringLiteral("abc"), QStringLiteral("zzz"), QStringLiteral("Abc")},
        Qt::black, Qt::blue, base, strong);
    EXPECT_EQ(text.string(), QStringLiteral("abc abc Abc"));
    EXPECT_EQ(*text.attributesAt(0).foregroundColor, QColor(Qt::blue));
    EXPECT_EQ(*text.attributesAt(2).foregroundColor, QColor(Qt::blue));
    EXPECT_EQ(*text.attributesAt(4).foregroundColor, QColor(Qt::black)) << "second occurrence stays plain";
    EXPECT_EQ(*text.attributesAt(8).foregroundColor, QColor(Qt::blue)) << "case-sensitive part";
    EXPECT_TRUE(text.attributesAt(8).font->bold());
    EXPECT_FALSE(text.attributesAt(4).font->bold());

    const TextAttributes plain = textAttributes(Qt::red, base);
    EXPECT_FALSE(plain.alignment.has_value());
    EXPECT_EQ(*textAttributes(Qt::red, base, Qt::AlignHCenter).alignment, Qt::AlignHCenter);
}

#include "ImageExtensions.h"

#include <QTemporaryDir>

TEST(ImageExtensionsTest, ResizeKeepsProportionsAndWrites) {
    const QImage tall(50, 100, QImage::Format_ARGB32);
    EXPECT_EQ(resizedImage(tall, 999, 30).size(), QSize(15, 30));
    const QImage wide(90, 30, QImage::Format_ARGB32);
    EXPECT_EQ(resizedImage(wide, 45, 999).size(), QSize(45, 15));
    EXPECT_TRUE(resizedImage(QImage(), 10, 10).isNull());

    QTemporaryDir dir;
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString path = dir.filePath("a.jpg");
    EXPECT_TRUE(writeCompressedImage(red, path, "JPEG", 0.8));
    EXPECT_EQ(QImage(path).size(), QSize(4, 4));
    EXPECT_FALSE(writeCompressedImage(red, dir.filePath("missing/a.jpg"), "JPEG", 0.8));
}
