/*
 * Changes the stored user's email address in two steps behind one Next button. A code sent to the
 * stored address is verified first; then a new address is saved together with the code typed for
 * it. Both steps' views are built up front in the same place, and currType_ tells commit which one
 * the button serves. It moves to 1 in the successful reply to verifyOldEmail, which also swaps the
 * views. Each step has its own countdown, and replies reach the dialog through a QPointer because
 * it may have closed meanwhile.
 */
#include "EditEmailAlertView.h"

#include "Anchors.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "TextHelpers.h"
#include "Toast.h"

#include <QPointer>

namespace {
const QString sendTheCode = "Send the code";

QString storedEmail() {
    const auto model = AuthManager::shared().userModel();
    // An empty string stands for a missing session, user or address alike, so a single isEmpty
    // test covers all three.
    return model && model->user ? model->user->email.value_or(QString()) : QString();
}
}  // namespace

void EditEmailAlertView::setupContent() {
    Anchors(contentView()).center().size(390, 302);
    titleTextField_ = AccountForm::addTitle(this, "Change My Email Address");
    AccountForm::addCloseButton(this);
    commitBtn_ = AccountForm::makeFilledButton("Next");
    mobileContentView_ = make<BaseView>();
    contentView()->addSubviews({commitBtn_, mobileContentView_});
    Anchors(commitBtn_).trailing(nullptr, -20).bottom(nullptr, -34).size(65, 34);
    Anchors(mobileContentView_).leading().top(bottomOf(titleTextField_), 15).size(390, 150);
    // Runs after mobileContentView_ exists, since it adds its view there, and before the
    // countdowns and error handlers below, which use the button and field it creates.
    setupFirstStep();

    // Step 1 is built now, hidden in its place (its fields exist from the start), and shown
    // after the old code.
    lastContentView_ = make<BaseView>();
    lastContentView_->hide();
    mobileContentView_->addSubview(lastContentView_);
    Anchors(lastContentView_).edges();
    passWordContentView_ = AccountForm::makeBox();
    passWordTextField_ = AccountForm::addField(passWordContentView_, "Enter your new email address");
    passWordTextField_->setText(storedEmail());
    passWordCodeContentView_ = AccountForm::makeBox();
    passWordCodeTextField_ = AccountForm::addField(passWordCodeContentView_, "Enter your code", true);
    getCodePassWordCodeBtn_ = AccountForm::makeOutlinedButton(sendTheCode, 12);
    desTextField_ = AccountForm::makeLabel("We'll email you a magic code that allows you\nto sign upwithout a password.",
                                           Font::regular(10), "#7D8592");
    desTextField_->setNumberOfLines(0);
    lastContentView_->addSubviews({passWordContentView_, passWordCodeContentView_, getCodePassWordCodeBtn_, desTextField_});
    Anchors(passWordContentView_).leading(nullptr, 34).top().size(322, 35);
    Anchors(passWordCodeContentView_).leading(nullptr, 34).top(bottomOf(passWordContentView_), 20).size(215, 35);
    Anchors(getCodePassWordCodeBtn_).leading(trailingOf(passWordCodeContentView_), 14).centerY(passWordCodeContentView_)
        .size(94, 35);
    Anchors(desTextField_).leading(nullptr, 34).trailing(nullptr, -34).top(bottomOf(passWordCodeContentView_), 10);

    // One per button, so resting one leaves the other usable. With the dispose bag as context, the
    // ticking ends when the bag does.
    oldCountDown_ = std::make_unique<CodeCountDown>(getCodeBtn_, sendTheCode, disposeBag());
    newCountDown_ = std::make_unique<CodeCountDown>(getCodePassWordCodeBtn_, sendTheCode, disposeBag());
    AccountForm::clearErrorOnTyping(codeTextField_, codeContentView_);
    AccountForm::clearErrorOnTyping(passWordTextField_, passWordContentView_);
    AccountForm::clearErrorOnTyping(passWordCodeTextField_, passWordCodeContentView_);
    getCodeBtn_->onTap(disposeBag(), [this] { requestOldEmailCode(); });
    getCodePassWordCodeBtn_->onTap(disposeBag(), [this] { sendNewEmailCode(); });
    commitBtn_->onTap(disposeBag(), [this] { commit(); });
}

