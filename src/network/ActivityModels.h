#pragma once
// The invite activity's reply models (the activity-load reply and its members) and the rule
// that picks the invite activity out of a reply: in each list, the first entry that matches.

#include "Models.h"

inline constexpr qint64 inviteActivityType = 2031;

struct CustomActivityConfsModel {
    std::optional<qint64> endTs, startTs;
    std::optional<QString> imgUrl;
    std::optional<qint64> type;
    std::optional<QString> name;

    template <class V>
    void fields(V& v) {
        v("endTs", endTs), v("startTs", startTs), v("imgUrl", imgUrl), v("type", type), v("name", name);
    }
};

struct ActivityLoadConfsModel {
    std::optional<qint64> id, type;
    std::optional<QString> startTime, timeValues, title, exValues9, exValues4, exValues3, exDescs;

    template <class V>
    void fields(V& v) {
        v("id", id), v("type", type), v("startTime", startTime), v("timeValues", timeValues), v("title", title);
        v("exValues9", exValues9), v("exValues4", exValues4), v("exValues3", exValues3), v("exDescs", exDescs);
    }
};

struct ActivityInvitePropsModel {
    std::optional<qint64> key, value;

    template <class V>
    void fields(V& v) {
        v("key", key), v("value", value);
    }
};

struct ActivityInviteUsersModel {
    std::optional<qint64> userId;
    std::optional<QString> avatar;

    template <class V>
    void fields(V& v) {
        v("userId", userId), v("avatar", avatar);
    }
};

// The content of a join record's `extendData` text.
struct ActivityLoadExvaluesModel {
    std::optional<QString> parentCode, selfCode;
    std::optional<ModelList<ActivityInviteUsersModel>> inviteUsers;

    template <class V>
    void fields(V& v) {
        v("parentCode", parentCode), v("selfCode", selfCode), v("inviteUsers", inviteUsers);
    }
};

struct ActivityLoadItemJoinInfoModel {
    std::optional<qint64> id;
    std::optional<QString> extendData;
    std::optional<qint64> count, total;
    std::optional<ModelList<ActivityInvitePropsModel>> props;

    template <class V>
    void fields(V& v) {
        v("id", id), v("extendData", extendData), v("count", count), v("total", total), v("props", props);
    }

    // `extendData` parsed as a JSON object; none when it is missing, empty or not an object.
    std::shared_ptr<ActivityLoadExvaluesModel> extendValues() const;
    // The first prop with this key.
    std::shared_ptr<ActivityInvitePropsModel> prop(qint64 key) const;
};

// The "data" object of GET "/api/activity/aiActivityLoad".
struct CustomActivityLoadModel {
    std::optional<ModelList<CustomActivityConfsModel>> aconfs;
    std::optional<QList<ModelList<SpeakersListModel>>> speakers;
    std::optional<ModelList<ActivityLoadConfsModel>> confs;
    std::optional<ModelList<ActivityLoadItemJoinInfoModel>> joinInfo;

    template <class V>
    void fields(V& v) {
        v("aconfs", aconfs), v("confs", confs), v("joinInfo", joinInfo);
    }

    // The invite schedule entry: the first `aconfs` entry of type 2031.
    std::shared_ptr<CustomActivityConfsModel> inviteSchedule() const;
    // The first `confs` entry of the given type (the invite configuration by default).
    std::shared_ptr<ActivityLoadConfsModel> conf(qint64 type = inviteActivityType) const;
    // The first join record whose `id` equals that configuration's `id`.
    std::shared_ptr<ActivityLoadItemJoinInfoModel> joinRecord(const ActivityLoadConfsModel& conf) const;
    std::shared_ptr<ActivityLoadItemJoinInfoModel> inviteJoinRecord() const;

    // The reply's "data" mapped; none when it is missing or not an object.
    static std::shared_ptr<CustomActivityLoadModel> fromData(const std::optional<QJsonValue>& data);
};
