/*
 * Builds the sign-out confirmation and wires its two buttons: Cancel closes the dialog, and the
 * other hands over to AuthManager.
 */
#include "EditLogOutAlertView.h"

#include "AccountForm.h"
#include "Anchors.h"
#include "AuthManager.h"
#include "Fonts.h"

void EditLogOutAlertView::setupContent() {
    Anchors(contentView()).center().size(390, 231);
    titleTextField_ = AccountForm::addTitle(this, "Log out");
    closeBtn_ = AccountForm::addCloseButton(this);
    desTextField_ = AccountForm::makeLabel(QString::fromUtf8("You’ll need to sign back in to use Zorvane again."),
                                           Font::regular(12), "#3D3F52");
    cancleBtn_ = AccountForm::makeFilledButton("Cancel");
    logoutBtn_ = AccountForm::makeOutlinedButton("Log out", 13);
    logoutBtn_->setLayerBackgroundColor(Qt::white);
    contentView()->addSubviews({desTextField_, cancleBtn_, logoutBtn_});
    Anchors(desTextField_).leading(nullptr, 34).top(bottomOf(titleTextField_), 35);
    Anchors(cancleBtn_).trailing(nullptr, -20).bottom(nullptr, -34).size(78, 34);
    // Placed from the left edge of Cancel, so moving or resizing Cancel shifts it too: its right
    // edge lies 20 + 78 + 18 = 116 from the content's right edge.
    Anchors(logoutBtn_).trailing(leadingOf(cancleBtn_), -18).bottom(nullptr, -34).size(78, 34);
    cancleBtn_->onTap(disposeBag(), [this] { dismiss(); });
    // Does not dismiss the dialog itself.
    logoutBtn_->onTap(disposeBag(), [] { AuthManager::shared().logout(); });
}