void EditEmailAlertView::setupFirstStep() {
    fristContentView_ = make<BaseView>();
    codeContentView_ = AccountForm::makeBox();
    codeTextField_ = AccountForm::addField(codeContentView_, "Enter your code", true);
    getCodeBtn_ = AccountForm::makeOutlinedButton(sendTheCode, 12);
    desCodeTextField_ = new Label;
    desCodeTextField_->setNumberOfLines(0);
    // Without a stored address the label stays blank, and requestOldEmailCode and verifyOldEmail
    // send nothing.
    if (const QString email = storedEmail(); !email.isEmpty()) {
        const QString text = QString::fromUtf8("We‘ll need to verify your old email address\n") + email + " in order to change it.";
        desCodeTextField_->setAttributedText(highlightedAttributedString(
            text, {email}, hexColor("#7D8592"), hexColor("#4D58FE"), Font::regular(10), Font::regular(10)));
    }
    mobileContentView_->addSubview(fristContentView_);
    fristContentView_->addSubviews({codeContentView_, getCodeBtn_, desCodeTextField_});
    Anchors(fristContentView_).edges();
    Anchors(codeContentView_).leading(nullptr, 34).top().size(215, 35);
    Anchors(getCodeBtn_).leading(trailingOf(codeContentView_), 14).centerY(codeContentView_).size(94, 35);
    Anchors(desCodeTextField_).leading(nullptr, 34).trailing(nullptr, -34).top(bottomOf(codeContentView_), 10);
}

void EditEmailAlertView::showSecondStep() {
    // Both views fill mobileContentView_, so the first has to be hidden or the two would overlap.
    fristContentView_->hide();
    commitBtn_->setStyledTitle(Qt::white, Font::regular(13), "Next");
    lastContentView_->show();
}

void EditEmailAlertView::requestCode(const QString& email, CodeCountDown* countDown) {
    QPointer<EditEmailAlertView> self(this);
    AccountForm::send(RequestType::Post, "/api/userAuth/emailGetCode", {{"email", email}, {"bizType", 20}},
                      [self, countDown](const NetResult&) {
                          Toast::show("Verification code sent successfully");
                          // The countdown belongs to the dialog, so its raw pointer may be used
                          // only while self is set; the toast needs no dialog and shows
                          // regardless.
                          if (self)
                              countDown->start();
                      });
}

void EditEmailAlertView::requestOldEmailCode() {
    if (const QString email = storedEmail(); !email.isEmpty())
        requestCode(email, oldCountDown_.get());
}

void EditEmailAlertView::sendNewEmailCode() {
    if (AccountForm::check(passWordContentView_, passWordTextField_))
        requestCode(passWordTextField_->text(), newCountDown_.get());
}

void EditEmailAlertView::commit() {
    if (currType_ == 0 && AccountForm::check(codeContentView_, codeTextField_))
        verifyOldEmail();
    if (currType_ == 1) {
        // Both checks run before the && so that one click marks both boxes if both are empty;
        // joined in one expression, an empty address would leave an empty code box unmarked.
        const bool address = AccountForm::check(passWordContentView_, passWordTextField_);
        const bool code = AccountForm::check(passWordCodeContentView_, passWordCodeTextField_);
        if (address && code)
            setEmail();
    }
}

void EditEmailAlertView::verifyOldEmail() {
    const QString code = codeTextField_->text();
    const QString email = storedEmail();
    // commit has already checked the code, but the stored address may be missing, and then there
    // is nothing to verify.
    if (code.isEmpty() || email.isEmpty())
        return;
    QPointer<EditEmailAlertView> self(this);
    AccountForm::send(RequestType::Post, "/api/userAuth/emailVerify", {{"email", email}, {"code", code}},
                      [self](const NetResult&) {
                          if (!self)
                              return;
                          // Set together with the view change and only on success: after a
                          // failure, shown as a toast, the next click verifies again.
                          self->currType_ = 1;
                          self->showSecondStep();
                      });
}

// The address sent is the one the service now holds, so it is what the stored user takes,
// even when the dialog has closed before the reply.
void EditEmailAlertView::setEmail() {
    // Copied before sending, because the field stays editable while the request runs and may be
    // gone when the reply comes.
    const QString email = passWordTextField_->text();
    QPointer<EditEmailAlertView> self(this);
    AccountForm::send(RequestType::Put, "/api/user/setSelfInfo", {{"email", email}, {"code", passWordCodeTextField_->text()}},
                      [self, email](const NetResult&) {
                          Toast::show("Successfully modified");
                          // Capturing email by reference works because storeUserThenClose calls
                          // the lambda before it returns. With a null self the user is still
                          // stored; only the closure and the dismiss are skipped.
                          AccountForm::storeUserThenClose(self, [&](UserInfoModel& user) { user.email = email; });
                      });
}
