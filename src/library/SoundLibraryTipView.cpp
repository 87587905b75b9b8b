/*
 * Shows one centred line of text with a close button. Closing stores a flag and then calls the
 * owner, as the view does not hide itself.
 */
#include "SoundLibraryTipView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"
#include "UserDefaults.h"

#include <QPointer>

void SoundLibraryTipView::setupUI() {
    setLayerBackgroundColor(hexColor("#FFFAE8"));
    titleTextField_ = new Label(QStringLiteral("本产品未授权第三方/个人进行销售，切勿轻信个人买卖音色，谨防受骗!"));
    titleTextField_->setTextColor(hexColor("#000000"));
    titleTextField_->setFont(Font::medium(10));
    closeBtn_ = new Button;
    closeBtn_->setImage(Image::named("guide_close_icon"));
    addSubviews({titleTextField_, closeBtn_});
    Anchors(titleTextField_).center();
    Anchors(closeBtn_).size(30, 30).trailing(nullptr, -30).centerY(titleTextField_);

    QPointer<SoundLibraryTipView> self(this);
    closeBtn_->onTap(disposeBag(), [self] {
        if (!self)
            return;
        // The key doubles as the stored value. It is written before the closure runs, so the owner
        // can already read it there.
        UserDefaults::standard().setString(tipKey, tipKey);
        if (self->clickCloseClosure)
            self->clickCloseClosure();
    });
}
