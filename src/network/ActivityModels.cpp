/*
 * Maps an activity reply to models and finds entries in its lists. fromData builds the model, and
 * the lookups then search it: the invite configuration is found by its fixed type, and its join
 * record by that configuration's id. Missing data gives a null pointer rather than an error, so
 * callers must test each result.
 */
#include "ActivityModels.h"

#include <QJsonDocument>

namespace {
// A missing list and null entries count as no match. The result shares ownership of the list's own
// entry, so a change made through it shows in the list too.
template <class M, class Pred>
std::shared_ptr<M> firstOf(const std::optional<ModelList<M>>& list, Pred matches) {
    if (list)
        for (const auto& item : *list)
            if (item && matches(*item))
                return item;
    return nullptr;
}
}  // namespace

std::shared_ptr<ActivityLoadExvaluesModel> ActivityLoadItemJoinInfoModel::extendValues() const {
    if (!extendData || extendData->isEmpty())
        return nullptr;
    const QJsonDocument document = exactJsonDocument(extendData->toUtf8());
    // Text that does not parse leaves a document that is not an object, so it ends as null here as
    // well.
    return document.isObject() ? JsonMapper::map<ActivityLoadExvaluesModel>(document.object()) : nullptr;
}

std::shared_ptr<ActivityInvitePropsModel> ActivityLoadItemJoinInfoModel::prop(qint64 wanted) const {
    // The key is optional, and an empty one never equals a number, so props without a key are
    // passed over.
    return firstOf(props, [wanted](const ActivityInvitePropsModel& p) { return p.key == wanted; });
}

std::shared_ptr<CustomActivityConfsModel> CustomActivityLoadModel::inviteSchedule() const {
    return firstOf(aconfs, [](const CustomActivityConfsModel& a) { return a.type == inviteActivityType; });
}

std::shared_ptr<ActivityLoadConfsModel> CustomActivityLoadModel::conf(qint64 type) const {
    return firstOf(confs, [type](const ActivityLoadConfsModel& c) { return c.type == type; });
}

std::shared_ptr<ActivityLoadItemJoinInfoModel> CustomActivityLoadModel::joinRecord(
    const ActivityLoadConfsModel& conf) const {
    // Two empty optionals compare equal, so without this check a configuration with no id would
    // match the first join record with no id.
    if (!conf.id)
        return nullptr;
    return firstOf(joinInfo, [&conf](const ActivityLoadItemJoinInfoModel& j) { return j.id == conf.id; });
}

std::shared_ptr<ActivityLoadItemJoinInfoModel> CustomActivityLoadModel::inviteJoinRecord() const {
    const auto invite = conf();
    return invite ? joinRecord(*invite) : nullptr;
}

std::shared_ptr<CustomActivityLoadModel> CustomActivityLoadModel::fromData(const std::optional<QJsonValue>& data) {
    if (!data || !data->isObject())
        return nullptr;
    const QJsonObject object = data->toObject();
    auto model = JsonMapper::map<CustomActivityLoadModel>(object);
    // A list of lists, which the mapper does not walk: each inner list is mapped on its own.
    const QJsonValue speakers = object.value("speakers");
    if (speakers.isArray()) {
        // Created before the loop so that an empty array gives an empty list, while a missing or
        // non-array value leaves the member unset.
        model->speakers.emplace();
        // Entries that are not arrays are dropped and later groups move up: [[a], 5, [b]] gives
        // two groups, with b's at index 1.
        for (const QJsonValue& group : speakers.toArray())
            if (group.isArray())
                model->speakers->append(JsonMapper::mapList<SpeakersListModel>(group));
    }
    return model;
}
