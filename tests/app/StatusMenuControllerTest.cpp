// The tray icon and the desktop entry that routes sign-in URLs to the application.
#include "AppConfig.h"
#include "StatusMenuController.h"

#include <QFile>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

TEST(StatusMenuControllerTest, TemplateIconInOneColourAndNoTrayIsQuiet) {
    QMenu menu;
    StatusMenuController controller(&menu);
    EXPECT_EQ(controller.statusImage().name(), "statusIcon");
    ASSERT_FALSE(controller.statusImage().isNull());
    EXPECT_TRUE(controller.statusImage().isTemplate());
    // The offscreen platform has no tray: nothing is shown and nothing fails.
    EXPECT_EQ(controller.statusItem() != nullptr, QSystemTrayIcon::isSystemTrayAvailable());

    const QImage image = StatusMenuController::templateIcon(controller.statusImage(), QColor(20, 40, 60))
                             .pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 128)
                continue;
            ++drawn;
            EXPECT_NEAR(pixel.red(), 20, 2);
            EXPECT_NEAR(pixel.blue(), 60, 2);
        }
    EXPECT_GT(drawn, 20);
}

TEST(DesktopEntryTest, HandlesTheSignInSchemeWithTheUrlArgument) {
    QFile entry(ZV_DESKTOP_FILE);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/" + AppConfig::urlScheme() + ";"));
    EXPECT_TRUE(text.contains(QRegularExpression("\nExec=\\S+/zorvane-ai %u\n")));
}
