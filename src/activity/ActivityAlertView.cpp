/*
 * Runs the invitation event: the user shares a code, enters a friend's code and claims a coupon
 * once three friends have joined. Data enters through setActivityLoadModel(), whose observer picks
 * the join record and the status; the record then drives the progress row and the friend's code,
 * and the status drives the bottom button. The observers write straight to the widgets, so
 * setupContent() must have run before a model is set. A verified code triggers a fresh load, and
 * that passes through the same chain. Load and redeem replies also post a notification for other
 * views.
 */
#include "ActivityAlertView.h"

#include "ActivityRequests.h"
#include "ActivityRuleAlertView.h"
#include "ActivitySucessAlertView.h"
#include "ActivityViews.h"
#include "AppConfig.h"
#include "Anchors.h"
#include "NotificationCenter.h"
#include "TextHelpers.h"
#include "Toast.h"
#include "WallClock.h"
#include "Workspace.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace {
const QString activeFace = "main_activityStatus_icon";
// Pictures come in pairs for a finished and an open state: the first pair marks the two numbered
// steps, the second the three friend dots.
const QString stepDone = "main_activityPro_icon", stepOpen = "main_activityPro1_icon";
const QString dotDone = "main_activitSelect_icon", dotOpen = "main_activitUnSelect_icon";
}  // namespace

QString ActivityAlertView::shareText(const QString& code) {
    return "Try out ZorvaneAI: Free real-time AI voice changer, enter my code: " + code +
           " to unlock your next permanent voice for free! " + AppConfig::current().productSite;
}

// The path brings its own leading slash, so productSite has to be configured without a trailing
// one.
QString ActivityAlertView::communityURL() { return AppConfig::current().productSite + "/community"; }

// Views

void ActivityAlertView::setupContent() {
    using namespace ActivityViews;
    isDisMiss = true;
    BaseView* card = contentView();
    // The card itself is made square and transparent because the background picture supplies its
    // shape. The picture is added first so that everything else lies above it.
    card->setCornerRadius(0);
    card->setLayerBackgroundColor(Qt::transparent);
    Anchors(card).center().size(442, 559);
    bgImageView_ = picture("main_activityBg_icon");
    card->addSubview(bgImageView_);
    Anchors(bgImageView_).edges(card);
    // The order matters: setupVerify() anchors its first picture to selfCodeView_, which
    // setupProgress() creates.
    setupHeader();
    setupProgress();
    setupVerify();
    setupStatus();
}

void ActivityAlertView::setupHeader() {
    using namespace ActivityViews;
    BaseView* card = contentView();
    topView_ = new BaseView;
    titleTextField_ = label("Share to Win", Font::semibold(29), "#FFFFFF");
    timeTextField_ = label("Free Voice Coupon", Font::semibold(20), "#FFFFFF");
    ruleBtn_ = new Button;
    ruleBtn_->setStyledTitle(hexColor("#4D58FE"), Font::regular(13), "Event Rules >");
    codeTipView_ = new BaseView;
    customTipImageView_ = picture("main_customTip_icon");
    customTipTextField_ = new Label;
    customTipTextField_->setAttributedText(highlightedAttributedString(
        "Find helpers by joining our Discord community", {"Discord"}, hexColor("#94919E"), hexColor("#4D58FE"),
        Font::regular(12), Font::regular(12)));
    // Has no title or picture of its own; it is a click area laid over the word "Discord" in the
    // label. The label starts 2 after the icon and this button 153 after it, so it begins 151 into
    // the text. A new wording or font size means measuring that offset and the width of 55 again.
    getCodeBtn_ = new Button;

    card->addSubviews({topView_, ruleBtn_, codeTipView_});
    topView_->addSubviews({titleTextField_, timeTextField_});
    codeTipView_->addSubviews({customTipImageView_, customTipTextField_, getCodeBtn_});
    Anchors(topView_).leading().trailing().top().height(100);
    Anchors(titleTextField_).leading(nullptr, 18).top(nullptr, 22);
    Anchors(timeTextField_).leading(nullptr, 18).top(bottomOf(titleTextField_), -5);
    Anchors(ruleBtn_).trailing(nullptr, -10).top(nullptr, 125).size(100, 28);
    Anchors(codeTipView_).leading().trailing(leadingOf(ruleBtn_)).centerY(ruleBtn_).height(28);
    Anchors(customTipImageView_).leading(nullptr, 30).centerY(nullptr, 2).size(14, 14);
    Anchors(customTipTextField_).leading(trailingOf(customTipImageView_), 2).centerY();
    Anchors(getCodeBtn_).leading(trailingOf(customTipImageView_), 153).centerY().size(55, 20);

    // The tap handlers hold a QPointer, so a tap delivered after the dialog is deleted does
    // nothing. The other setup methods follow the same pattern.
    QPointer<ActivityAlertView> self(this);
    ruleBtn_->onTap(disposeBag(), [self] { if (self) self->showRules(); });
    getCodeBtn_->onTap(disposeBag(), [self] { if (self) self->openCommunityLink(); });
}

