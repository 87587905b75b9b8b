#pragma once
// The engine-SDK service calls: sign-in (then the catalogue), catalogue reload, voice switch;
// the catalogue parse and the decryption of a voice's speaker-info file.

#include "ZVRtvcNetResult.h"

#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

class ZVRtvcRequestAPIManager {
public:
    using Done = std::function<void()>;
    using Failed = std::function<void(const QString& message)>;

    // Stores the Authorization text, signs in, then fetches and stores the catalogue.
    static void login(const QString& token, Done success, Failed failure);
    // GET the catalogue; success once it is parsed.
    static void getSpeakerList(Done success, Failed failure);
    static void setSpeaker(qint64 speakerId, std::function<void(const ZVRtvcNetResult&)> success, Failed failure);

    static QString authorizationText(const QString& token);
    // Replaces the stored catalogue when `data` is an object; otherwise keeps it.
    static void parseSpeakerList(const QJsonValue& data);
    // The plaintext of a cached speaker-info file; none when unreadable or not decryptable.
    static std::optional<QString> readSpeakerInfo(const QString& path);
};
