#pragma once
// The phone sign-in screen: three tabs (phone + SMS code, phone + password, user ID +
// password), a password-reset form laid over them, the agreement box with its two policy
// links, and one login button that checks the form in front and sends its request.
// Complete, though no window of the application shows it.

#include "Anchors.h"
#include "BaseView.h"
#include "Button.h"
#include "ForgotPasswordView.h"
#include "IDLoginView.h"
#include "ImageView.h"
#include "Label.h"
#include "LoginCodeView.h"
#include "LoginPassWordView.h"
#include "NetResult.h"

#include <QCheckBox>
#include <functional>

enum class LoginType { codeLogin = 0, passwordLogin = 1, idLogin = 2 };

class LoginView : public BaseView {
    Q_OBJECT
public:
    static inline const QString userAgreementPath = "/static-assets/rule/vc-service-protocol.pdf";
    static inline const QString privacyPolicyPath = "/static-assets/rule/rvc-privacy-policy.pdf";
    static inline const QString signedInMessage = "登录成功";
    // Shown when a sign-in reply carries no session (no record, or a record without a token).
    static inline const QString noSessionMessage = "登录失败，请重试";
    // What opens a policy link (the desktop's browser by default); tests replace it.
    static std::function<bool(const QUrl&)>& linkOpener();

    void setupUI() override;

    LoginType loginType() const { return loginType_; }
    bool isSelectAgree() const { return isSelectAgree_; }
    void selectLoginType(LoginType type);
    void forgotBtnClicked();
    void rememberBtnClicked();
    void loginBtnClicked();

    Label* versionTextField() const { return versionTextField_; }
    ImageView* bgImageView() const { return bgImageView_; }
    BaseView* contentView() const { return contentView_; }
    ImageView* logoImageView() const { return logoImageView_; }
    ImageView* betaImageView() const { return betaImageView_; }
    BaseView* selectView() const { return selectView_; }
    Button* codeBtn() const { return codeBtn_; }
    Button* passwordBtn() const { return passwordBtn_; }
    Button* idBtn() const { return idBtn_; }
    BaseView* line() const { return line_; }
    LoginCodeView* codeView() const { return codeView_; }
    LoginPassWordView* passwordView() const { return passwordView_; }
    IDLoginView* idLoginView() const { return idLoginView_; }
    ForgotPasswordView* forgotPasswordView() const { return forgotPasswordView_; }
    Button* loginBtn() const { return loginBtn_; }
    QCheckBox* rememberBtn() const { return rememberBtn_; }
    ImageView* tipImageView() const { return tipImageView_; }
    Button* userBtn() const { return userBtn_; }
    Button* privteBtn() const { return privteBtn_; }
    Button* forgotBtn() const { return forgotBtn_; }
    // The underline's distance from the strip's left edge (its target while it moves).
    double lineX() const { return lineX_->constant(); }

private:
    void setupSelectView();
    Button* makeLinkButton(const QString& title, std::function<void()> action);
    void openLink(const QString& path);
    void requestCodeLogin();
    void requestPasswordLogin();
    void requestIdLogin();
    void requestForgetPassword();
    void send(const QString& path, const QJsonObject& body, bool printsResult);
    static void loginSucceeded(const NetResult& result);

    LoginType loginType_ = LoginType::codeLogin;
    bool isSelectAgree_ = false;
    Label* versionTextField_ = nullptr;
    ImageView* bgImageView_ = nullptr;
    BaseView* contentView_ = nullptr;
    ImageView* logoImageView_ = nullptr;
    ImageView* betaImageView_ = nullptr;
    BaseView* selectView_ = nullptr;
    Button* codeBtn_ = nullptr;
    Button* passwordBtn_ = nullptr;
    Button* idBtn_ = nullptr;
    BaseView* line_ = nullptr;
    ConstraintRef lineX_;
    LoginCodeView* codeView_ = nullptr;
    LoginPassWordView* passwordView_ = nullptr;
    IDLoginView* idLoginView_ = nullptr;
    ForgotPasswordView* forgotPasswordView_ = nullptr;
    Button* loginBtn_ = nullptr;
    QCheckBox* rememberBtn_ = nullptr;
    ImageView* tipImageView_ = nullptr;
    Button* userBtn_ = nullptr;
    Button* privteBtn_ = nullptr;
    Button* forgotBtn_ = nullptr;
};
