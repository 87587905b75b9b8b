/*
 * Turns the service's catalogue JSON into shared item objects. Fields are read one by one, and a
 * missing or wrongly typed field becomes an empty optional instead of failing the whole catalogue.
 * The list parser calls the item parsers through one template, and they share the small readers
 * for text and integers.
 */
#include "ZVRtvcModels.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

std::optional<qint64> zvJsonInteger(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 9.0e15 lies just below 2^53 (about 9.007e15), so every whole number let through is exact as
    // a double and fits qint64. 12.0 gives 12; 12.5 gives none because trunc() yields 12.
    if (std::trunc(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

namespace {
std::optional<QString> text(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// All or nothing: [1, 2] gives both numbers, [1, "2"] gives none, and [] gives an empty list,
// which differs from none.
std::optional<QList<qint64>> integers(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QList<qint64> list;
    for (const auto& element : value.toArray()) {
        auto number = zvJsonInteger(element);
        if (!number)
            return std::nullopt;
        list.append(*number);
    }
    return list;
}

// Unlike integers(), this drops nothing: an element that is not an object is read as an empty
// object and becomes an item with empty fields. The pointers are never null, so loops over the
// lists can dereference them unchecked.
template <typename Item>
std::optional<QList<std::shared_ptr<Item>>> items(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QList<std::shared_ptr<Item>> list;
    for (const auto& element : value.toArray())
        list.append(std::make_shared<Item>(Item::fromJson(element)));
    return list;
}
}  // namespace

ZVRtvcBinFileItemModel ZVRtvcBinFileItemModel::fromJson(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    // The values are matched to the members by position. bid, size and id have the same type, so
    // reordering them in the struct would swap them without a compile error.
    return {zvJsonInteger(object.value("bid")), text(object, "file"), zvJsonInteger(object.value("size")),
            zvJsonInteger(object.value("id"))};
}

ZVRtvcSpeakerItemModel ZVRtvcSpeakerItemModel::fromJson(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    // relustSpeaker is left null, so after a reload each new item has its style decoded again on
    // first use.
    ZVRtvcSpeakerItemModel item;
    item.speakerModelId = text(object, "speakerModelId");
    item.name = text(object, "name");
    item.coverImage = text(object, "coverImage");
    item.speakerInfo = text(object, "speakerInfo");
    item.binFileIds = integers(object.value("binFileIds"));
    item.id = zvJsonInteger(object.value("id"));
    return item;
}

std::shared_ptr<ZVRtvcSpeakerListModel> ZVRtvcSpeakerListModel::fromJson(const QJsonObject& object) {
    auto model = std::make_shared<ZVRtvcSpeakerListModel>();
    model->speakers = items<ZVRtvcSpeakerItemModel>(object.value("speakers"));
    model->binFiles = items<ZVRtvcBinFileItemModel>(object.value("binFiles"));
    return model;
}
