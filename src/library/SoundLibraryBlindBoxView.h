#pragma once
// The blind-box strip at the top of the sound library: a looping title animation over a
// background, and up to five slots that open, with a box animation, onto each voice's cover
// and name whenever the list of blind-box ids differs from the one last stored for the user.

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "LottieView.h"
#include "MainCenterViewModel.h"
#include "Models.h"
#include "SpeakerCoverView.h"
#include "Anchors.h"

#include <array>
#include <functional>
#include <memory>

using SpeakerRef = std::shared_ptr<SpeakersListModel>;

// The cover tile of a slot; hovering shows whether the voice is owned, can be unlocked for
// good (the badge then opens the purchase dialog) or is unavailable.
class SoundLibraryBlindBoxSpeakerIconView : public SpeakerCoverView {
    Q_OBJECT
public:
    using SpeakerCoverView::SpeakerCoverView;
    void mouseEntered() override;

protected:
    void buyClicked() override;
};

// One slot: the box animation, the selection circle, the cover tile, the name, the click area.
class SoundLibraryBlindBoxSpeakerView : public BaseView {
    Q_OBJECT
public:
    explicit SoundLibraryBlindBoxSpeakerView(VoiceControl control = {}, QWidget* parent = nullptr)
        : BaseView(parent), control_(control) {}

    std::function<void(const SpeakerRef&)> clickSelectSpeakerClosure;
    SpeakerRef model;
    void modelDidSet();
    void updateSelection();
    // Closed box first; then, animated, the box opens and the voice shows when it has played.
    void showSpeaker(const SpeakerRef& voice, bool animated);

    LottieView* animationView() const { return animationView_; }
    BaseView* bgView() const { return bgView_; }
    SoundLibraryBlindBoxSpeakerIconView* iconImageView() const { return iconImageView_; }
    Label* titleTextField() const { return titleTextField_; }
    Button* touchBtn() const { return touchBtn_; }

    void setupUI() override;

protected:
    // A click on the cover tile, which takes the pointer for its hover look, selects the voice as
    // the click area beneath it does; the tile's buy button keeps its clicks.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void reveal(const SpeakerRef& voice);

    VoiceControl control_;
    LottieView* animationView_ = nullptr;
    BaseView* bgView_ = nullptr;
    SoundLibraryBlindBoxSpeakerIconView* iconImageView_ = nullptr;
    Label* titleTextField_ = nullptr;
    Button* touchBtn_ = nullptr;
};

class SoundLibraryBlindBoxView : public BaseView {
    Q_OBJECT
public:
    explicit SoundLibraryBlindBoxView(VoiceControl control = {}, QWidget* parent = nullptr)
        : BaseView(parent), control_(control) {}

    ConstraintRef blindBoxConstraintHeight;  // the background's width
    ConstraintRef blindBoxConstraintWitdh;   // the slot row's width
    bool signModelStatus = false;
    bool vcOpenStatus = true;
    std::function<void(const SpeakerRef&)> clickSelectSpeakerClosure;
    std::optional<ModelList<SpeakersListModel>> blindBoxSpeakers;
    // The reveal rule: stores the id list under the user's uid and shows the first five voices,
    // animated when the list differs from the stored one.
    void blindBoxSpeakersDidSet();

    // "12,7,30," for the ids 12, 7 and 30 (0 for a voice without an id).
    static QString idListText(const ModelList<SpeakersListModel>& voices);

    void signModelChangeWithNotify(const QVariant& object);
    void leftVCOpenChangeWithNotify(const QVariant& object);
    void updateWidths();

    LottieView* animationView() const { return animationView_; }
    ImageView* blindBoxImageView() const { return blindBoxImageView_; }
    QWidget* stackView() const { return stackView_; }
    SoundLibraryBlindBoxSpeakerView* slot(int index) const { return slots_.at(size_t(index)); }

    void setupUI() override;

private:
    VoiceControl control_;
    LottieView* animationView_ = nullptr;
    ImageView* blindBoxImageView_ = nullptr;
    QWidget* stackView_ = nullptr;
    std::array<SoundLibraryBlindBoxSpeakerView*, 5> slots_{};
};
