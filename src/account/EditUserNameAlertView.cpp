/*
 * Builds a nickname form and saves its text to the server. Typing passes through limited(), Save
 * passes through checkNickName(), and a successful reply updates the stored user and closes the
 * dialog.
 */
#include "EditUserNameAlertView.h"

#include "AccountForm.h"
#include "Anchors.h"
#include "AuthManager.h"
#include "Loading.h"
#include "Toast.h"

#include <QPointer>
#include <QTextBoundaryFinder>

// Counts grapheme clusters instead of UTF-16 units, so an emoji made of several units counts once
// and is not split. With 21 letters the loop stores cut = 20 at the twentieth boundary, ends with
// count 21 and keeps the first 20; with exactly 20 the text returns untouched.
QString EditUserNameAlertView::limited(const QString& text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    int cut = -1;
    while (graphemes.toNextBoundary() != -1) {
        if (++count == maxLength)
            cut = int(graphemes.position());
    }
    return count > maxLength ? text.left(cut).toLower() : text;
}

void EditUserNameAlertView::setupContent() {
    Anchors(contentView()).center().size(390, 302);
    titleTextField_ = AccountForm::addTitle(this, "Edit My Username");
    closeBtn_ = AccountForm::addCloseButton(this);
    phoneContentView_ = AccountForm::makeBox();
    const auto model = AuthManager::shared().userModel();
    phoneTextField_ = AccountForm::addField(phoneContentView_, QString());
    phoneTextField_->setText(model && model->user ? model->user->nickName.value_or(QString()) : QString());
    commitBtn_ = AccountForm::makeFilledButton("Save");
    contentView()->addSubviews({phoneContentView_, commitBtn_});
    Anchors(phoneContentView_).leading(nullptr, 34).top(bottomOf(titleTextField_), 20).size(322, 35);
    Anchors(commitBtn_).trailing(nullptr, -20).bottom(nullptr, -34).size(65, 34);

    // textEdited fires for user edits only, so the setText() below does not call this handler
    // again, and the prefilled name is not shortened.
    connect(phoneTextField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString kept = limited(text);
        if (kept != text)
            phoneTextField_->setText(kept);
    });
    AccountForm::clearErrorOnTyping(phoneTextField_, phoneContentView_);
    commitBtn_->onTap(disposeBag(), [this] { saveNickName(); });
}

bool EditUserNameAlertView::checkNickName() { return AccountForm::check(phoneContentView_, phoneTextField_); }

void EditUserNameAlertView::saveNickName() {
    if (!checkNickName())
        return;
    Loading::show();
    // Turns null once the dialog is deleted, so a late reply can still hide the loading sign and
    // update the stored user.
    QPointer<EditUserNameAlertView> self(this);
    const QString name = phoneTextField_->text();
    AccountForm::send(
        RequestType::Put, "/api/user/setSelfInfo", {{"nickName", name}},
        [self, name](const NetResult&) {
            Loading::shared().hide();
            Toast::show("Successfully modified");
            AccountForm::storeUserThenClose(self, [&](UserInfoModel& user) {
                user.nickName = self ? self->phoneTextField_->text() : name;
            });
        },
        [](const NetError& error) {
            Loading::shared().hide();
            Toast::show(error.message);
        });
}
