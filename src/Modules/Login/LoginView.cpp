/*
 * Puts the sign-in forms into one white panel and sends the request of the form in front. Two
 * pieces of state choose that form: loginType_ names the selected tab, and the visibility of the
 * reset form, which lies over the tabs, overrides it. A press of the login button checks the
 * chosen form, then the agreement, and only then builds a JSON body from its fields. Every request
 * goes through send, whose successful replies end in loginSucceeded, where the session is stored
 * and a toast tells the outcome.
 */
#include "LoginView.h"

#include "AppConfig.h"
#include "Colors.h"
#include "Fonts.h"
#include "LoginController.h"
#include "LoginInput.h"
#include "NetworkLoggerPlugin.h"
#include "SignInReply.h"
#include "Toast.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
const QString accent = "#4D58FE";
const QString plain = "#3D3F52";

ImageView* imageView(const QString& name) {
    auto* view = new ImageView;
    view->setScaling(ImageView::Scaling::AxesIndependently);
    view->setImageNamed(name);
    return view;
}

Button* tabButton(const QString& title, const QString& color) {
    auto* button = new Button;
    button->setStyledTitle(hexColor(color), Font::regular(13), title);
    return button;
}
}  // namespace

// Returns a reference to one function-local static, so an assignment through it replaces the
// opener for every LoginView in the process, until it is assigned again.
std::function<bool(const QUrl&)>& LoginView::linkOpener() {
    static std::function<bool(const QUrl&)> open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return open;
}

// Order matters here: views are created before they are added, added before they are anchored to
// each other, and the tab strip is filled last, once it has its place in the panel.
void LoginView::setupUI() {
    setLayerBackgroundColor(hexColor("#FFE700"));
    versionTextField_ = LoginInput::makeLabel(LoginController::versionText(), Font::regular(12), "#94919E");
    bgImageView_ = imageView("loginBg");
    contentView_ = make<BaseView>();
    contentView_->setLayerBackgroundColor(hexColor("#FFFFFF"));
    contentView_->setCornerRadius(26);
    addSubviews({versionTextField_, bgImageView_, contentView_});
    Anchors(versionTextField_).trailing(nullptr, -20).top(nullptr, 20);
    Anchors(bgImageView_).leading(nullptr, 42).centerY().size(468, 259);
    Anchors(contentView_).trailing(nullptr, -20).centerY().size(365, 538);

    logoImageView_ = imageView("loginLogo");
    betaImageView_ = imageView("loginLogo_beta");
    selectView_ = make<BaseView>();
    codeView_ = make<LoginCodeView>();
    passwordView_ = make<LoginPassWordView>();
    idLoginView_ = make<IDLoginView>();
    forgotPasswordView_ = make<ForgotPasswordView>();
    // The opaque fill is what hides the tabs and the current form: they are not hidden themselves
    // while the reset form is open, so closing it brings them back with their text.
    forgotPasswordView_->setLayerBackgroundColor(hexColor("#FFFFFF"));
    loginBtn_ = new Button;
    loginBtn_->setStyledTitle(hexColor("#FFFFFF"), Font::regular(16), "进入QelvoAI变声");
    loginBtn_->setLayerBackgroundColor(hexColor("#5058F5"));
    loginBtn_->setCornerRadius(9);
    rememberBtn_ = new QCheckBox("我已阅读并同意");
    rememberBtn_->setFont(Font::regular(12));
    QPalette palette = rememberBtn_->palette();
    palette.setColor(QPalette::WindowText, hexColor("#94919E"));
    rememberBtn_->setPalette(palette);
    // Keeps the box out of the keyboard focus, so ticking it leaves the cursor in the field being
    // typed in.
    rememberBtn_->setFocusPolicy(Qt::NoFocus);
    tipImageView_ = imageView("login_tip_icon");
    userBtn_ = makeLinkButton("《用户协议》", [this] { openLink(userAgreementPath); });
    privteBtn_ = makeLinkButton("《隐私政策》", [this] { openLink(privacyPolicyPath); });
    forgotBtn_ = makeLinkButton("忘记密码", [this] { forgotBtnClicked(); });
    // The reset form comes after the tabs and the three forms so that it is stacked above them.
    contentView_->addSubviews({logoImageView_, betaImageView_, selectView_, codeView_, passwordView_, idLoginView_,
                               forgotPasswordView_, loginBtn_, rememberBtn_, tipImageView_, userBtn_, privteBtn_,
                               forgotBtn_});
    // Leaves the code form as the only one showing, which has to agree with loginType_ starting at
    // codeLogin.
    passwordView_->hide();
    idLoginView_->hide();
    forgotPasswordView_->hide();
    tipImageView_->hide();

    Anchors(logoImageView_).top(nullptr, 30).centerX().size(117, 111);
    Anchors(betaImageView_).top(nullptr, 112).leading(trailingOf(logoImageView_), 1).size(30, 13);
    Anchors(selectView_).top(bottomOf(logoImageView_), 15).leading().trailing().height(50);
    for (BaseView* form : {static_cast<BaseView*>(codeView_), static_cast<BaseView*>(passwordView_),
                           static_cast<BaseView*>(idLoginView_)})
        Anchors(form).leading(nullptr, 20).trailing(nullptr, -20).top(bottomOf(selectView_), 10).height(150);
    // Starts where the tab strip does, at 30 + 111 + 15 = 156, and ends at 396. The strip (156 to
    // 206) and the forms (216 to 366) are thus covered, while the login button, whose top is at
    // 538 - 85 - 44 = 409, stays free.
    Anchors(forgotPasswordView_).leading(nullptr, 20).trailing(nullptr, -20).top(bottomOf(logoImageView_), 15)
        .height(240);
    Anchors(loginBtn_).leading(nullptr, 20).trailing(nullptr, -20).bottom(nullptr, -85).height(44);
    Anchors(rememberBtn_).leading(nullptr, 20).top(bottomOf(loginBtn_), 15).size(105, 15);
    Anchors(tipImageView_).leading(nullptr, 34).top(bottomOf(rememberBtn_), 5).size(101, 23);
    Anchors(userBtn_).leading(trailingOf(rememberBtn_)).centerY(rememberBtn_).size(70, 15);
    Anchors(privteBtn_).leading(trailingOf(userBtn_)).centerY(rememberBtn_).size(70, 15);
    Anchors(forgotBtn_).trailing(trailingOf(loginBtn_)).centerY(rememberBtn_).size(55, 15);
    setupSelectView();

    loginBtn_->onTap(disposeBag(), [this] { loginBtnClicked(); });
    // clicked is emitted for user clicks but not by setChecked, so the handler can set the box
    // itself without being called again.
    connect(rememberBtn_, &QCheckBox::clicked, disposeBag(), [this] { rememberBtnClicked(); });
}

