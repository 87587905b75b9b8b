// The activity reply models and the rule that picks the invite activity out of a reply.
#include "ActivityModels.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// fromJson gives an empty object for text that does not parse or is no object, so a typo in a
// literal shows up as missing fields and not as a null model.
std::shared_ptr<CustomActivityLoadModel> parse(const char* json) {
    return CustomActivityLoadModel::fromData(QJsonDocument::fromJson(json).object());
}
}  // namespace

// The type 2031 marks the invite entries. In aconfs the entry of type 7 is passed over and the
// first 2031 wins, so the schedule ends at 1800000000 and not at 1 or 5.
TEST(ActivityModels, MapsAReplyAndPicksTheFirstInviteEntries) {
    const auto model = parse(R"({
        "aconfs": [{"type": 7, "endTs": 1}, {"type": 2031, "endTs": 1800000000, "startTs": 1700000000,
                    "imgUrl": "https://a/b.png", "name": "Invite"}, {"type": 2031, "endTs": 5}],
        "speakers": [[{"id": 28, "name": "Aria"}], [], "x"],
        "confs": [{"id": 5, "type": 9}, {"type": 2031}, {"id": 77, "type": 2031, "title": "Invite friends"},
                  {"id": 78, "type": 2031}],
        "joinInfo": [{"id": 5}, {"id": 77, "total": 1, "count": 3, "extendData": "{\"parentCode\":\"F1\",\"selfCode\":\"S1\",\"inviteUsers\":[{\"userId\":1,\"avatar\":\"u\"},{\"userId\":2}]}",
                      "props": [{"key": 61, "value": 1}, {"key": 9001, "value": 1800000000}, {"key": 61, "value": 0}]}]
    })");
    ASSERT_TRUE(model);
    const auto schedule = model->inviteSchedule();
    ASSERT_TRUE(schedule);
    EXPECT_EQ(schedule->endTs, 1800000000);
    EXPECT_EQ(schedule->name, "Invite");
    ASSERT_TRUE(model->speakers);
    // The two lists left are the one with Aria and the empty one: an empty list still counts.
    ASSERT_EQ(model->speakers->size(), 2);  // the item that is not a list is dropped
    EXPECT_EQ(model->speakers->at(0).at(0)->name, "Aria");

    // A configuration without an id is skipped by nothing but has no join record.
    const auto conf = model->conf();
    ASSERT_TRUE(conf);
    // The second entry of confs is the first of type 2031 and is taken although it has no id; 77
    // and 78 are not tried in its place.
    EXPECT_FALSE(conf->id);
    EXPECT_FALSE(model->joinRecord(*conf));
    EXPECT_FALSE(model->inviteJoinRecord());

    // A configuration with nothing but an id shows that the join record is found by id alone: 77
    // leads to the second joinInfo entry.
    ActivityLoadConfsModel invite;
    invite.id = 77;
    const auto join = model->joinRecord(invite);
    ASSERT_TRUE(join);
    EXPECT_EQ(join->total, 1);
    EXPECT_EQ(join->prop(61)->value, 1);  // the first entry of a key
    EXPECT_EQ(join->prop(9001)->value, 1800000000);
    EXPECT_FALSE(join->prop(62));
    // extendData is JSON held as text inside the reply, so it takes a second decoding step.
    const auto values = join->extendValues();
    ASSERT_TRUE(values);
    EXPECT_EQ(values->parentCode, "F1");
    EXPECT_EQ(values->selfCode, "S1");
    EXPECT_EQ(values->inviteUsers->size(), 2);
}

TEST(ActivityModels, UnusableDataAndExtendData) {
    EXPECT_FALSE(CustomActivityLoadModel::fromData(std::nullopt));
    EXPECT_FALSE(CustomActivityLoadModel::fromData(QJsonValue(QJsonArray{1})));
    const auto empty = CustomActivityLoadModel::fromData(QJsonValue(QJsonObject()));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->inviteSchedule());
    EXPECT_FALSE(empty->conf());
    EXPECT_FALSE(empty->inviteJoinRecord());

    // Only text that parses to a JSON object decodes; an object without fields is enough.
    struct Case {
        const char* name;
        std::optional<QString> extendData;
        bool decodes;
    } cases[] = {{"missing", std::nullopt, false},      {"empty", QString(""), false},
                 {"not JSON", QString("{oops"), false}, {"a list", QString("[1]"), false},
                 {"an object", QString("{}"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActivityLoadItemJoinInfoModel join;
        join.extendData = c.extendData;
        EXPECT_EQ(bool(join.extendValues()), c.decodes);
    }
}
