#pragma once
// Models shared by the service client and the windows. Fields carry the service's JSON
// keys; instances are shared by pointer and changed in place. Empty optionals mean absent.

#include "JsonMapper.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

template <class T>
using ModelList = QList<std::shared_ptr<T>>;

// One voice of the service's library.
struct SpeakersListModel {
    std::optional<qint64> isFree, gender, id, startAt, endAt, isCustom, isBuyed;
    std::optional<QString> name, coverImage, description;
    std::optional<qint64> shopId, nerlMoney;

    template <class V>
    void fields(V& v) {
        v("isFree", isFree), v("gender", gender), v("id", id), v("startAt", startAt), v("endAt", endAt);
        v("isCustom", isCustom), v("isBuyed", isBuyed), v("name", name), v("coverImage", coverImage);
        v("description", description), v("shopId", shopId), v("nerlMoney", nerlMoney);
    }
};

// The data of the speaker-list reply.
struct SpeakersModel {
    std::optional<ModelList<SpeakersListModel>> speakers, mSpeakers;

    template <class V>
    void fields(V& v) {
        v("speakers", speakers), v("mSpeakers", mSpeakers);
    }
};

enum class SpeakersType { blindBox, free, custom, other };

// One group of the library, built locally.
struct SpeakersGroupListModel {
    std::optional<ModelList<SpeakersListModel>> speakers;
    std::optional<SpeakersType> type;
    std::optional<bool> isOpen;  // true: folded, shows no voices

    // Voices whose name contains `text` (case-sensitive; none or empty keeps all) and whose
    // gender equals `gender` (0 keeps all; none keeps exactly the voices without a gender).
    ModelList<SpeakersListModel> filteredSpeakers(const std::optional<QString>& text,
                                                  std::optional<qint64> gender) const;

    template <class V>
    void fields(V& v) {
        v("speakers", speakers), v("type", type), v("isOpen", isOpen);
    }
};

struct MainCenterModel {
    template <class V>
    void fields(V&) {}
};

struct ItemBagModel {
    std::optional<qint64> itemId, count;

    template <class V>
    void fields(V& v) {
        v("itemId", itemId), v("count", count);
    }
};

struct UserInfoModel {
    std::optional<QString> userName, nickName, uid, mobile, email;
    std::optional<qint64> hasPassword;
    std::optional<QString> headerImg, countryCode;
    std::optional<ModelList<ItemBagModel>> itemBag;

    template <class V>
    void fields(V& v) {
        v("userName", userName), v("nickName", nickName), v("uid", uid), v("mobile", mobile), v("email", email);
        v("hasPassword", hasPassword), v("headerImg", headerImg), v("countryCode", countryCode);
        v("itemBag", itemBag);
    }
};

// The signed-in session as the sign-in replies carry it.
struct UserModel {
    std::optional<QString> token, sdkraToken;
    std::optional<qint64> expiresAt;
    std::shared_ptr<UserInfoModel> user;

    template <class V>
    void fields(V& v) {
        v("token", token), v("sdkraToken", sdkraToken), v("expiresAt", expiresAt), v("user", user);
    }
};

struct CheckVersionModel {
    std::optional<QString> latest;
    std::optional<qint64> updateStatus;
    std::optional<QString> description, downloadUrl;

    template <class V>
    void fields(V& v) {
        v("latest", latest), v("updateStatus", updateStatus), v("description", description);
        v("downloadUrl", downloadUrl);
    }

    // The reply's "data" mapped; none when it is missing or not an object.
    static std::shared_ptr<CheckVersionModel> fromData(const std::optional<QJsonValue>& data);
    // An optional (1) or a forced (2) update is offered.
    bool offersUpdate() const { return updateStatus == 1 || updateStatus == 2; }
    // Where the installer may be fetched from: a URL with a host that remote addresses may use.
    std::optional<QUrl> installerUrl() const;
};

// The reply to POST "/api/user/createAvatarUploadToken": the address the image is PUT to
// ("token") and the key that names it afterwards.
struct AvatarUploadTokenModel {
    std::optional<QString> token, fileKey;

    template <class V>
    void fields(V& v) {
        v("token", token), v("fileKey", fileKey);
    }
    // The upload address when remote addresses may use it; none otherwise.
    std::optional<QUrl> uploadUrl() const;
};

struct CountryCodeModel {
    std::optional<QString> countryCode, name;

    template <class V>
    void fields(V& v) {
        v("countryCode", countryCode), v("name", name);
    }
};

enum class TabSelectType { SoundLibrary = 0, AudioSetup = 1, MyAccount = 2, PurchaseRecord = 3 };

// One row of the main window's left navigation, built locally. Images are named, not loaded.
struct MainLeftModel {
    QString title;
    std::optional<QString> image, selectImage;
    bool isSelect = false;
    int type = 0;
    TabSelectType typeTab = TabSelectType::SoundLibrary;
};

struct MainBannerImagesModel {
    std::optional<QString> url, link;

    template <class V>
    void fields(V& v) {
        v("url", url), v("link", link);
    }
};

struct MainBannerBroadcastModel {
    std::optional<qint64> updateTime;
    std::optional<ModelList<MainBannerImagesModel>> images;

    template <class V>
    void fields(V& v) {
        v("updateTime", updateTime), v("images", images);
    }
};

// The remote banner configuration file.
struct MainBannerModel {
    QString _comment_;
    std::shared_ptr<MainBannerBroadcastModel> broadcast;

    template <class V>
    void fields(V& v) {
        v("_comment_", _comment_), v("broadcast", broadcast);
    }

    // The file's bytes mapped; none unless they hold a JSON object.
    static std::shared_ptr<MainBannerModel> fromData(const QByteArray& bytes);
};

// The banner is the file's first image.
std::shared_ptr<MainBannerImagesModel> firstImage(const std::shared_ptr<MainBannerModel>& model);
// The banner's identity; none when the file does not give one.
std::optional<qint64> updateTimeOf(const std::shared_ptr<MainBannerModel>& model);

// The guide voices' files of GET "/api/client/loadGuideSpeakers".
struct GuideSpeakersListModel {
    std::optional<QString> url;
    std::optional<qint64> length;  // nothing reads it

    template <class V>
    void fields(V& v) {
        v("url", url), v("length", length);
    }
};

struct GuideSpeakersModel {
    std::optional<QList<std::shared_ptr<GuideSpeakersListModel>>> setup;

    template <class V>
    void fields(V& v) {
        v("setup", setup);
    }
    // The `url` of every item that has one, in reply order.
    QStringList urls() const;
};