void LoginView::setupSelectView() {
    codeBtn_ = tabButton("验证码登录", accent);
    passwordBtn_ = tabButton("手机号密码登录", plain);
    idBtn_ = tabButton("ID密码登录", plain);
    line_ = make<BaseView>();
    line_->setLayerBackgroundColor(hexColor(accent));
    line_->setCornerRadius(1.5);
    selectView_->addSubviews({codeBtn_, passwordBtn_, idBtn_, line_});
    Anchors(codeBtn_).centerY().leading(nullptr, 20).size(70, 50);
    Anchors(passwordBtn_).centerY().leading(trailingOf(codeBtn_), 20).size(95, 50);
    Anchors(idBtn_).centerY().leading(trailingOf(passwordBtn_), 20).size(70, 50);
    // 8 above the strip's bottom edge.
    Anchors(line_).bottom(nullptr, -8).size(62, 3);
    // Kept as a member because selectLoginType moves the underline by animating this one
    // constraint.
    lineX_ = Anchors(line_).leadingC(leadingOf(nullptr), 20);
    codeBtn_->onTap(disposeBag(), [this] { selectLoginType(LoginType::codeLogin); });
    passwordBtn_->onTap(disposeBag(), [this] { selectLoginType(LoginType::passwordLogin); });
    idBtn_->onTap(disposeBag(), [this] { selectLoginType(LoginType::idLogin); });
}

Button* LoginView::makeLinkButton(const QString& title, std::function<void()> action) {
    auto* button = new Button;
    button->setStyledTitle(hexColor(accent), Font::regular(12), title);
    button->onTap(disposeBag(), std::move(action));
    return button;
}

// Switches the visible form, the underline and the tab colours together. Choosing the current tab
// again returns early, so it neither restarts the animation nor clears red marks.
void LoginView::selectLoginType(LoginType type) {
    if (type == loginType_)
        return;
    struct Row {
        double lineX;
        BaseView* shown;
        PhoneSignInForm* restored;
    };
    // One row per target tab keeps its underline position and its form together. 24 and 229 centre
    // the 62-wide line under the 70-wide outer tabs: 20 + (70 - 62) / 2 = 24, and 225 + 4 = 229.
    const Row row = type == LoginType::codeLogin       ? Row{24, codeView_, passwordView_}
                    : type == LoginType::passwordLogin ? Row{125, passwordView_, codeView_}
                                                       : Row{229, idLoginView_, codeView_};
    lineX_->animateConstant(row.lineX, 0.25, TimingFunction::EaseInEaseOut);
    for (BaseView* form : {static_cast<BaseView*>(codeView_), static_cast<BaseView*>(passwordView_),
                           static_cast<BaseView*>(idLoginView_)})
        form->setVisible(form == row.shown);
    row.restored->resetInputStyle();
    const QList<std::pair<Button*, LoginType>> tabs = {
        {codeBtn_, LoginType::codeLogin}, {passwordBtn_, LoginType::passwordLogin}, {idBtn_, LoginType::idLogin}};
    // Restyles all three tabs rather than just the old and the new one; each button's own title is
    // passed back in, so only the colour changes.
    for (const auto& [button, tabType] : tabs)
        button->setStyledTitle(hexColor(tabType == type ? accent : plain), Font::regular(13), button->title());
    loginType_ = type;
}

