/*
 * Works out from user defaults which window the session belongs to, and makes the service calls
 * that change that session. Nothing but the presence of three stored keys decides the status;
 * statusChange() recomputes it and hands it to the router closure, so a method writes its keys
 * first and calls statusChange() last. A browser sign-in runs from signInReturned() through
 * thirdLogin() to setUserModel() and saveToken(). The country list and profile replies reach their
 * completion only after the new data is in place.
 */
#include "AuthManager.h"

#include "NetworkLoggerPlugin.h"
#include "NetworkManager.h"
#include "NotificationCenter.h"
#include "Scheduler.h"
#include "TextFormats.h"
#include "UserDefaults.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {
UserDefaults& defaults() { return UserDefaults::standard(); }

void get(const QString& path, NetworkManager::Success success, NetworkManager::Failure failure = {}) {
    NetworkManager::request(true, RequestType::Get, std::nullopt, std::nullopt, std::nullopt, path,
                            QJsonObject{{"", ""}}, std::nullopt, std::nullopt, {}, std::move(success),
                            std::move(failure));
}

// The wait before a country list retry starts here and doubles up to the limit below: 1, 2, 4, 8,
// 16, 30, 30.
constexpr double firstRetryDelay = 1.0;
constexpr double longestRetryDelay = 30.0;
}  // namespace

AuthManager& AuthManager::shared() {
    static AuthManager manager;
    return manager;
}

AuthManager::AuthManager() : context_(std::make_unique<QObject>()) {}

void AuthManager::resetForTests() {
    // Pending retries are tied to the old object, so replacing it drops them. User defaults are
    // not touched: a stored token or guide mark outlives the reset.
    context_ = std::make_unique<QObject>();
    CountryCodeData.clear();
    isShowGuideClose = false;
    authManagerStatus = AuthManagerStatus::speakerGuide;
    clickReloadAuthManagerStatusClosure = {};
    serverTime.reset();
    forcedLogoutPresenter_ = {};
    messagePresenter_ = {};
    clearCurrentVoice_ = {};
    switchMicrophoneOff_ = {};
}

// The result is a detached copy: changing it alters nothing stored until it goes back through
// setUserModel().
std::shared_ptr<UserModel> AuthManager::userModel() const {
    const auto stored = defaults().dictionary(userInfoKey);
    if (!stored)
        return nullptr;
    return JsonMapper::map<UserModel>(QJsonObject::fromVariantMap(*stored));
}

void AuthManager::setUserModel(const std::shared_ptr<UserModel>& model) {
    if (!model)
        return;
    const QJsonObject record = JsonMapper::toJson(*model);
    if (const auto& user = model->user) {
        const std::pair<const char*, const std::optional<QString>*> copies[] = {
            {"mobile", &user->mobile}, {"countryCode", &user->countryCode}, {"email", &user->email}, {"uid", &user->uid}};
        // An absent value is skipped, so a copy saved earlier under that key stays, while the
        // record below is replaced whole. logout() leaves these copies in place too.
        for (const auto& [key, value] : copies)
            if (*value)
                defaults().setString(key, **value);
    }
    defaults().setDictionary(userInfoKey, record.toVariantMap());
}

// The order of the tests is the order of the windows: the speaker guide comes before sign-in, and
// sign-in before the audio guide. Only presence counts, so the text stored under a guide key does
// not matter. With the speaker guide done and no token the answer is userLogin, even if the audio
// guide was finished earlier.
AuthManagerStatus AuthManager::currentStatus() const {
    if (!defaults().string(loadGuideSpeakersKey))
        return AuthManagerStatus::speakerGuide;
    if (!defaults().string(tokenKey))
        return AuthManagerStatus::userLogin;
    if (!defaults().string(loadGuideVideoKey))
        return AuthManagerStatus::audioGuide;
    return AuthManagerStatus::main;
}

