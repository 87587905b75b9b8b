#include "Colors.h"
#include "Fonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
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

// Without the design's face the fallback still fits the texts in the room their layouts give
// them at their sizes: a menu row's label, buttons with a few points to spare on either side,
// each line of the recorder's reading text inside its card; and Latin quotes stay narrow.
TEST(FontTest, FallbackFitsTheTextsOfTheLayouts) {
    struct Fit {
        const char* where;
        QFont font;
        const char* text;
        double room;
    };
    const Fit fits[] = {
        // The select box's 103-point drop-down part less its insets (4 + 4), check mark (32),
        // spacing (8) and the label's own inset (13).
        {"gender menu", Font::regular(12), "Female", 42},
        // 65-point buttons either side of "or", their titles centred: 2 points from "or" at least.
        {"purchase dialog", Font::semibold(13), "Recharge", 65 - 2 * 2},
        {"purchase dialog", Font::semibold(13), "Buy Now", 65 - 2 * 2},
        {"avatar dialog", Font::regular(13), "Choose again", 90 - 2 * 4},
        {"e-mail dialog", Font::regular(12), "Send the code", 94 - 2 * 4},
        {"recorder", Font::regular(12), "Zorvane Al focuses on revolutionizing human communication through natural", 455},
        {"recorder", Font::regular(12), "and ultra-realistic Al voices. This is the best Al voice enhanceer I have ever seen.", 455},
        {"recorder", Font::regular(12), "use it on my Twitter space, Discord, and games everyday.", 455},
    };
    for (const Fit& fit : fits)
        EXPECT_LE(QFontMetricsF(fit.font).horizontalAdvance(QString::fromLatin1(fit.text)), fit.room)
            << fit.where << ": \"" << fit.text << "\" in " << QFontInfo(fit.font).family().toStdString();
    EXPECT_LT(QFontMetricsF(Font::regular(12)).horizontalAdvance(QString::fromUtf8("‘")), 6) << "\"We‘ll\", \"You’ll\"";
}
