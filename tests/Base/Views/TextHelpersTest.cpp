/*
 * Checks small text and image helpers through plain calls, with no window involved: input limits
 * for text fields, highlighting of parts of a string, and resizing and saving images. Each case
 * sits close to a limit or covers input that must be turned down.
 */
#include "Formatters.h"
#include "TextHelpers.h"

#include <gtest/gtest.h>

// The rules themselves are tested with TextFormats; here only that each field applies its own.
TEST(FormatterTest, EachFormatterAppliesItsRule) {
    EXPECT_TRUE(OnlyIntegerValueFormatter().isPartialStringValid("100"));
    EXPECT_FALSE(OnlyIntegerValueFormatter().isPartialStringValid("101"));
    // Leading zeros are accepted; the value, not the number of digits, is what the limit concerns.
    EXPECT_TRUE(PurchaseFormatter().isPartialStringValid("007"));
    EXPECT_FALSE(PurchaseFormatter().isPartialStringValid("100001"));
    EXPECT_TRUE(LengthValueFormatter().isPartialStringValid(QStringLiteral("anything at all")));
}

TEST(TextHelpersTest, HighlightsOnlyTheFirstOccurrenceOfEachPart) {
    QFont base, strong;
    strong.setBold(true);
    // The words start at 0, 4 and 8. "abc" colours 0 to 2 only, "Abc" colours 8 to 10, and "zzz",
    // which does not occur, changes nothing.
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
    // The height decides here: 50 × 30 / 100 = 15. For the wide image the width does: 30 × 45 / 90
    // = 15.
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
    // The folder is not created on demand, so the write reports failure.
    EXPECT_FALSE(writeCompressedImage(red, dir.filePath("missing/a.jpg"), "JPEG", 0.8));
}