void AuthManager::statusChange() {
    // Set before the closure runs, so code called from it already reads the new status. The
    // closure runs even when the status has not changed.
    authManagerStatus = currentStatus();
    if (clickReloadAuthManagerStatusClosure)
        clickReloadAuthManagerStatusClosure(authManagerStatus);
}

bool AuthManager::saveToken(const QString& token) {
    if (token.isEmpty())
        return false;
    defaults().setString(tokenKey, token);
    // The login time comes from the service's clock, the same one isLoginExpired() compares with.
    // While that clock is unknown, no time is written.
    if (serverTime)
        defaults().setInteger(loginTimeKey, *serverTime);
    statusChange();
    return true;
}

QString AuthManager::storedToken() { return UserDefaults::standard().string(tokenKey).value_or(QString()); }

void AuthManager::logout() {
    if (clearCurrentVoice_)
        clearCurrentVoice_();
    if (switchMicrophoneOff_)
        switchMicrophoneOff_();
    defaults().remove(tokenKey);
    defaults().remove(loginTimeKey);
    // The stored record keeps the profile (later features key on its uid) but not the tokens.
    if (auto record = defaults().dictionary(userInfoKey)) {
        // The sum makes both removals run, where || would skip the second after the first
        // succeeds. The record is written back only if one of the tokens was there.
        if (record->remove("token") + record->remove("sdkraToken") > 0)
            defaults().setDictionary(userInfoKey, *record);
    }
    statusChange();
}

bool AuthManager::isLoginExpired() const {
    const auto loginTime = defaults().integer(loginTimeKey);
    // Without both times the age cannot be told, and the login counts as still valid.
    if (!loginTime || !serverTime)
        return false;
    // The stored time may be any integer: a difference beyond the 64-bit range means a login
    // before the earliest time (long expired) or after the latest (in the future).
    qint64 elapsed = 0;
    if (__builtin_sub_overflow(*serverTime, *loginTime, &elapsed))
        return *loginTime < 0;
    // Expired from exactly seven days on: a login at 1000 is valid at 605799 (elapsed 604799) and
    // expired at 605800 (elapsed 604800).
    return elapsed > loginLifetimeSeconds - 1;
}

void AuthManager::finishSpeakerGuide() {
    if (clearCurrentVoice_)
        clearCurrentVoice_();
    defaults().setString(loadGuideSpeakersKey, "loadGuideSpeakers");
    statusChange();
}

void AuthManager::finishAudioGuide() {
    defaults().setString(loadGuideVideoKey, "loadGuideVideoValus");
    statusChange();
}

void AuthManager::restartAudioGuide() {
    if (clearCurrentVoice_)
        clearCurrentVoice_();
    if (switchMicrophoneOff_)
        switchMicrophoneOff_();
    // Set before statusChange(), so the router can already see it. Removing the key brings the
    // status back to audioGuide for a user who is signed in and past the speaker guide.
    isShowGuideClose = true;
    defaults().remove(loadGuideVideoKey);
    statusChange();
}

void AuthManager::getCountryList(std::function<void()> completion) {
    requestCountryList(std::move(completion), firstRetryDelay);
}

void AuthManager::requestCountryList(std::function<void()> completion, double retryDelay) {
    QObject* context = context_.get();
    get(
        "/api/client/getCountryList",
        [this, completion](const NetResult& result) {
            if (!result.data || !result.data->isArray())
                return;
            // Replaces the whole list before the completion runs, so the completion can read it.
            CountryCodeData = JsonMapper::mapList<CountryCodeModel>(*result.data);
            if (completion)
                completion();
        },
        [this, completion, retryDelay, context](const NetError& error) {
            Console::print(Console::escaped(error.message));
            // The window only comes up after this succeeds, so a failure must not strand the user.
            Scheduler::shared().after(retryDelay, context, [this, completion, retryDelay] {
                // The next failure waits twice as long, up to the limit: 8 gives 16, and 16 gives
                // 30 instead of 32.
                requestCountryList(completion, std::min(retryDelay * 2, longestRetryDelay));
            });
        });
}

