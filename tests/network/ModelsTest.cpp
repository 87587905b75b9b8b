/*
 * Checks how JsonMapper fills models from JSON and writes them back, and how a speaker group
 * filters its voices. The mapping tests feed literals through json() and look for fields left
 * empty where a value has the wrong type. The filter test builds its voices by hand with voice(),
 * without any JSON.
 */
#include "Models.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// exactJsonDocument is used here because the integer rows depend on digits that a double would
// lose.
QJsonObject json(const char* text) { return exactJsonDocument(text).object(); }

std::shared_ptr<SpeakersListModel> voice(std::optional<QString> name, std::optional<qint64> gender) {
    auto model = std::make_shared<SpeakersListModel>();
    model->name = name;
    model->gender = gender;
    return model;
}
}  // namespace

// A value counts when it is a whole number within 64 bits, so 7.0 is 7 but 7.5 and "7" are
// nothing. 9223372033427387.03 lies above 2^53, where a double has no fractions left and would
// pass it as whole. One below the minimum leaves the field empty and is not held at the limit.
TEST(JsonMapper, IntegerFieldsTakeOnlyIntegralNumbers) {
    struct Case {
        const char* json;
        std::optional<qint64> id;
    } cases[] = {
        {R"({"id": 7})", 7},          {R"({"id": "7"})", std::nullopt}, {R"({"id": 7.5})", std::nullopt},
        {R"({"id": 7.0})", 7},        {R"({"id": null})", std::nullopt}, {R"({"id": true})", std::nullopt},
        {R"({})", std::nullopt},      {R"({"id": -3})", -3},            {R"({"id": 1e300})", std::nullopt},
        {R"({"id": 9007199254740993})", 9007199254740993LL},
        // Exact where the literal is: no rounding through a double at the edges.
        {R"({"id": 9007199254740993.0})", 9007199254740993LL}, {R"({"id": 9223372036854775807})", INT64_MAX},
        {R"({"id": -9223372036854775808})", INT64_MIN}, {R"({"id": 9223372033427387.03})", std::nullopt},
        {R"({"id": -9223372036854775809})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonMapper::map<SpeakersListModel>(json(c.json))->id, c.id) << c.json;
}

// A wrong type costs only the field it stands in: token is a number and stays empty, while
// sdkraToken beside it is still read.
TEST(JsonMapper, WrongTypesLeaveFieldsEmptyAndNestedModelsMap) {
    auto user = JsonMapper::map<UserModel>(json(R"({
        "token": 5, "sdkraToken": "s", "expiresAt": "later",
        "user": {"uid": "u1", "nickName": null, "hasPassword": 1,
                 "itemBag": [{"itemId": 3, "count": 2}, "junk", {"itemId": "x"}]}})"));
    EXPECT_FALSE(user->token);
    EXPECT_EQ(user->sdkraToken, "s");
    EXPECT_FALSE(user->expiresAt);
    ASSERT_TRUE(user->user);
    EXPECT_EQ(user->user->uid, "u1");
    EXPECT_FALSE(user->user->nickName);
    EXPECT_EQ(user->user->hasPassword, 1);
    ASSERT_TRUE(user->user->itemBag);
    ASSERT_EQ(user->user->itemBag->size(), 2);  // the text item is dropped
    EXPECT_EQ(user->user->itemBag->at(0)->count, 2);
    // This item is an object, so it stays in the list although its only field is unusable.
    EXPECT_FALSE(user->user->itemBag->at(1)->itemId);

    auto banner = JsonMapper::map<MainBannerModel>(json(R"({"_comment_": 1, "broadcast": {"images": {"url": "x"}}})"));
    // This field falls back to an empty text where the others here become absent.
    EXPECT_EQ(banner->_comment_, "");
    ASSERT_TRUE(banner->broadcast);
    EXPECT_FALSE(banner->broadcast->images);  // an object is not a list
    // A value that is no object gives no model at all, unlike an object with unusable fields.
    EXPECT_EQ(JsonMapper::map<UserModel>(QJsonValue("text")), nullptr);
}

// Unset fields must be left out and not written as null, or the output would differ from the
// input. The empty object in itemBag has to survive as an item of its own.
TEST(JsonMapper, UserModelRoundTripsExactly) {
    const QJsonObject original = json(R"({
        "token": "t", "sdkraToken": "s", "expiresAt": 1700000000,
        "user": {"userName": "n", "nickName": "Nick", "uid": "u", "mobile": "123", "email": "a+b@x.io",
                 "hasPassword": 0, "headerImg": "https://img/x.png", "countryCode": "86",
                 "itemBag": [{"itemId": 1, "count": 9}, {}]}})");
    const auto model = JsonMapper::map<UserModel>(original);
    EXPECT_EQ(JsonMapper::toJson(*model), original);
    EXPECT_EQ(JsonMapper::toJson(*JsonMapper::map<UserModel>(JsonMapper::toJson(*model))), original);
    EXPECT_EQ(JsonMapper::toJson(UserModel()), QJsonObject());
}

// Gender 0 lets every voice through; another value must match exactly, and no gender matches only
// voices without one. A missing or empty text filters nothing, while "ma" is found in Emma and
// mario and drops the voice without a name. Both filters must pass, so "ma" with gender 1 leaves
// nothing: MARK fails on the text.
TEST(SpeakersGroupListModel, FilteredSpeakers) {
    const auto emma = voice("Emma", 2), mark = voice("MARK", 1), noGender = voice("mario", std::nullopt),
               noName = voice(std::nullopt, 2);
    SpeakersGroupListModel group;
    group.speakers = ModelList<SpeakersListModel>{emma, mark, noGender, noName};
    using List = ModelList<SpeakersListModel>;
    struct Case {
        std::optional<QString> text;
        std::optional<qint64> gender;
        List expected;
    } cases[] = {
        {QString(), 0, {emma, mark, noGender, noName}},
        {std::nullopt, 0, {emma, mark, noGender, noName}},
        {QString("ma"), 0, {emma, noGender}},  // case-sensitive: MARK stays out
        {std::nullopt, 2, {emma, noName}},     // gender 2 drops voices without one
        {std::nullopt, std::nullopt, {noGender}},
        {QString("ma"), 1, {}},
        {QString("zz"), 0, {}},
    };
    // The lists hold shared pointers, so equality means the very same voices in the same order,
    // not merely equal fields.
    for (const auto& c : cases)
        EXPECT_EQ(group.filteredSpeakers(c.text, c.gender), c.expected)
            << c.text.value_or("<none>").toStdString() << " " << c.gender.value_or(-1);

    // A group whose list was never set behaves like one with an empty list.
    SpeakersGroupListModel empty;
    EXPECT_TRUE(empty.filteredSpeakers(std::nullopt, 0).isEmpty());
    empty.speakers = List{};
    EXPECT_TRUE(empty.filteredSpeakers(std::nullopt, 0).isEmpty());
}
