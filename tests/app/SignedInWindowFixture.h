#pragma once
// A signed-in user (token and stored profile) in the main window's size on the virtual clock,
// against the stand-in service; the notifications named by the subclass are recorded in order.

#include "app/AppFixture.h"
#include "BaseContentAlertView.h"
#include "JsonMapper.h"
#include "Loading.h"
#include "NotificationCenter.h"
#include "Toast.h"
#include "Window.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QTest>
#include <memory>
#include <optional>

class SignedInWindowFixture : public AppFixture {
protected:
    // `status`: the stored flags of that stage, set before the sign-in.
    explicit SignedInWindowFixture(QStringList notifications, std::optional<AuthManagerStatus> status = std::nullopt)
        : notifications_(std::move(notifications)), status_(status) {}

    void SetUp() override {
        AppFixture::SetUp();
        Scheduler::shared().setVirtual(true);
        window = std::make_unique<Window>(Window::StyleMask(Window::Titled | Window::Closable | Window::FullSizeContentView));
        Window::setApplicationWindow(window.get());
        window->setContentSize(QSize(936, 666));
        window->setContentView(new View);
        window->show();
        drainEvents();
        if (status_)
            storeStatus(*status_);
        const QJsonObject session = service->control("signin").toObject();
        UserDefaults::standard().setString(AuthManager::tokenKey, session.value("token").toString());
        AuthManager::shared().setUserModel(JsonMapper::map<UserModel>(session));
        observer = std::make_unique<QObject>();
        for (const QString& name : notifications_)
            NotificationCenter::defaultCenter().addObserver(observer.get(), name,
                                                            [this, name](const QVariant&) { posted << name; });
    }
    void TearDown() override {
        observer.reset();
        Toast::shared().hide();
        Loading::shared().hide();
        Window::setApplicationWindow(nullptr);
        window.reset();
        drainEvents();
        AppFixture::TearDown();
    }

    template <class T>
    QList<T*> shown() const {
        return window->contentView()->findChildren<T*>(Qt::FindDirectChildrenOnly);
    }
    QString toastText() const {
        auto* popup = Toast::shared().popWindow();
        return popup && popup->parentWidget() ? Toast::shared().msgLabel()->text() : QString();
    }
    // Deletes the views closed with deleteLater, as the application's event loop does at once.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Saves the window once the dialogs have faded in.
    void screenshot(const QString& name) {
        Scheduler::shared().advance(BaseContentAlertView::fadeDuration);
        drainEvents();
        const QString folder = QDir::current().filePath("screenshots");
        QDir().mkpath(folder);
        ASSERT_TRUE(window->grab().save(folder + "/" + name + ".png"));
    }

    std::unique_ptr<Window> window;
    std::unique_ptr<QObject> observer;
    QStringList posted;

private:
    QStringList notifications_;
    std::optional<AuthManagerStatus> status_;
};
