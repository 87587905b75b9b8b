#pragma once
// The account views against the stand-in service: a signed-in user (token and stored
// profile), the main window's size on the virtual clock, the toasts and notifications seen.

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

class AccountFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Scheduler::shared().setVirtual(true);
        window = std::make_unique<Window>(Window::StyleMask(Window::Titled | Window::Closable | Window::FullSizeContentView));
        Window::setApplicationWindow(window.get());
        window->setContentSize(QSize(936, 666));
        window->setContentView(new View);
        window->show();
        drainEvents();
        storeStatus(AuthManagerStatus::main);
        const QJsonObject session = service->control("signin").toObject();
        UserDefaults::standard().setString(AuthManager::tokenKey, session.value("token").toString());
        AuthManager::shared().setUserModel(JsonMapper::map<UserModel>(session));
        observer = std::make_unique<QObject>();
        for (const char* name : {"UpdataUserInfo", "SelectMyAccount", "SelectPurchaseRecord"})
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

    // Changes the stored user's profile in place.
    template <class Change>
    void editStoredUser(Change change) {
        auto model = AuthManager::shared().userModel();
        change(*model->user);
        AuthManager::shared().setUserModel(model);
    }
    std::shared_ptr<UserInfoModel> storedUser() const { return AuthManager::shared().userModel()->user; }

    // The requests the service received at `path`, oldest first.
    QList<QJsonObject> requestsTo(const QString& path) {
        QList<QJsonObject> out;
        for (const QJsonValue& entry : service->requestLog())
            if (entry.toObject().value("path").toString() == path)
                out << entry.toObject();
        return out;
    }
    QString toastText() const {
        auto* popup = Toast::shared().popWindow();
        return popup && popup->parentWidget() ? Toast::shared().msgLabel()->text() : QString();
    }
    bool waitForToast(const QString& text) {
        return processEventsUntil([&] { drainEvents(); return toastText() == text; });
    }
    template <class T>
    QList<T*> shown() const {
        return window->contentView()->findChildren<T*>(Qt::FindDirectChildrenOnly);
    }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    static void hover(QWidget* widget, bool inside) {
        if (inside) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(widget, &leave);
        }
    }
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
};
