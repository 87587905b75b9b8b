/*
 * Makes the service calls and stores their results in ZVRtvcInfoManager. Signing in chains two
 * requests: the login post, then the catalogue fetch, whose outcome is the one the caller hears.
 * Errors from the request layer are turned into one message with a prefix naming the step that
 * failed. The speaker-info reader works on a local file but uses the same cipher as the service's
 * replies.
 */
#include "ZVRtvcRequestAPIManager.h"

#include "ZVRtvcInfoManager.h"
#include "ZVRtvcRequestManager.h"

#include <QFile>
#include <QJsonObject>
#include <QStringDecoder>

QString ZVRtvcRequestAPIManager::authorizationText(const QString& token) {
    // Token abc and device identifier X1 give: ZorvaneClient abc,avc="X1". Without an identifier
    // the text ends after avc=.
    return "ZorvaneClient " + token + ",avc=" + ZVRtvcRequestManager::platformSerialNumber();
}

void ZVRtvcRequestAPIManager::login(const QString& token, Done success, Failed failure) {
    // Must come before the post, which copies the stored text into its header while the request is
    // being built.
    ZVRtvcInfoManager::shared().Authorization = authorizationText(token);
    ZVRtvcRequestManager::post(
        "/api/sdkra/login", {},
        [success, failure](const ZVRtvcNetResult&) {
            // Set before the catalogue is fetched: if only that fetch fails, the user still counts
            // as signed in and getSpeakerList() can be tried again.
            ZVRtvcInfoManager::shared().isLogin = true;
            getSpeakerList(success, failure);
        },
        [failure](const ZVRtvcNetError& error) { failure("Login failed:" + error.message); });
}

void ZVRtvcRequestAPIManager::getSpeakerList(Done success, Failed failure) {
    ZVRtvcRequestManager::get(
        "/api/sdkra/getSpeakerList", std::nullopt,
        [success, failure](const ZVRtvcNetResult& result) {
            // Only a reply without a data key ends here; a data key holding JSON null still counts
            // as present.
            if (!result.data)
                return failure("Resource acquisition error");
            parseSpeakerList(*result.data);
            success();
        },
        [failure](const ZVRtvcNetError& error) { failure("Resource acquisition failed:" + error.message); });
}

void ZVRtvcRequestAPIManager::setSpeaker(qint64 speakerId, std::function<void(const ZVRtvcNetResult&)> success,
                                         Failed failure) {
    ZVRtvcRequestManager::post(
        "/api/sdkra/setSpeaker", {{"speakerId", QVariant::fromValue(speakerId)}}, std::move(success),
        [failure](const ZVRtvcNetError& error) { failure("Switching voice failed:" + error.message); });
}

void ZVRtvcRequestAPIManager::parseSpeakerList(const QJsonValue& data) {
    if (!data.isObject())
        return;
    // Puts a new object in place of the old one instead of editing it, so items that a pending
    // voice switch holds stay unchanged.
    ZVRtvcInfoManager::shared().speakerListModel = ZVRtvcSpeakerListModel::fromJson(data.toObject());
}

std::optional<QString> ZVRtvcRequestAPIManager::readSpeakerInfo(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file holds base64 text encrypted like a reply body, and is decrypted with the key of the
    // environment set at this moment.
    auto plain = ZVRtvcCipher::decryptBody(file.readAll());
    if (!plain)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Decoding happens during the conversion to QString, so hasError() means something only after
    // this line.
    QString text = decoder.decode(*plain);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
