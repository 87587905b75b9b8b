#pragma once
// The main window's frame pieces in a shown 936 × 666 window: the stand-in service, the virtual
// clock (calendar time starting at `start`), a signed-in user, and the browser replaced by a list.

#include "app/AppFixture.h"
#include "NotificationCenter.h"
#include "WallClock.h"
#include "Window.h"
#include "Workspace.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QTest>
#include <memory>

class MainFrameFixture : public AppFixture {
protected:
    static constexpr qint64 start = 1780000000;

    void SetUp() override {
        AppFixture::SetUp();
        Scheduler::shared().setVirtual(true);
        WallClock::setVirtualStart(start);
        Workspace::setOpener([this](const QUrl& url) { browser.append(url); return true; });
        window = std::make_unique<Window>(Window::StyleMask(Window::Titled | Window::Closable));
        Window::setApplicationWindow(window.get());
        window->setContentSize(QSize(936, 666));
        window->show();
        drainEvents();
    }
    void TearDown() override {
        Window::setApplicationWindow(nullptr);
        window.reset();
        Workspace::setOpener({});
        AppFixture::TearDown();
    }

    // A session for `uid` (none: signed out) with this avatar address.
    void signInAs(const QString& uid, const std::optional<QString>& headerImg = std::nullopt) {
        signIn();
        auto info = std::make_shared<UserInfoModel>();
        if (!uid.isEmpty())
            info->uid = uid;
        info->nickName = "Demo User";
        info->headerImg = headerImg;
        auto session = std::make_shared<UserModel>();
        session->user = info;
        AuthManager::shared().setUserModel(session);
    }
    int requestsTo(const QString& path) { return requested({path}).size(); }
    bool waitForRequests(const QString& path, int count) {
        return processEventsUntil([&] { return requestsTo(path) >= count; }, 10000);
    }
    // Lets replies that are on their way arrive (the service answers within milliseconds).
    void settle() { processEventsUntil([] { return false; }, 300); }
    QWidget* content() const { return window->contentView(); }
    template <class T>
    QList<T*> shownDialogs() const {
        QList<T*> shown;
        for (T* dialog : content()->findChildren<T*>(Qt::FindDirectChildrenOnly))
            if (dialog->isShown())
                shown << dialog;
        return shown;
    }
    static QString screenshotPath(const QString& name) {
        const QString folder = QDir::current().filePath("screenshots");
        QDir().mkpath(folder);
        return folder + "/" + name + ".png";
    }

    std::unique_ptr<Window> window;
    QList<QUrl> browser;
};
