#pragma once
// The login tests' frame: the app fixture (stand-in service, private defaults) plus a shown
// application window, the last toast and screenshots under the build folder.

#include "app/AppFixture.h"
#include "Image.h"
#include "Toast.h"
#include "Window.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QTest>
#include <memory>

class LoginFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Toast::shared().hide();
        window = std::make_unique<Window>(Window::StyleMask(Window::Titled | Window::Closable |
                                                            Window::Miniaturizable | Window::FullSizeContentView));
        window->setContentSize(QSize(936, 666));
        Window::setApplicationWindow(window.get());
    }
    void TearDown() override {
        Toast::shared().hide();
        Window::setApplicationWindow(nullptr);
        window.reset();
        drainEvents();
        AppFixture::TearDown();
    }
    // Shows `view` as the window's whole content.
    void showContent(QWidget* view) {
        window->setContentView(view);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        drainEvents();
    }
    QString toast() {
        drainEvents();
        return Toast::shared().msgLabel()->isVisible() ? Toast::shared().msgLabel()->text() : QString();
    }
    bool waitForToast(const QString& text, int timeoutMs = 10000) {
        return processEventsUntil([&] { return toast() == text; }, timeoutMs);
    }
    // Waits until the service has logged `count` requests to `path`.
    bool waitForRequests(const QString& path, int count, int timeoutMs = 10000) {
        return processEventsUntil([&] { return requested({path}).size() >= count; }, timeoutMs);
    }
    void screenshot(const QString& name) {
        drainEvents();
        const QString folder = QDir::current().filePath("screenshots");
        QDir().mkpath(folder);
        EXPECT_TRUE(window->grab().save(folder + "/" + name + ".png"));
        EXPECT_TRUE(Image::missingNames().filter("login").isEmpty()) << Image::missingNames().join(", ").toStdString();
    }
    bool hasToken() const { return UserDefaults::standard().contains(AuthManager::tokenKey); }

    std::unique_ptr<Window> window;
};
