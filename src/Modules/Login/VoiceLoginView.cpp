/*
 * Lays out the sign-in page and turns its taps into VoiceLoginClickType values for the owner. The
 * two provider buttons report straight away; the e-mail button goes through checkEmail, which
 * reports only when the address matches the pattern and otherwise shows the error box. These paths
 * end in report, which calls clickTouchClosure, so the owner has to set that to hear of a tap.
 */
#include "VoiceLoginView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"
#include "LoginInput.h"

#include <QRegularExpression>

namespace {
using LoginInput::makeLabel;

BaseView* rule() {
    auto* rule = make<BaseView>();
    rule->setLayerBackgroundColor(hexColor("#E9E9EB"));
    return rule;
}
}  // namespace

bool VoiceLoginView::isValidEmail(const QString& text) {
    // Compiled once and kept for later calls. The wrapper ties the match to the very end of the
    // text, where $ alone would accept a trailing line break.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern("^[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}$"));
    // An ending such as .com or .uk passes, but .museum does not, as it has more than 4 letters.
    // Empty text fails too, and so does an address with spaces around it.
    return pattern.match(text).hasMatch();
}

VoiceLoginView::ProviderBox VoiceLoginView::makeProviderBox(const QString& title, const QString& imageName,
                                                           VoiceLoginClickType type) {
    ProviderBox box;
    box.contentView = LoginInput::makeContentView("#FFFFFF");
    box.imageView = new ImageView;
    box.imageView->setScaling(ImageView::Scaling::AxesIndependently);
    box.imageView->setImageNamed(imageName);
    box.textField = makeLabel(title, Font::medium(13), "#3D3F52");
    box.button = new Button;
    // The button goes in last and is stretched over the box, so it lies above the icon and the
    // title and takes clicks on them too.
    box.contentView->addSubviews({box.imageView, box.textField, box.button});
    Anchors(box.textField).center();
    Anchors(box.imageView).trailing(leadingOf(box.textField), -10).centerY(box.textField, 2).size(21, 21);
    Anchors(box.button).edges();
    box.button->onTap(disposeBag(), [this, type] { report(type); });
    return box;
}

void VoiceLoginView::setupUI() {
    titleTextField_ = makeLabel("Ready to explore your voice?", Font::semibold(21), "#000000");
    desTextField_ = makeLabel("Create your free Zorvane account:", Font::semibold(13), "#94919E");
    gg_ = makeProviderBox("Continue with Google", "login_gg_icon", VoiceLoginClickType::ggLogin);
    discord_ = makeProviderBox("Continue with Discord", "login_discord_icon", VoiceLoginClickType::discordLogin);
    line1_ = rule();
    orTextField_ = makeLabel("or", Font::medium(14), "#94919E");
    line2_ = rule();

    emailErrorContentView_ = make<BaseView>();
    emailErrorContentView_->setLayerBackgroundColor(hexColor("#E94F4F"));
    emailErrorContentView_->setCornerRadius(7);
    emailErrorTextField_ = makeLabel("Sorry, the email is invalid. ", Font::semibold(10), "#FFFFFF");
    emailErrorContentView_->addSubview(emailErrorTextField_);

    emailContentView_ = LoginInput::makeContentView();
    emailTextField_ = LoginInput::makeField("Enter your email address");
    emailTextField_->setText(LoginInput::storedText("email"));
    emailContentView_->addSubview(emailTextField_);

    emailBtn_ = new Button;
    emailBtn_->setStyledTitle(hexColor("#FFFFFF"), Font::medium(16), "Continue with Email");
    emailBtn_->setLayerBackgroundColor(hexColor("#5058F5"));
    emailBtn_->setCornerRadius(9);
    emailBtn_->onTap(disposeBag(), [this] { checkEmail(); });

    bottomTextField_ = makeLabel("We'll email you a magic code that allows you to\nsign up without a password.",
                             Font::regular(13), "#94919E");

    addSubviews({titleTextField_, desTextField_, gg_.contentView, discord_.contentView, line1_, orTextField_, line2_,
                 emailErrorContentView_, emailContentView_, emailBtn_, bottomTextField_});
    emailErrorContentView_->hide();

    Anchors(titleTextField_).centerX().top(nullptr, 50);
    Anchors(desTextField_).centerX().top(bottomOf(titleTextField_), 20);
    Anchors(gg_.contentView).centerX().top(bottomOf(desTextField_), 25).size(322, 44);
    Anchors(discord_.contentView).centerX().top(bottomOf(gg_.contentView), 7).size(322, 44);
    Anchors(orTextField_).centerX().top(bottomOf(discord_.contentView), 30);
    Anchors(line1_).trailing(leadingOf(orTextField_), -35).centerY(orTextField_).size(118, 1);
    Anchors(line2_).leading(trailingOf(orTextField_), 35).centerY(orTextField_).size(118, 1);
    // Measured from the bottom of the "or" label, the error box spans 5 to 75 and the e-mail box
    // 30 to 74. The e-mail box is added later and covers it, so a strip 25 high with the message
    // shows above, and a rim of 1 on the other sides.
    Anchors(emailErrorContentView_).centerX().top(bottomOf(orTextField_), 5).size(324, 70);
    Anchors(emailErrorTextField_).centerX().top(nullptr, 5);
    Anchors(emailContentView_).centerX().top(bottomOf(orTextField_), 30).size(322, 44);
    Anchors(emailTextField_).leading(nullptr, 10).trailing(nullptr, -10).centerY();
    Anchors(emailBtn_).centerX().top(bottomOf(emailContentView_), 30).size(322, 44);
    Anchors(bottomTextField_).centerX().top(bottomOf(emailBtn_), 25);
}

void VoiceLoginView::checkEmail() {
    if (!isValidEmail(emailTextField_->text())) {
        emailErrorContentView_->show();
        return;
    }
    // Takes down the error box that an earlier refused address may have left up.
    emailErrorContentView_->hide();
    report(VoiceLoginClickType::getEmailCode);
}

void VoiceLoginView::report(VoiceLoginClickType type) {
    // Calling an empty std::function would throw, so a tap is dropped when no closure is set.
    if (clickTouchClosure)
        clickTouchClosure(type);
}