void AuthManager::getUserInfo(std::function<void()> completion) {
    get("/api/user/getUserInfo", [this, completion](const NetResult& result) {
        if (!result.data || !result.data->isObject())
            return;
        const QJsonValue info = result.data->toObject().value("userInfo");
        // Mapping anything but an object gives null, and storing that would drop the user from the
        // record, as toJson leaves out null pointers.
        if (!info.isObject())
            return;
        updateUserInfo(JsonMapper::map<UserInfoModel>(info));
        if (completion)
            completion();
    });
}

void AuthManager::updateUserInfo(const std::shared_ptr<UserInfoModel>& info) {
    if (auto stored = userModel()) {
        stored->user = info;
        setUserModel(stored);
    }
    // Posted after the record is stored, so an observer calling userModel() gets the new profile.
    // It goes out even when no record is stored.
    NotificationCenter::defaultCenter().post(updataUserInfoNotification);
}

// Both outcomes are ignored, so this call changes no session state.
void AuthManager::startApp() {
    get("/api/rvc/startApp", [](const NetResult&) {}, [](const NetError&) {});
}

void AuthManager::signInReturned(const QList<QUrl>& urls, bool signInStarted) {
    // Tests the status last set by statusChange(), not one computed afresh from the defaults.
    if (authManagerStatus != AuthManagerStatus::userLogin || !signInStarted || urls.isEmpty())
        return;
    const auto query = queryParameters(urls.first());
    if (!query || !query->contains("code") || !query->contains("thirdType"))
        return;
    // Any value but the provider's number may be a credential, whatever its key's name: the
    // console sees only that it arrived.
    QStringList items;
    for (auto it = query->cbegin(); it != query->cend(); ++it) {
        const bool harmless = it.key() == "thirdType";
        // The two-argument arg fills both places in one pass, so a "%2" inside a key stays plain
        // text.
        items << QString("\"%1\": \"%2\"").arg(it.key(), harmless ? it.value() : QStringLiteral("<redacted>"));
    }
    Console::print(Console::escaped("[" + items.join(", ") + "]"));
    thirdLogin(*query);
}

void AuthManager::thirdLogin(const QMap<QString, QString>& query) {
    // Checked again because this method is public and can be called without signInReturned().
    if (!query.contains("code") || !query.contains("thirdType"))
        return;
    static const QRegularExpression decimal("^[+-]?[0-9]+$");
    const QString thirdTypeText = query.value("thirdType");
    bool ok = false;
    // The pattern is tested first because toLongLong alone would also accept leading spaces. Text
    // that fails it, or a number beyond 64 bits, leaves ok false and is sent as 0: "+3" gives 3,
    // "abc" gives 0.
    const qint64 thirdType = decimal.match(thirdTypeText).hasMatch() ? thirdTypeText.toLongLong(&ok) : 0;
    const QJsonObject body{{"thirdType", ok ? thirdType : 0}, {"code", query.value("code")}};
    NetworkManager::request(
        true, RequestType::Post, std::nullopt, std::nullopt, std::nullopt, QString("/api/userAuth/thirdLogin"), body,
        std::nullopt, std::nullopt, {},
        [this](const NetResult& result) {
            auto model = result.data ? JsonMapper::map<UserModel>(*result.data) : nullptr;
            // A reply without a token is no session: storing it would let the router take it for one.
            if (!model || model->token.value_or(QString()).isEmpty()) {
                showMessage(malformedSignInMessage);
                return;
            }
            // The record must be stored before the token: saveToken() runs the router, and a
            // window opened by it may read userModel() at once.
            setUserModel(model);
            saveToken(*model->token);
        },
        [this](const NetError& error) { showMessage(error.message); });
}

// Only calls the hook; the stored token stays until logout() removes it.
void AuthManager::presentForcedLogout() {
    if (forcedLogoutPresenter_)
        forcedLogoutPresenter_();
}

void AuthManager::showMessage(const QString& text) {
    if (messagePresenter_)
        messagePresenter_(text);
}
