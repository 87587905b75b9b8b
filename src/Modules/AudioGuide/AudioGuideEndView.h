#pragma once
// Step 3 of the audio guide: the success text naming the virtual microphone with
// "Explore More Voices" (left), and an illustration under an endlessly scrolling wave (right).

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"

#include <functional>

class AudioGuideEndView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;

    std::function<void()> clickComeClosure;
    ImageView* imageView = nullptr;
    Label* desTextField = nullptr;
    Label* desTextField1 = nullptr;
    Label* desTextField2 = nullptr;
    Button* comeBtn = nullptr;
};

class AudioGuideEndRightView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;

    static constexpr double startDelay = 0.5;
    static constexpr double cycleSeconds = 15.0;
    static constexpr int stripWidth = 867, stripHeight = 30, stripY = 178;

    // One cycle: both copies move left by 887 in 15 s; then they jump back and go on.
    void animateWave();

    ImageView* imageView = nullptr;
    ImageView* imageView1 = nullptr;
    ImageView* imageView2 = nullptr;

    // The strips' frame x; their y is 178 above the page's bottom.
    double strip1X = 56, strip2X = 923;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeStrips();
};
