#pragma once
// The login window's content: a picture on the yellow background and one white panel that
// shows either the sign-in page or the magic-code page. Opens the browser for Google and
// Discord, asks the service for an e-mail magic code and sends the code back; a stored
// session makes the window router replace this content.

#include "BaseViewController.h"
#include "ImageView.h"
#include "Label.h"
#include "MagicCodeView.h"
#include "VoiceLoginView.h"

class LoginController : public BaseViewController {
    Q_OBJECT
public:
    using BaseViewController::BaseViewController;

    static inline const QString googlePath = "/api/userAuth/thirdPrepare?thirdType=4";
    static inline const QString discordPath = "/api/userAuth/thirdPrepare?thirdType=7";
    // Shown when a sign-in reply carries a session record without a token.
    static inline const QString noSessionMessage = "Sign-in failed, please try again.";
    static inline const QString noBrowserMessage =
        "No web browser could be opened. Please continue with your email address.";

    // "v" + the version, with "-test" in the test environment.
    static QString versionText();

    Label* versionTextField() const { return versionTextField_; }
    ImageView* bgImageView() const { return bgImageView_; }
    VoiceLoginView* loginView() const { return loginView_; }
    MagicCodeView* magicCodeView() const { return magicCodeView_; }

    void loginViewClicked(VoiceLoginClickType type);
    void magicCodeViewClicked(MagicCodeClickType type);
    void getEmailCode(const QString& email);
    void emailVerifyLogin();
    void openThirdPrepare(const QString& path);

protected:
    void setupUI() override;

private:
    void checkMicrophoneAuthorization();

    Label* versionTextField_ = nullptr;
    ImageView* bgImageView_ = nullptr;
    VoiceLoginView* loginView_ = nullptr;
    MagicCodeView* magicCodeView_ = nullptr;
};