void ActivityAlertView::setupProgress() {
    using namespace ActivityViews;
    BaseView* card = contentView();
    // Created without a picture, like the dots and the coupon image below; joinInfoModelDidSet()
    // chooses the pictures once a join record is known.
    proImageView1_ = picture();
    proTextField1_ = label("Share your code to three friends.", Font::medium(14), "#3D3F52");
    proTextField2_ = label(QStringLiteral("Your invitation code："), Font::regular(14), "#3D3F52");
    selfCodeTextField_ = label(QString(), Font::medium(14), "#4D58FE");
    selfCodeBtn_ = new Button;
    selfCodeBtn_->setImage(Image::named("main_activityCopy_icon"));
    selfCodeView_ = framedBox();
    selfCodeLineView_ = box("#EDEEFF");
    selfCodeLineView1_ = box("#4D58FE");
    selfCodeLineView2_ = box("#4D58FE");
    // The reference to the pointer is needed: a plain copy would leave the array entries unset.
    for (ImageView*& dot : dots_)
        dot = picture();
    selfCodeStatusImageView_ = picture();

    card->addSubviews({proImageView1_, proTextField1_, proTextField2_, selfCodeTextField_, selfCodeBtn_, selfCodeView_});
    // The lines are listed before the dots, so the dots cover the line ends.
    selfCodeView_->addSubviews({selfCodeLineView_, selfCodeLineView1_, selfCodeLineView2_, dots_[0], dots_[1], dots_[2],
                                selfCodeStatusImageView_});
    selfCodeLineView1_->hide();
    selfCodeLineView2_->hide();
    Anchors(proImageView1_).leading(nullptr, 30).top(nullptr, 170).size(36, 36);
    Anchors(proTextField1_).leading(trailingOf(proImageView1_), 8).top(topOf(proImageView1_), -2);
    Anchors(proTextField2_).leading(trailingOf(proImageView1_), 8).bottom(bottomOf(proImageView1_), 2);
    Anchors(selfCodeTextField_).leading(trailingOf(proTextField2_)).centerY(proTextField2_);
    Anchors(selfCodeBtn_).leading(trailingOf(selfCodeTextField_)).centerY(selfCodeTextField_).size(20, 20);
    Anchors(selfCodeView_).leading(nullptr, 30).trailing(nullptr, -30).top(bottomOf(proImageView1_), 30).height(51);
    // The box is 442 - 30 - 30 = 382 wide, so the pale track runs from 25 to 292. The dots below
    // are 20 wide and start at 16, 150 and 283, which puts their centres at 26, 160 and 293, so
    // the track joins the outer two. Moving a dot means adjusting the track as well.
    Anchors(selfCodeLineView_).leading(nullptr, 25).trailing(nullptr, -90).centerY().height(4);
    const double dotLeft[3] = {16, 150, 283};
    for (int i = 0; i < 3; ++i)
        Anchors(dots_[i]).leading(nullptr, dotLeft[i]).centerY().size(20, 20);
    // The coloured segments are tied to the dot centres instead of fixed numbers, so they follow
    // the dots if those move.
    Anchors(selfCodeLineView1_).leading(centerXOf(dots_[0])).trailing(centerXOf(dots_[1])).centerY().height(4);
    Anchors(selfCodeLineView2_).leading(centerXOf(dots_[1])).trailing(centerXOf(dots_[2])).centerY().height(4);
    Anchors(selfCodeStatusImageView_).trailing(nullptr, -10).centerY().size(51, 51);

    QPointer<ActivityAlertView> self(this);
    selfCodeBtn_->onTap(disposeBag(), [self] { if (self) self->copyShareText(); });
}

