/*
 * Draws the microphone level as a row of dots. Level notifications arrive as text, are turned into
 * a number of lit dots, and each dot then repaints only if its colour changes. The microphone
 * notification can only darken the row; after switching on, the dots wait for the next level.
 */
#include "AudioVolumeView.h"

#include "AudioControl.h"
#include "AudioDeviceManager.h"
#include "AudioViewStyle.h"
#include "Colors.h"
#include "NotificationCenter.h"

#include <algorithm>

void AudioVolumeTagView::setupUI() {
    setCornerRadius(2.5);
    setMasksToBounds(false);  // changes with every level: painted directly
    setSelect(false);
}

void AudioVolumeTagView::setSelect(bool select) {
    static const QColor lit = hexColor("#4D58FE", 1.0), dark = hexColor("#94919E", 0.3);
    isSelect = select;
    const QColor& colour = select ? lit : dark;
    if (colour != layerBackgroundColor())  // set on every level: a dot repaints only when it changes
        setLayerBackgroundColor(colour);
}

// The observers registered in setupUI capture this view, so they must be gone before it is
// destroyed.
AudioVolumeView::~AudioVolumeView() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AudioVolumeView::setupUI() {
    for (int i = 0; i < dotCount; ++i) {
        auto* dot = make<AudioVolumeTagView>();
        addSubview(dot);
        viewsArray.append(dot);
    }
    placeDots();
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, "microphoneVolume", [this](const QVariant& level) { microphoneVolumeWithNotify(level); });
    center.addObserver(this, "isOpenMicrophone", [this](const QVariant&) { microphoneStatus(); });
}

// Dot i sits at x = 10·i with its bottom edge 10 points above the meter's bottom, whatever
// the meter's size.
void AudioVolumeView::placeDots() {
    for (int i = 0; i < viewsArray.size(); ++i)
        viewsArray[i]->setGeometry(10 * i, height() - 15, 5, 5);
}

// The dots have fixed geometry and no anchors, so each resize must place them again. Before
// setupUI the list is empty and nothing moves.
void AudioVolumeView::resizeEvent(QResizeEvent* event) {
    BaseView::resizeEvent(event);
    placeDots();
}

void AudioVolumeView::microphoneVolumeWithNotify(const QVariant& object) {
    const auto level = levelFrom(object);
    if (!level)
        return;
    // One dot for every two units from 40 up, rounded down: 41 lights none, 42 lights one, 75
    // lights 17 and 110 lights all 35. Higher levels change nothing more, since the loop ends with
    // the last dot.
    const int lit = *level > 39 ? (*level - 40) / 2 : 0;
    for (int i = 0; i < viewsArray.size(); ++i)
        viewsArray[i]->setSelect(i < lit);
}

// The notification's payload is not used; the state is read from the device manager.
void AudioVolumeView::microphoneStatus() {
    if (AudioControl::devices().isOpenMicrophone)
        return;
    for (auto* dot : viewsArray)
        dot->setSelect(false);
}

int AudioVolumeView::litCount() const {
    return int(std::count_if(viewsArray.begin(), viewsArray.end(), [](auto* dot) { return dot->isSelect; }));
}
