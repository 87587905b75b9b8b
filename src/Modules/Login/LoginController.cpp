#include "LoginController.h"

#include "Anchors.h"
#include "BaseView.h"
#include "BrowserSignIn.h"
#include "Colors.h"
#include "Fonts.h"

namespace {
Button* signInButton(const QString& title) {
    auto* button = new Button;
    button->setStyledTitle(hexColor("#3D3F52"), Font::medium(13), title);
    button->setLayerBackgroundColor(hexColor("#F2F4F7"));
    button->setCornerRadius(10);
    return button;
}
}  // namespace

void LoginController::setupUI() {
    View* root = baseView();
    root->setLayerBackgroundColor(hexColor("#F2F4F7"));
    auto* panel = make<BaseView>();
    panel->setLayerBackgroundColor(hexColor("#FFFFFF"));
    panel->setCornerRadius(26);
    root->addSubview(panel);
    Anchors(panel).trailing(nullptr, -60).centerY().size(365, 538);

    titleLabel_ = new Label("Sign in");
    titleLabel_->setFont(Font::semibold(22));
    titleLabel_->setTextColor(hexColor("#0A1629"));
    ggBtn_ = signInButton("Continue with Google");
    discordBtn_ = signInButton("Continue with Discord");
    panel->addSubviews({titleLabel_, ggBtn_, discordBtn_});
    Anchors(titleLabel_).centerX().top(nullptr, 80);
    Anchors(ggBtn_).centerX().top(bottomOf(titleLabel_), 60).size(322, 44);
    Anchors(discordBtn_).centerX().top(bottomOf(ggBtn_), 7).size(322, 44);
    ggBtn_->onTap(this, [] { BrowserSignIn::open(googlePath); });
    discordBtn_->onTap(this, [] { BrowserSignIn::open(discordPath); });

    auto* brand = new Label("ZorvaneAI");
    brand->setFont(Font::semibold(30));
    brand->setTextColor(hexColor("#4D58FE"));
    root->addSubview(brand);
    Anchors(brand).leading(nullptr, 120).centerY();
}