void ActivityAlertView::setupVerify() {
    using namespace ActivityViews;
    BaseView* card = contentView();
    proImageView2_ = picture();
    // Kept apart from the sentence so that its length gives the range to restyle: the smaller grey
    // font starts at the full length minus this length and runs to the end.
    const QString own = "DO NOT enter your own ><";
    AttributedString help("(Encouraged)Help your friends by entering their\ncode. " + own,
                          textAttributes(hexColor("#3D3F52"), Font::medium(14)));
    help.addAttributes(textAttributes(hexColor("#94919E"), Font::regular(12)), help.length() - int(own.size()),
                       int(own.size()));
    proTextField3_ = new Label;
    proTextField3_->setNumberOfLines(0);
    proTextField3_->setAttributedText(help);
    otherCodeView_ = framedBox();
    codeTextField_ = new TextField;
    codeTextField_->setFont(Font::medium(16));
    codeTextField_->setTextColor(hexColor("#4D58FE"));
    codeTextField_->setAlignment(Qt::AlignCenter);
    verifyCodeBtn_ = new Button;
    verifyCodeBtn_->setStyledTitle(hexColor("#FFFFFF"), Font::medium(16), "Verify");
    verifyCodeBtn_->setLayerBackgroundColor(hexColor("#4D58FE"));
    verifyCodeBtn_->setCornerRadius(7);
    statusCodeImageView_ = picture(activeFace);
    statusCodeTextField_ = label(QString(), Font::regular(12), "#FFFFFF");

    // The text field is a sibling of its frame, not a child, so it is listed after the frame to
    // lie on top of it.
    card->addSubviews({proImageView2_, proTextField3_, otherCodeView_, codeTextField_, verifyCodeBtn_,
                       statusCodeImageView_, statusCodeTextField_});
    statusCodeImageView_->hide();
    statusCodeTextField_->hide();
    Anchors(proImageView2_).leading(nullptr, 30).top(bottomOf(selfCodeView_), 40).size(36, 36);
    Anchors(proTextField3_).leading(trailingOf(proImageView2_), 8).centerY(proImageView2_);
    Anchors(otherCodeView_).leading(nullptr, 74).top(bottomOf(proImageView2_), 18).size(131, 34);
    Anchors(codeTextField_).center(otherCodeView_).width(100).height(24);
    Anchors(verifyCodeBtn_).leading(trailingOf(otherCodeView_), 4).centerY(otherCodeView_).size(75, 34);
    Anchors(statusCodeImageView_).leading(leadingOf(otherCodeView_)).top(bottomOf(otherCodeView_), 8).size(10, 10);
    Anchors(statusCodeTextField_).leading(trailingOf(statusCodeImageView_), 5).centerY(statusCodeImageView_).width(230);

    QPointer<ActivityAlertView> self(this);
    verifyCodeBtn_->onTap(disposeBag(), [self] { if (self) self->aiActivityJoin(); });
    // textChanged also fires when the code calls setText(), unlike textEdited, so filling in a
    // stored code recolours the button too. parentCodeDidSet() has to allow for that.
    connect(codeTextField_, &QLineEdit::textChanged, this, &ActivityAlertView::codeTextChanged);
    codeTextChanged(codeTextField_->text());  // the empty field shows the grey button from the start
}

void ActivityAlertView::setupStatus() {
    using namespace ActivityViews;
    // This grey box is the inactive look of the button. The picture inside covers it completely in
    // the active states, and hiding the picture brings the grey back. The button is added last so
    // that it takes the clicks.
    statusView_ = box("#BFBDC5", 1, 16);
    statusImageView_ = picture(activeFace);
    statusTextField_ = label(QString(), Font::medium(23), "#FFFFFF");
    statusBtn_ = new Button;
    contentView()->addSubview(statusView_);
    statusView_->addSubviews({statusImageView_, statusTextField_, statusBtn_});
    Anchors(statusView_).leading(nullptr, 34).trailing(nullptr, -34).bottom(nullptr, -42).height(60);
    Anchors(statusImageView_).edges(statusView_);
    Anchors(statusTextField_).center();
    Anchors(statusBtn_).edges(statusView_);

    QPointer<ActivityAlertView> self(this);
    statusBtn_->onTap(disposeBag(), [self] { if (self) self->statusBtnClicked(); });
}

// State: the four observers

void ActivityAlertView::setActivityLoadModel(std::shared_ptr<CustomActivityLoadModel> model) {
    // Each of the four setters stores its value and then runs its observer, even when the value is
    // the same as before.
    activityLoadModel_ = std::move(model);
    activityLoadModelDidSet();
}

