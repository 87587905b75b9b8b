#pragma once
// The store's views against the stand-in service: a signed-in user (token and stored profile),
// the main window's size on the virtual clock, the browser replaced by a list of opened pages,
// the notifications of the store recorded in order.

#include "app/AppFixture.h"
#include "BaseContentAlertView.h"
#include "Workspace.h"
#include "JsonMapper.h"
#include "NotificationCenter.h"
#include "Toast.h"
#include "Window.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QTest>
#include <memory>

class StoreFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Scheduler::shared().setVirtual(true);
        Workspace::setOpener([this](const QUrl& url) { opened.append(url); return true; });
        window = std::make_unique<Window>(Window::StyleMask(Window::Titled | Window::Closable | Window::FullSizeContentView));
        Window::setApplicationWindow(window.get());
        window->setContentSize(QSize(936, 666));
        window->setContentView(new View);
        window->show();
        drainEvents();
        const QJsonObject session = service->control("signin").toObject();
        UserDefaults::standard().setString(AuthManager::tokenKey, session.value("token").toString());
        AuthManager::shared().setUserModel(JsonMapper::map<UserModel>(session));
        observer = std::make_unique<QObject>();
        for (const char* name : {"ReloadMB", "BuySpeakerSucess", "SelectSoundLibrary"})
            NotificationCenter::defaultCenter().addObserver(observer.get(), name,
                                                            [this, name](const QVariant&) { posted << name; });
    }
    void TearDown() override {
        observer.reset();
        Toast::shared().hide();
        Window::setApplicationWindow(nullptr);
        window.reset();
        drainEvents();
        Workspace::setOpener({});
        AppFixture::TearDown();
    }

    // The stored user's item bag (the voucher the purchase dialog may offer).
    void storeItemBag(const QJsonArray& bag) {
        auto user = AuthManager::shared().userModel();
        user->user->itemBag = JsonMapper::mapList<ItemBagModel>(bag);
        AuthManager::shared().setUserModel(user);
    }
    // A voice of the stand-in's library: Aria, 120 tokens.
    static std::shared_ptr<SpeakersListModel> aria() {
        return JsonMapper::map<SpeakersListModel>(QJsonObject{
            {"id", 28}, {"shopId", 2801}, {"nerlMoney", 120}, {"name", "Aria"}, {"isFree", 1}, {"isCustom", 0}, {"isBuyed", 0}});
    }
    // Requests to `path` whose body has `key` (or any, when empty).
    int countRequests(const QString& path, const QString& key = QString()) {
        int n = 0;
        for (const QJsonValue& entry : service->requestLog()) {
            const QJsonObject e = entry.toObject();
            if (e.value("path").toString() == path && (key.isEmpty() || e.value("json").toObject().contains(key)))
                ++n;
        }
        return n;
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
};

// The characters of `text` drawn in `color`, in order.
inline QString charactersIn(const AttributedString& text, const QColor& color) {
    QString out;
    for (int i = 0; i < text.length(); ++i)
        if (text.attributesAt(i).foregroundColor == color)
            out += text.string()[i];
    return out;
}
