#include "Colors.h"
#include "Fonts.h"

#include <gtest/gtest.h>

namespace {
struct Case {
    const char* text;
    std::optional<double> alpha;
    int r, g, b;
    double a;
};
}  // namespace

TEST(HexColorTest, Table) {
    const Case cases[] = {
        {"#4D58FE", {}, 77, 88, 254, 1.0},
        {"4D58FE", {}, 77, 88, 254, 1.0},
        {" ##4d58fe ", {}, 77, 88, 254, 1.0},
        {"#FFF", {}, 255, 255, 255, 1.0},
        {"#804D58FE", {}, 77, 88, 254, 128.0 / 255},
        {"#4D58FE", 0.5, 77, 88, 254, 0.5},
        {"#804D58FE", 0.25, 77, 88, 254, 0.25},  // a given alpha beats the alpha byte
        {"#12345", {}, 1, 1, 0, 1.0 / 255},
        {"", {}, 1, 1, 0, 1.0 / 255},
        {"#12G456", {}, 0, 0, 18, 1.0},          // reading stops at G: n = 0x12
        {"#01042C", 0.3, 1, 4, 44, 0.3},
    };
    for (const Case& c : cases) {
        const QColor colour = hexColor(QString::fromLatin1(c.text), c.alpha);
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(colour.redF() * 255, c.r, 1e-3);
        EXPECT_NEAR(colour.greenF() * 255, c.g, 1e-3);
        EXPECT_NEAR(colour.blueF() * 255, c.b, 1e-3);
        EXPECT_NEAR(colour.alphaF(), c.a, 1e-4);
    }
}

TEST(FontTest, MissingFaceFallsBackToTheSystemFontOfThatSize) {
    const QFont font = Font::pingFang(QStringLiteral("No-Such-Face-Regular"), 15);
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_FALSE(Font::installed(QStringLiteral("No-Such-Face-Regular"), 15).has_value());
    EXPECT_EQ(Font::medium(12).pixelSize(), 12);
}
