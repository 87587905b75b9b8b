#pragma once
// A voice's round cover with the hover look that the voice card and the blind-box tile share:
// a blue ring behind the cover and a small badge at the bottom edge whose label, while shown,
// is a button. Subclasses decide when the badge shows and what the button does.

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "Models.h"

#include <array>
#include <memory>

class SpeakerCoverView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;

    std::shared_ptr<SpeakersListModel> model;
    // Loads the voice's cover (the placeholder while loading, or when it cannot be loaded).
    virtual void modelDidSet();

    BaseView* bgView() const { return bgView_; }
    ImageView* iconImageView() const { return iconImageView_; }
    BaseView* titleTextView() const { return titleTextView_; }
    Label* titleTextField() const { return titleTextField_; }
    Button* buyBtn() const { return buyBtn_; }
    bool isBadgeShown() const { return !titleTextView_->isHidden(); }

    void setupUI() override;

    // The pointer's arrival and departure; the platform's enter and leave events call them.
    virtual void mouseEntered() = 0;
    void mouseExited();

protected:
    void showBadge(const QString& text, const QString& background);
    virtual void buyClicked() = 0;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The ring, the badge and its button: shown while hovered.
    std::array<QWidget*, 4> hoverViews() const;

    BaseView* bgView_ = nullptr;
    ImageView* iconImageView_ = nullptr;
    BaseView* titleTextView_ = nullptr;
    Label* titleTextField_ = nullptr;
    Button* buyBtn_ = nullptr;
};
