#pragma once
// The main window's bottom bar: the current voice, the switches HEAR MYSELF, VOICE CHANGER
// and PRO, the microphone switch with its input level, and the button of the quick audio
// settings. It keeps no state: every switch is a field of the device manager.

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "MainTrackImageView.h"

#include <memory>

class Constraint;

class MainBottomView : public BaseView {
    Q_OBJECT
public:
    explicit MainBottomView(QWidget* parent = nullptr) : BaseView(parent) {}
    ~MainBottomView() override;
    void setupUI() override { setupSubviews(); }

    // The voice slot's text while no voice is current: with the voice changer on, the virtual
    // device then carries silence.
    static inline const QString noVoiceText = QStringLiteral("No voice is ready");

    ImageView* iconImageView() const { return iconImageView_; }
    Label* titleTextField() const { return titleTextField_; }
    ImageView* switchVoiceImageView() const { return switchVoiceImageView_; }
    Button* switchVoice() const { return switchVoice_; }
    ImageView* erVoiceImageView() const { return erVoiceImageView_; }
    Button* erBtn() const { return erBtn_; }
    ImageView* signVoiceImageView() const { return signVoiceImageView_; }
    Button* signBtn() const { return signBtn_; }
    MainTrackImageView* proImageView() const { return proImageView_; }
    ImageView* voiceImageView() const { return voiceImageView_; }
    BaseView* volumeView() const { return volumeView_; }
    Button* voiceBtn() const { return voiceBtn_; }
    ImageView* volumeImageView() const { return volumeImageView_; }
    Button* volumeBtn() const { return volumeBtn_; }
    ImageView* showProImageView() const { return showProImageView_; }
    double levelHeight() const;

    void microphoneVolumeWithNotify(const QVariant& object);
    void microphoneStatus();
    void speakerChange();
    void changeOfVoiceStatus();
    void signModelChange();

    // Shows every switch as the device manager has it.
    void showSwitches();

    void volumeBtnClicked();
    void switchVoiceClicked();
    void erBtnClicked();
    void signBtnClicked();
    void voiceBtnClicked();

private:
    void setupSubviews();
    // One switch: its image, its label and the button over both; the caller places the image.
    Button* addSwitch(ImageView*& image, const QString& title);

    BaseView* contentView_ = nullptr;
    ImageView* iconImageView_ = nullptr;
    Label* titleTextField_ = nullptr;
    ImageView* switchVoiceImageView_ = nullptr;
    Button* switchVoice_ = nullptr;
    ImageView* erVoiceImageView_ = nullptr;
    Button* erBtn_ = nullptr;
    ImageView* signVoiceImageView_ = nullptr;
    Button* signBtn_ = nullptr;
    MainTrackImageView* proImageView_ = nullptr;
    ImageView* voiceImageView_ = nullptr;
    BaseView* volumeView_ = nullptr;
    Button* voiceBtn_ = nullptr;
    ImageView* volumeImageView_ = nullptr;
    Button* volumeBtn_ = nullptr;
    ImageView* showProImageView_ = nullptr;
    std::shared_ptr<Constraint> levelHeight_;
};
