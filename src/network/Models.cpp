/*
 * Adds to the models the lookups that need more than field mapping: filtering voices, checking
 * addresses, and reading the banner file and guide list. Missing data at any level gives an empty
 * result or null, so callers test the result rather than each level. Addresses from the service
 * pass through remoteUrl() before they are offered as a URL to fetch from or upload to.
 */
#include "Models.h"

#include "AppConfig.h"

#include <QJsonDocument>

namespace {
// An address from the service that remote addresses may use (https, or http in a build whose
// console is http); none otherwise.
std::optional<QUrl> remoteUrl(const std::optional<QString>& text) {
    // Missing text becomes an empty URL, which is invalid, so it is turned down just like a
    // malformed address.
    const QUrl url(text.value_or(QString()), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !AppConfig::isAllowedRemoteUrl(url))
        return std::nullopt;
    return url;
}
}  // namespace

ModelList<SpeakersListModel> SpeakersGroupListModel::filteredSpeakers(const std::optional<QString>& text,
                                                                      std::optional<qint64> gender) const {
    ModelList<SpeakersListModel> out;
    if (!speakers)
        return out;
    const bool anyText = !text || text->isEmpty();
    const bool anyGender = gender && *gender == 0;
    for (const auto& speaker : *speakers) {
        if (!speaker)
            continue;
        // anyText is true whenever there is no text, so || stops before *text is read.
        const bool textOk = anyText || speaker->name.value_or(QString()).contains(*text, Qt::CaseSensitive);
        const bool genderOk = anyGender || speaker->gender == gender;
        if (textOk && genderOk)
            out.append(speaker);
    }
    // The list is new but its voices are shared with the group, so a change to one shows in both.
    return out;
}

std::shared_ptr<CheckVersionModel> CheckVersionModel::fromData(const std::optional<QJsonValue>& data) {
    return data ? JsonMapper::map<CheckVersionModel>(*data) : nullptr;
}

std::optional<QUrl> CheckVersionModel::installerUrl() const { return remoteUrl(downloadUrl); }

std::optional<QUrl> AvatarUploadTokenModel::uploadUrl() const { return remoteUrl(token); }

std::shared_ptr<MainBannerModel> MainBannerModel::fromData(const QByteArray& bytes) {
    const QJsonDocument document = exactJsonDocument(bytes);
    return document.isObject() ? JsonMapper::map<MainBannerModel>(document.object()) : nullptr;
}

std::shared_ptr<MainBannerImagesModel> firstImage(const std::shared_ptr<MainBannerModel>& model) {
    const auto broadcast = model ? model->broadcast : nullptr;
    // Each pointer and the list's size are tested before first(), which must not be called on an
    // empty list.
    return broadcast && broadcast->images && !broadcast->images->isEmpty() ? broadcast->images->first() : nullptr;
}

std::optional<qint64> updateTimeOf(const std::shared_ptr<MainBannerModel>& model) {
    if (model && model->broadcast)
        return model->broadcast->updateTime;
    return std::nullopt;
}

QStringList GuideSpeakersModel::urls() const {
    QStringList list;
    for (const auto& item : setup.value_or(QList<std::shared_ptr<GuideSpeakersListModel>>{}))
        if (item && item->url)
            list << *item->url;
    return list;
}
