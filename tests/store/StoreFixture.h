#pragma once
// The store's views against the stand-in service: a signed-in user in the main window, the
// browser replaced by a list of opened pages, the notifications of the store recorded in order.

#include "app/SignedInWindowFixture.h"
#include "Workspace.h"

#include <QNetworkReply>
#include <algorithm>

class StoreFixture : public SignedInWindowFixture {
protected:
    StoreFixture() : SignedInWindowFixture({"ReloadMB", "BuySpeakerSucess", "SelectSoundLibrary"}) {}

    void SetUp() override {
        SignedInWindowFixture::SetUp();
        Workspace::setOpener([this](const QUrl& url) { opened.append(url); return true; });
    }
    void TearDown() override {
        // A reply still on its way would land in the next test and count among its replies.
        EXPECT_TRUE(processEventsUntil([] { return requestsInFlight() == 0; }, 10000)) << "requests left running";
        drainEvents();
        Workspace::setOpener({});
        SignedInWindowFixture::TearDown();
    }
    // The service requests sent and not yet answered (their access manager is the application's).
    static qsizetype requestsInFlight() {
        const auto replies = QCoreApplication::instance()->findChildren<QNetworkReply*>();
        return std::count_if(replies.begin(), replies.end(), [](QNetworkReply* reply) { return reply->isRunning(); });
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
    // Replies to `path` the client has received, as its request log printed them.
    int replies(const QString& path) const {
        return int(std::count_if(console.begin(), console.end(), [&](const QString& text) {
            return text.startsWith("url(") && (text.contains(path + "\n") || text.contains(path + "?"));
        }));
    }
    // Waits until `count` replies to `path` have arrived and been handled.
    bool waitForReplies(const QString& path, int count) {
        const bool arrived = processEventsUntil([&] { return replies(path) >= count; });
        drainEvents();
        return arrived;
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
};

// The characters of `text` drawn in `color`, in order.
inline QString charactersIn(const AttributedString& text, const QColor& color) {
    QString out;
    for (int i = 0; i < text.length(); ++i)
        if (text.attributesAt(i).foregroundColor == color)
            out += text.string()[i];
    return out;
}
