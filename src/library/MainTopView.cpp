/*
 * Builds the top bar and keeps its avatar and token balance current. setupUI creates the views
 * first and then registers for three notifications, which reload the balance, the avatar and the
 * activity. Setup itself asks for the avatar and the balance but not for the activity, so the
 * banner stays hidden until a later load brings one. Balance text goes through setBalanceText,
 * because the capsule's width has to follow it.
 */
#include "MainTopView.h"

#include "AppConfig.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "NotificationCenter.h"
#include "OrderPoller.h"
#include "PurchaseAlertView.h"
#include "TextHelpers.h"
#include "UserAccuntAlertView.h"
#include "Workspace.h"

namespace {
// The capsule's insets and gaps around its icon, text and "+": 5 + 21 + 10 + text + 10 + 21 + 5.
constexpr double capsuleChrome = 72;
}  // namespace

ImageView* MainTopView::filledImage(const QString& name) {
    auto* view = new ImageView;
    view->setScaling(ImageView::Scaling::AxesIndependently);
    // The progress dots are made without a name, as showProgress picks their image later.
    if (!name.isEmpty())
        view->setImageNamed(name);
    return view;
}

BaseView* MainTopView::colorView(const QString& hex) {
    auto* view = new BaseView;
    view->setLayerBackgroundColor(hexColor(hex));
    return view;
}

// The notification handlers capture a bare this, so they must be removed before the view is gone.
// Both timers are cancelled here too, as their callbacks use the view's members.
MainTopView::~MainTopView() {
    NotificationCenter::defaultCenter().removeObserver(this);
    invalidate(timer_);
    invalidate(timerProps_);
}

QString MainTopView::supportedAppsURL() { return AppConfig::current().productSite + "/supported-apps"; }
QString MainTopView::communityURL() { return AppConfig::current().productSite + "/community"; }

void MainTopView::setupUI() {
    setupSubviews();
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, "ReloadMB", [this](const QVariant&) { reloadMb(); });
    center.addObserver(this, AuthManager::updataUserInfoNotification, [this](const QVariant&) { updataUserInfo(); });
    center.addObserver(this, "UpdataActivity", [this](const QVariant&) { updataActivity(); });
}

void MainTopView::setupSubviews() {
    setLayerBackgroundColor(hexColor("#FFFFFF"));
    imageView_ = filledImage("main_logo_icon");
    betaImageView_ = filledImage("main_beta_icon");
    line_ = colorView("#E9E9EB");
    line1_ = colorView("#E9E9EB");
    menuView_ = new BaseView;
    qqBtn_ = make<BaseMouseBtn>();
    qqBtn_->btn()->setImage(Image::named("main_qq_icon"));
    headerImageView_ = new ImageView;
    headerImageView_->setImageNamed("main_setheader_icon");
    headerImageView_->setCornerRadius(8);
    userBtn_ = new Button;
    mbView_ = new BaseView;
    mbView_->setLayerBackgroundColor(hexColor("#F4F5FF"));
    mbView_->setCornerRadius(13);
    mbImageView_ = filledImage("main_mb_icon");
    mbAddMouseView_ = make<MbAddMouseView>();
    priceTextField_ = new Label("0");
    priceTextField_->setFont(Font::regular(12));
    priceTextField_->setTextColor(hexColor("#3D3F52"));
    priceTextField_->setAlignment(Qt::AlignHCenter);
    guideImageView_ = filledImage("main_setguide_icon");
    guideBtn_ = new Button;

    addSubviews({imageView_, betaImageView_, line_});
    // This has to come after line_ is added, since the banner is anchored to it, and before the
    // tap handlers below, since it creates activityBtn_.
    setupActivityView();
    addSubviews({menuView_, qqBtn_, guideImageView_, guideBtn_, headerImageView_, userBtn_, mbView_});
    mbView_->addSubviews({mbImageView_, priceTextField_, mbAddMouseView_});
    addSubview(line1_);
    menuView_->hide();

    Anchors(imageView_).leading(nullptr, 10).top(nullptr, 10).size(129, 34);
    Anchors(betaImageView_).top(nullptr, 10).leading(trailingOf(imageView_), 1).size(30, 13);
    Anchors(line_).leading(trailingOf(imageView_), 43).centerY(imageView_).size(1, 23);
    Anchors(menuView_).size(140, 21).trailing(nullptr, -34).top(nullptr, 17);
    Anchors(headerImageView_).size(16, 16).centerY(imageView_).trailing(nullptr, -36.5);
    Anchors(userBtn_).size(21, 21).centerY(imageView_).trailing(nullptr, -34);
    Anchors(qqBtn_).size(21, 21).centerY(imageView_).trailing(leadingOf(userBtn_), -18);
    // The capsule is pinned at its right edge and filled from right to left: "+", text, icon. A
    // longer balance therefore grows it to the left, and the guide link, anchored to its leading
    // edge, moves along.
    Anchors mb(mbView_);
    mb.trailing(leadingOf(qqBtn_), -18).centerY(imageView_).height(26);
    // The 0 is a placeholder until setBalanceText below computes the first real width.
    mbWidth_ = mb.widthC(0);
    Anchors(mbAddMouseView_).trailing(nullptr, -5).centerY().size(21, 21);
    Anchors(priceTextField_).trailing(leadingOf(mbAddMouseView_), -10).centerY();
    Anchors(mbImageView_).trailing(leadingOf(priceTextField_), -10).centerY().size(21, 21);
    for (QWidget* view : {static_cast<QWidget*>(guideImageView_), static_cast<QWidget*>(guideBtn_)})
        Anchors(view).trailing(leadingOf(mbView_), -18).centerY(imageView_).size(104, 26);
    Anchors(line1_).leading().trailing().bottom().height(1);
    setBalanceText(priceTextField_->text());

    guideBtn_->onTap(disposeBag(), [] { Workspace::openURL(supportedAppsURL()); });
    qqBtn_->clickTouchClosure = [] { Workspace::openURL(communityURL()); };
    // The control keeps this closure, so it checks a QPointer instead of relying on the bar still
    // being there.
    QPointer<MainTopView> self(this);
    mbAddMouseView_->clickTouchClosure = [self] {
        if (self)
            self->showAlert<PurchaseAlertView>();
    };
    userBtn_->onTap(disposeBag(), [this] { showAlert<UserAccuntAlertView>(); });
    activityBtn_->onTap(disposeBag(), [this] { activityBannerClicked(); });

    loadAvatar();
    reloadMb();
}

// Sets the text before measuring it, since the width comes from the label's new size hint: a text
// 30 wide gives a capsule of 72 + 30 = 102.
void MainTopView::setBalanceText(const QString& text) {
    priceTextField_->setText(text);
    mbWidth_->setConstant(capsuleChrome + priceTextField_->sizeHint().width());
}

void MainTopView::loadAvatar() {
    const auto session = AuthManager::shared().userModel();
    const auto user = session ? session->user : nullptr;
    // Without a session, a user or a header image the URL is empty, which replaces the one set for
    // an earlier user.
    headerImageView_->setImageURL(user ? user->headerImg.value_or(QString()) : QString());
}

void MainTopView::updataUserInfo() { loadAvatar(); }

// The old balance stays on screen until the reply arrives.
void MainTopView::reloadMb() {
    OrderPoller::reloadBalance(this, [this](const PurchaseReloadOrderModel& balance) {
        setBalanceText(groupedNumberString(balance.nerlMoney));
    });
}