void ActivityAlertView::setJoinInfoModel(std::shared_ptr<ActivityLoadItemJoinInfoModel> model) {
    joinInfoModel_ = std::move(model);
    joinInfoModelDidSet();
}

void ActivityAlertView::setParentCode(std::optional<QString> code) {
    parentCode_ = std::move(code);
    parentCodeDidSet();
}

void ActivityAlertView::setActivityStatus(std::optional<ActivityStatus> status) {
    activityStatus_ = status;
    activityStatusDidSet();
}

// Derives the join record and the status from the loaded model. When the model, the schedule or
// the record is missing it returns early, and the dialog keeps showing what it showed before.
void ActivityAlertView::activityLoadModelDidSet() {
    if (!activityLoadModel_)
        return;
    const auto schedule = activityLoadModel_->inviteSchedule();
    if (!schedule)
        return;
    const auto conf = activityLoadModel_->conf(*schedule->type);
    const auto record = conf ? activityLoadModel_->joinRecord(*conf) : nullptr;
    if (!record)
        return;
    // Set before the end time is looked at, so the codes and the progress appear even for a
    // schedule without an end; only the status is left as it was.
    setJoinInfoModel(record);
    const qint64 now = WallClock::now();
    if (!schedule->endTs)
        return;
    const auto values = record->extendValues();
    // The order of the tests decides, because several can hold at once. A record with three
    // friends and total 1 is already claimed, so that is tested before the claimable case, and a
    // claimable record normally has its own code too, so sharing comes later. A passed end time
    // overrides them all; an end equal to now still counts as running. endTs and WallClock::now()
    // must use the same unit.
    if (*schedule->endTs < now)
        setActivityStatus(ActivityStatus::gameOver);
    else if (record->total == 1)
        setActivityStatus(ActivityStatus::haveReceive);
    else if (values && values->inviteUsers && values->inviteUsers->size() == 3)
        setActivityStatus(ActivityStatus::receive);
    else if (values && values->selfCode && !values->selfCode->isEmpty())
        setActivityStatus(ActivityStatus::share);
    else
        setActivityStatus(ActivityStatus::waitShare);
}

void ActivityAlertView::joinInfoModelDidSet() {
    const auto values = joinInfoModel_ ? joinInfoModel_->extendValues() : nullptr;
    if (!values)
        return;
    const qsizetype invited = values->inviteUsers ? values->inviteUsers->size() : 0;
    proImageView1_->setImageNamed(invited == 3 ? stepDone : stepOpen);
    selfCodeStatusImageView_->setImageNamed(invited == 3 ? "main_activityQuan_icon" : "main_activityQuanN_icon");
    // With two friends, dots 0 and 1 are done and dot 2 stays open. A segment needs the dots at
    // both its ends, so the first shows from two friends and the second from three: here only the
    // first is visible.
    for (int i = 0; i < 3; ++i)
        dots_[i]->setImageNamed(invited > i ? dotDone : dotOpen);
    selfCodeLineView1_->setVisible(invited >= 2);
    selfCodeLineView2_->setVisible(invited >= 3);
    selfCode_ = values->selfCode;
    selfCodeTextField_->setText(selfCode_.value_or(QString()));
    // The copy button is anchored to the end of this label, so a new code changes the layout and
    // not just the text.
    setNeedsLayout(selfCodeTextField_);
    // Passes the friend's code on to its own observer, which runs even when there is none and then
    // opens the field for typing.
    setParentCode(values->parentCode);
}

void ActivityAlertView::parentCodeDidSet() {
    if (parentCode_ && !parentCode_->isEmpty()) {
        proImageView2_->setImageNamed(stepDone);
        // The text goes in before the button is painted. setText() reaches codeTextChanged(),
        // which colours the button blue for any text that is not empty; the grey set afterwards
        // has to win.
        codeTextField_->setText(*parentCode_);
        codeTextField_->setReadOnly(true);
        verifyCodeBtn_->setLayerBackgroundColor(hexColor("#94919E", 0.6));
        verifyCodeBtn_->setStyledTitle(hexColor("#FFFFFF"), Font::medium(16), "Verified");
    } else {
        // The typed text is left alone here, so a reload without a friend's code does not wipe
        // what the user is entering.
        proImageView2_->setImageNamed(stepOpen);
        codeTextField_->setReadOnly(false);
    }
}

