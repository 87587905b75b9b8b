#pragma once
// The voice catalogue of the engine-SDK service. Items are shared: the engine control keeps a
// voice's parsed style on its item, and the facade hands items out to the application.

#include <QJsonValue>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct ZVRtvcBinFileItemModel {
    std::optional<qint64> bid;   // engine order of a voice's three files
    std::optional<QString> file; // download URL
    std::optional<qint64> size;  // bytes, as the service states it
    std::optional<qint64> id;

    static ZVRtvcBinFileItemModel fromJson(const QJsonValue& value);
};

struct ZVRtvcSpeakerItemModel {
    std::optional<QString> speakerModelId;
    std::optional<QString> name;
    std::optional<QString> coverImage;
    std::optional<QString> speakerInfo;        // URL of the encrypted style file
    std::optional<QList<qint64>> binFileIds;   // the first three select model files
    std::optional<qint64> id;
    // The decoded style, kept after its first use; immutable, so queued engine work can share it.
    std::shared_ptr<const std::vector<float>> relustSpeaker;

    static ZVRtvcSpeakerItemModel fromJson(const QJsonValue& value);
};

using ZVRtvcSpeakerItemRef = std::shared_ptr<ZVRtvcSpeakerItemModel>;
using ZVRtvcBinFileItemRef = std::shared_ptr<ZVRtvcBinFileItemModel>;

struct ZVRtvcSpeakerListModel {
    std::optional<QList<ZVRtvcSpeakerItemRef>> speakers;
    std::optional<QList<ZVRtvcBinFileItemRef>> binFiles;

    static std::shared_ptr<ZVRtvcSpeakerListModel> fromJson(const QJsonObject& object);
};

// An integral JSON number, else none.
std::optional<qint64> zvJsonInteger(const QJsonValue& value);
