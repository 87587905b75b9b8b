// The tray icon and the desktop entry that routes sign-in URLs to the application.
#include "AppConfig.h"
#include "Application.h"
#include "StatusMenuController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // The glyph in the tint, rimmed in white so a dark panel shows it too; the ground transparent.
    int tinted = 0, rimmed = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 250)
                continue;
            tinted += std::abs(pixel.red() - 20) <= 2 && std::abs(pixel.blue() - 60) <= 2;
            rimmed += pixel.red() > 240 && pixel.green() > 240 && pixel.blue() > 240;
        }
    EXPECT_GT(tinted, 20);
    EXPECT_GT(rimmed, 20);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(21, 21).alpha(), 0);
    // A light tint gets a dark rim.
    const QImage light = StatusMenuController::templateIcon(controller.statusImage(), QColor(240, 240, 240))
                             .pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    int dark = 0;
    for (int y = 0; y < light.height(); ++y)
        for (int x = 0; x < light.width(); ++x)
            dark += light.pixelColor(x, y).alpha() > 250 && light.pixelColor(x, y).lightness() < 15;
    EXPECT_GT(dark, 20);
}

// A click or double click on the icon brings the window, as on any Linux desktop; the click that
// opens the menu (and a middle click) does not, and the menu stays the icon's.
TEST(StatusMenuControllerTest, AClickOnTheIconAsksForTheWindowAndTheMenuStays) {
    StatusMenuController::setTrayAvailableOverride(true);
    QMenu menu;
    StatusMenuController controller(&menu);
    StatusMenuController::setTrayAvailableOverride(std::nullopt);
    ASSERT_TRUE(controller.statusItem());
    EXPECT_EQ(controller.statusItem()->contextMenu(), &menu);
    int requests = 0;
    QObject::connect(&controller, &StatusMenuController::windowRequested, [&] { ++requests; });
    const std::pair<QSystemTrayIcon::ActivationReason, bool> reasons[] = {
        {QSystemTrayIcon::Trigger, true}, {QSystemTrayIcon::DoubleClick, true},
        {QSystemTrayIcon::Context, false}, {QSystemTrayIcon::MiddleClick, false}, {QSystemTrayIcon::Unknown, false}};
    for (const auto& [reason, brings] : reasons) {
        requests = 0;
        emit controller.statusItem()->activated(reason);
        EXPECT_EQ(requests, brings ? 1 : 0) << "reason " << int(reason);
    }
}

// The entry's icon name resolves in the hicolor theme the build fills, and windows get our icon.
TEST(DesktopEntryTest, IconResolvesToOurOwnInTheHicolorTheme) {
    QFile entry(ZV_DESKTOP_FILE);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const auto match = QRegularExpression("\nIcon=(\\S+)\n").match(QString::fromUtf8(entry.readAll()));
    ASSERT_TRUE(match.hasMatch());
    QFile icon(QFileInfo(ZV_DESKTOP_FILE).path() + "/icons/hicolor/scalable/apps/" + match.captured(1) + ".svg");
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly)) << icon.fileName().toStdString();
    QFile drawn(":/images/AppIcon.svg");
    ASSERT_TRUE(drawn.open(QIODevice::ReadOnly));
    EXPECT_EQ(icon.readAll(), drawn.readAll());
    const QIcon windows = applicationIcon();
    ASSERT_FALSE(windows.isNull());
    EXPECT_FALSE(windows.pixmap(48, 48).isNull());
    QDir().mkpath("screenshots");  // for people to look at
    windows.pixmap(128, 128).save("screenshots/AppIcon.png");
    StatusMenuController::templateIcon(Image::named("statusIcon"), Qt::black).pixmap(44, 44).save("screenshots/statusIcon.png");
}

TEST(DesktopEntryTest, HandlesTheSignInSchemeWithTheUrlArgument) {
    QFile entry(ZV_DESKTOP_FILE);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/" + AppConfig::urlScheme() + ";"));
    EXPECT_TRUE(text.contains(QRegularExpression("\nExec=\\S+/zorvane-ai %u\n")));
}
