#pragma once
// The sign-in page: Google, Discord, or an e-mail address that is checked here and then
// handed to the owner, which asks the service for a magic code. Sends nothing itself.

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "TextField.h"

#include <functional>

enum class VoiceLoginClickType { ggLogin = 0, discordLogin = 1, getEmailCode = 2 };

class VoiceLoginView : public BaseView {
    Q_OBJECT
public:
    std::function<void(VoiceLoginClickType)> clickTouchClosure;

    void setupUI() override;
    // Shows the error box and reports nothing for an address that does not match the pattern.
    void checkEmail();
    static bool isValidEmail(const QString& text);

    Label* titleTextField() const { return titleTextField_; }
    Label* desTextField() const { return desTextField_; }
    BaseView* ggContentView() const { return gg_.contentView; }
    ImageView* ggImageView() const { return gg_.imageView; }
    Label* ggTextField() const { return gg_.textField; }
    Button* ggBtn() const { return gg_.button; }
    BaseView* discordContentView() const { return discord_.contentView; }
    ImageView* discordImageView() const { return discord_.imageView; }
    Label* discordTextField() const { return discord_.textField; }
    Button* discordBtn() const { return discord_.button; }
    Label* orTextField() const { return orTextField_; }
    BaseView* emailErrorContentView() const { return emailErrorContentView_; }
    Label* emailErrorTextField() const { return emailErrorTextField_; }
    BaseView* emailContentView() const { return emailContentView_; }
    TextField* emailTextField() const { return emailTextField_; }
    Button* emailBtn() const { return emailBtn_; }
    Label* bottomTextField() const { return bottomTextField_; }

private:
    struct ProviderBox {
        BaseView* contentView = nullptr;
        ImageView* imageView = nullptr;
        Label* textField = nullptr;
        Button* button = nullptr;
    };
    ProviderBox makeProviderBox(const QString& title, const QString& imageName, VoiceLoginClickType type);
    void report(VoiceLoginClickType type);

    Label* titleTextField_ = nullptr;
    Label* desTextField_ = nullptr;
    ProviderBox gg_, discord_;
    BaseView* line1_ = nullptr;
    Label* orTextField_ = nullptr;
    BaseView* line2_ = nullptr;
    BaseView* emailErrorContentView_ = nullptr;
    Label* emailErrorTextField_ = nullptr;
    BaseView* emailContentView_ = nullptr;
    TextField* emailTextField_ = nullptr;
    Button* emailBtn_ = nullptr;
    Label* bottomTextField_ = nullptr;
};
