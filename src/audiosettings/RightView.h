#pragma once
// The calibration result panel at the right edge of the voice library: the current voice,
// then either "Calibrating..." or two sliders (Intonation, Pitch) with their suggested
// values. It hands the values in force to the audio road on every refresh and adjustment:
// the user's own, stored per user and voice, else the calibration results.

#include "AudioDeviceManager.h"
#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "Slider.h"
#include "TextField.h"

#include <optional>

class Constraint;

class RightView : public BaseView {
    Q_OBJECT
public:
    explicit RightView(QWidget* parent = nullptr) : BaseView(parent) {}
    ~RightView() override;
    void setupUI() override;

    double maxPos1 = AudioDeviceManager::intonationRange;
    double maxPos2 = AudioDeviceManager::pitchRange;

    ImageView* iconImageView() const { return iconImageView_; }
    Label* nameTextField() const { return nameTextField_; }
    BaseView* checkingView() const { return checkingView_; }
    BaseView* checkSucessView() const { return checkSucessView_; }
    Button* checkBtn() const { return checkBtn_; }
    Button* againBtn() const { return againBtn_; }

    struct Row {
        TextField* field = nullptr;
        Slider* slider = nullptr;
        Label* recommend = nullptr;
        std::shared_ptr<Constraint> recommendLeft;
    };
    const Row& intonation() const { return intonation_; }
    const Row& pitch() const { return pitch_; }

    // The refresh: shows the current voice and the values in force, and hands them on.
    void speakerChange();
    void sliderListenerClick();
    void sliderListenerClick1();
    void controlTextDidChange(TextField* field);
    void resetAdjustments();
    void recordAgain();

    // Left edge of a suggestion label so that it sits under value `v` of a ±m slider.
    static double suggestionLeft(const QString& text, double m, double v);

private:
    Row makeRow(const QString& title, double range, QWidget* above, double gap);
    // Shows one value row; returns its value in force.
    double showRow(Row& row, const QString& ownKey, double result, double range);
    void save(const Row& row, const char* suffix);
    std::optional<QString> keyPrefix() const;

    ImageView* iconImageView_ = nullptr;
    Label* nameTextField_ = nullptr;
    BaseView* checkingView_ = nullptr;
    BaseView* checkSucessView_ = nullptr;
    Button* checkBtn_ = nullptr;
    Button* againBtn_ = nullptr;
    Row intonation_, pitch_;
};
