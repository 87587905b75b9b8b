#pragma once
// The signed-in session: token and user record kept in user defaults, the session status
// that chooses the window, the session's service calls, logout and forced logout.
// Main thread only.

#include "Models.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

enum class AuthManagerStatus { speakerGuide = 0, userLogin = 1, audioGuide = 2, main = 3 };

class AuthManager {
public:
    static AuthManager& shared();

    static inline const QString tokenKey = "TokenKey";
    static inline const QString loginTimeKey = "LoginTimeKey";
    static inline const QString userInfoKey = "UserInfoKey";
    static inline const QString loadGuideSpeakersKey = "LoadGuideSpeakersKey";
    static inline const QString loadGuideVideoKey = "LoadGuideVideoKey";
    static inline const QString updataUserInfoNotification = "UpdataUserInfo";
    static constexpr qint64 loginLifetimeSeconds = 604800;  // seven days

    ModelList<CountryCodeModel> CountryCodeData;
    bool isShowGuideClose = false;
    AuthManagerStatus authManagerStatus = AuthManagerStatus::speakerGuide;
    std::function<void(AuthManagerStatus)> clickReloadAuthManagerStatusClosure;  // the window router
    std::optional<qint64> serverTime;  // the service's clock, from the last "Date" header

    // Read fresh from "UserInfoKey" on every call; null when absent or not a dictionary.
    std::shared_ptr<UserModel> userModel() const;
    // Null changes nothing. Stores the record and copies mobile, countryCode, email, uid.
    void setUserModel(const std::shared_ptr<UserModel>& model);

    AuthManagerStatus currentStatus() const;
    // Refuses an empty token (returns false): an empty token is not a session.
    bool saveToken(const QString& token);
    // The session token in the defaults file; empty when signed out.
    static QString storedToken();
    void logout();
    bool isLoginExpired() const;
    void finishSpeakerGuide();
    void finishAudioGuide();
    void restartAudioGuide();

    // The start-up gate. Retries failed requests with back-off (printing each failure)
    // until one succeeds; a reply without a list ends it silently.
    void getCountryList(std::function<void()> completion);
    void getUserInfo(std::function<void()> completion = {});
    // Puts `info` into the stored record (when there is one) and posts "UpdataUserInfo".
    void updateUserInfo(const std::shared_ptr<UserInfoModel>& info);
    void startApp();
    // A browser sign-in coming back: taken only by the login window, only after this run started
    // a browser sign-in, and only from the first URL; its query needs "code" and "thirdType".
    void signInReturned(const QList<QUrl>& urls, bool signInStarted);
    void thirdLogin(const QMap<QString, QString>& query);

    // Hooks the application shell installs; all optional.
    void setForcedLogoutPresenter(std::function<void()> presenter) { forcedLogoutPresenter_ = std::move(presenter); }
    void setMessagePresenter(std::function<void(const QString&)> presenter) { messagePresenter_ = std::move(presenter); }
    void setClearCurrentVoice(std::function<void()> hook) { clearCurrentVoice_ = std::move(hook); }
    void setSwitchMicrophoneOff(std::function<void()> hook) { switchMicrophoneOff_ = std::move(hook); }

    void presentForcedLogout();
    void showMessage(const QString& text);

    static inline const QString malformedSignInMessage = "33333";

    // Tests: back to a fresh manager (hooks removed, pending retries dropped).
    void resetForTests();

private:
    AuthManager();
    void statusChange();
    void requestCountryList(std::function<void()> completion, double retryDelay);

    std::unique_ptr<QObject> context_;  // owns pending retries
    std::function<void()> forcedLogoutPresenter_;
    std::function<void(const QString&)> messagePresenter_;
    std::function<void()> clearCurrentVoice_;
    std::function<void()> switchMicrophoneOff_;
};