void ActivityAlertView::activityStatusDidSet() {
    if (!activityStatus_)
        return;
    // Indexed by the integer value of ActivityStatus, so the rows must stay in the order of that
    // enum and a new status needs a row of its own. "Share Now" appears twice because one of its
    // statuses is drawn active and the other grey.
    static const struct {
        const char* label;
        bool active;
    } faces[] = {{"Event Ended", false}, {"Share Now", true}, {"Claimed", false}, {"Claim Now", true},
                 {"Share Now", false}};
    const auto& face = faces[int(*activityStatus_)];
    statusTextField_->setText(face.label);
    statusImageView_->setVisible(face.active);
    setNeedsLayout(statusTextField_);
}

// Actions

void ActivityAlertView::codeTextChanged(const QString& text) {
    // Only the colour changes; the button stays clickable, and aiActivityJoin() itself turns an
    // empty code away.
    verifyCodeBtn_->setLayerBackgroundColor(text.isEmpty() ? hexColor("#94919E", 0.6) : hexColor("#4D58FE"));
}

void ActivityAlertView::statusBtnClicked() {
    // Only these two statuses respond to a click. In the others, or while no status is set, the
    // comparisons fail and nothing happens.
    if (activityStatus_ == ActivityStatus::share)
        copyShareText();
    else if (activityStatus_ == ActivityStatus::receive)
        aiActivityRedeem();
}

void ActivityAlertView::copyShareText() {
    if (!selfCode_)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(shareText(*selfCode_));
    Toast::show("Code copied to clipboard.");
}

void ActivityAlertView::showRules() { make<ActivityRuleAlertView>()->show(); }

void ActivityAlertView::openCommunityLink() { Workspace::openURL(communityURL()); }

// Requests

void ActivityAlertView::showVerifyResult(bool success, const QString& text) {
    // Both widgets are hidden from setup until the first answer arrives, and stay visible from
    // then on, with each later result replacing the text.
    statusCodeImageView_->show();
    statusCodeTextField_->show();
    statusCodeImageView_->setImageNamed(success ? "main_activitySucess_icon" : "main_activityError_icon");
    statusCodeTextField_->setTextColor(hexColor(success ? "#4CAF37" : "#E94F4F"));
    statusCodeTextField_->setText(text);
    setNeedsLayout(statusCodeTextField_);
}

void ActivityAlertView::aiActivityJoin() {
    // A friend's code can be entered once: after one is stored, further clicks on the button end
    // here without a request.
    if (parentCode_ && !parentCode_->isEmpty())
        return;
    const QString code = codeTextField_->text();
    if (code.isEmpty() || !activityLoadModel_)
        return;
    const auto conf = activityLoadModel_->conf();
    if (!conf || !conf->id)
        return;
    QPointer<ActivityAlertView> self(this);
    ActivityRequests::join(
        *conf->id, code,
        [self] {
            if (!self)
                return;
            self->showVerifyResult(true, "Verification is successful!");
            // The stored code is not set locally. The reload brings it back from the server, and
            // the observers then lock the field and show "Verified".
            self->aiActivityLoad();
        },
        [self](const NetError& error) {
            if (self)
                self->showVerifyResult(false, error.message);
        });
}

void ActivityAlertView::aiActivityLoad() {
    QPointer<ActivityAlertView> self(this);
    ActivityRequests::load([self](std::shared_ptr<CustomActivityLoadModel> model) {
        // A model without a configuration is passed on as null. The display then stays as it is,
        // but joining and redeeming stop at their model check until a usable model is loaded.
        if (self)
            self->setActivityLoadModel(model && model->conf() ? model : nullptr);
        // Posted outside the check, so other views hear of the load even if this dialog has been
        // deleted meanwhile.
        NotificationCenter::defaultCenter().post(ActivityRequests::updataActivityNotification);
    });
}

// Claims the coupon for the invitation record. On success the dialog does not reload itself; it
// closes and the success dialog takes its place.
void ActivityAlertView::aiActivityRedeem() {
    if (!activityLoadModel_)
        return;
    const auto record = activityLoadModel_->inviteJoinRecord();
    if (!record)
        return;
    QPointer<ActivityAlertView> self(this);
    ActivityRequests::redeem(
        *record->id,
        [self] {
            if (self && self->isShown()) {  // a dismissed dialog may await deletion
                self->dismiss();
                make<ActivitySucessAlertView>()->show();
            }
            // The claim has succeeded on the server whatever became of the dialog, so observers
            // are told in either case.
            NotificationCenter::defaultCenter().post(ActivityRequests::updataActivityNotification);
        },
        [](const NetError& error) { Toast::show(error.message); });
}