// Toggles the reset form. Its hidden flag is the only record of this mode, and loginBtnClicked
// reads the same flag, so the form must not be shown or hidden for another purpose.
void LoginView::forgotBtnClicked() {
    const bool opening = forgotPasswordView_->isHidden();
    forgotPasswordView_->setVisible(opening);
    forgotBtn_->setStyledTitle(hexColor(accent), Font::regular(12), opening ? "返回登录" : "忘记密码");
    if (!opening)
        forgotPasswordView_->resetInputStyle();
}

// isSelectAgree_ is what the requests rely on, and the box is made to follow it, so a direct call
// of this method moves the tick as well. Ticking hides the tip; unticking shows it at once.
void LoginView::rememberBtnClicked() {
    isSelectAgree_ = !isSelectAgree_;
    rememberBtn_->setChecked(isSelectAgree_);
    tipImageView_->setHidden(isSelectAgree_);
}

// Picks the check and the request as a pair, so the form that was checked is also the one that is
// sent.
void LoginView::loginBtnClicked() {
    bool valid = false;
    std::function<void()> request;
    // Has to be asked before the tabs: loginType_ keeps naming the tab underneath while the reset
    // form is open.
    if (!forgotPasswordView_->isHidden()) {
        valid = forgotPasswordView_->checkInput();
        request = [this] { requestForgetPassword(); };
    } else if (loginType_ == LoginType::codeLogin) {
        valid = codeView_->checkInput();
        request = [this] { requestCodeLogin(); };
    } else if (loginType_ == LoginType::passwordLogin) {
        valid = passwordView_->checkInput();
        request = [this] { requestPasswordLogin(); };
    } else {
        valid = idLoginView_->checkInput();
        request = [this] { requestIdLogin(); };
    }
    // Missing input is reported before a missing agreement: with an empty form and no tick, the
    // press ends here and the tip does not appear yet.
    if (!valid)
        return;
    // The request waits for the agreement. Without it the tip is shown and the input stays, so a
    // tick and a second press are enough.
    if (isSelectAgree_)
        request();
    else
        tipImageView_->setHidden(isSelectAgree_);
}

void LoginView::requestCodeLogin() {
    send("/api/verifySmsCode/verifySmsCode",
         {{"mobile", codeView_->phoneTextField()->text()},
          {"smsCode", codeView_->codeTextField()->text()},
          {"countryCode", codeView_->countryCode()}},
         true);
}

// Shares its path with the ID login; loginType 1 here and 2 there tell the service how to read
// username. Only the phone variant adds a country code.
void LoginView::requestPasswordLogin() {
    send("/api/base/login",
         {{"username", passwordView_->phoneTextField()->text()},
          {"password", passwordView_->codeTextField()->text()},
          {"loginType", 1},
          {"countryCode", passwordView_->countryCode()}},
         false);
}

void LoginView::requestIdLogin() {
    send("/api/base/login",
         {{"username", idLoginView_->phoneTextField()->text()},
          {"password", idLoginView_->codeTextField()->text()},
          {"loginType", 2}},
         false);
}

// The reply takes the same way as a login's: if it carries a session, the user is signed in with
// the new password's request and needs no second step.
void LoginView::requestForgetPassword() {
    send("/api/verifySmsCode/forgetPassword",
         {{"mobile", forgotPasswordView_->phoneTextField()->text()},
          {"smsCode", forgotPasswordView_->codeTextField()->text()},
          {"countryCode", forgotPasswordView_->countryCode()},
          {"newPassword", forgotPasswordView_->passwordTextField()->text()}},
         false);
}

// The replies do not touch the view: a stored session replaces the window's content.
void LoginView::send(const QString& path, const QJsonObject& body, bool printsResult) {
    // Repeats the agreement test of loginBtnClicked, so no form's request leaves without it,
    // whichever method calls send.
    if (!isSelectAgree_)
        return;
    // Neither callback captures this, and loginSucceeded is static, so a reply that arrives after
    // the view has been destroyed still has nothing dangling to use.
    LoginInput::post(
        path, body,
        [printsResult](const NetResult& result) {
            if (printsResult)  // the session record holds tokens: only its presence is printed
                Console::print(Console::escaped(
                    QString("NetResult(code: %1, msg: %2, data: %3)")
                        .arg(result.code)
                        .arg(result.message, QString(result.data ? "<session record>" : "none"))));
            loginSucceeded(result);
        },
        [](const NetError& error) { Toast::show(error.message); });
}

// A successful reply alone does not count as a sign-in: the outcome of storing its session decides
// which toast appears.
void LoginView::loginSucceeded(const NetResult& result) {
    const bool signedIn = SignInReply::store(result) == SignInReply::Outcome::signedIn;
    Toast::show(signedIn ? signedInMessage : noSessionMessage);
}

// The host test stops a missing site address: with an empty productSite the path alone would still
// be a valid relative URL, but it has no host and nothing is opened.
void LoginView::openLink(const QString& path) {
    const QUrl url(AppConfig::current().productSite + path);
    if (url.isValid() && !url.host().isEmpty())
        linkOpener()(url);
}
