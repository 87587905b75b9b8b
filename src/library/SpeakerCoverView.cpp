/*
 * Draws a round cover whose ring, badge and badge button appear and disappear together. The enter
 * event calls the subclass's mouseEntered, which may call showBadge with a text and a colour; the
 * leave event hides the group again. A click on the badge button ends in the subclass's
 * buyClicked. Whoever sets the model must call modelDidSet afterwards to load the cover.
 */
#include "SpeakerCoverView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"

#include <QPointer>

void SpeakerCoverView::setupUI() {
    bgView_ = make<BaseView>();
    bgView_->setLayerBackgroundColor(hexColor("#4D58FE"));
    // Half of the 89 side, which makes the square a circle; the cover's 43.5 is likewise half of
    // 87.
    bgView_->setCornerRadius(44.5);
    iconImageView_ = new ImageView;
    iconImageView_->setScaling(ImageView::Scaling::AxesIndependently);
    iconImageView_->setCornerRadius(43.5);
    titleTextView_ = make<BaseView>();
    titleTextView_->setCornerRadius(10);
    titleTextView_->setBorderWidth(1);
    titleTextView_->setBorderColor(hexColor("#FFFFFF"));
    titleTextField_ = new Label;
    titleTextField_->setFont(Font::medium(10));
    titleTextField_->setAlignment(Qt::AlignHCenter);
    buyBtn_ = new Button;

    addSubviews({bgView_, iconImageView_, titleTextView_, titleTextField_, buyBtn_});
    // The decorations let mouse events through, so a click on the cover reaches this view itself;
    // buyBtn_ is left out because it must take clicks.
    for (QWidget* view : {static_cast<QWidget*>(bgView_), static_cast<QWidget*>(iconImageView_),
                          static_cast<QWidget*>(titleTextView_), static_cast<QWidget*>(titleTextField_)})
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Starts in the unhovered state. This has to follow the creation of the widgets, since
    // hoverViews hands out their pointers unchecked.
    mouseExited();

    Anchors(bgView_).size(89, 89).top().centerX();
    Anchors(iconImageView_).size(87, 87).center();
    // The badge follows its text with 12 to spare: a text 30 wide gives a badge 42 wide.
    Anchors(titleTextView_).centerX().bottom().height(20).width(widthOf(titleTextField_), 12);
    Anchors(titleTextField_).center(titleTextView_);
    Anchors(buyBtn_).edges(titleTextField_);

    QPointer<SpeakerCoverView> self(this);
    buyBtn_->onTap(disposeBag(), [self] {
        if (self)
            self->buyClicked();
    });
}

std::array<QWidget*, 4> SpeakerCoverView::hoverViews() const { return {bgView_, buyBtn_, titleTextView_, titleTextField_}; }

void SpeakerCoverView::modelDidSet() {
    // With a null model the previous cover stays in place.
    if (model)
        iconImageView_->setImageURL(model->coverImage.value_or(QString()), Image::named("speaker_placeholder_icon"));
}

void SpeakerCoverView::showBadge(const QString& text, const QString& background) {
    for (QWidget* view : hoverViews())
        view->show();
    titleTextField_->setText(text);
    titleTextField_->setTextColor(hexColor("#FFFFFF"));
    titleTextView_->setLayerBackgroundColor(hexColor(background));
}

void SpeakerCoverView::mouseExited() {
    for (QWidget* view : hoverViews())
        view->hide();
}

void SpeakerCoverView::enterEvent(QEnterEvent* event) {
    BaseView::enterEvent(event);
    mouseEntered();
}

void SpeakerCoverView::leaveEvent(QEvent* event) {
    BaseView::leaveEvent(event);
    mouseExited();
}
