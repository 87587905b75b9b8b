#pragma once
// The microphone level as a row of 35 dots lit from the left; dark while the microphone is off.

#include "BaseView.h"

#include <QList>

class AudioVolumeTagView : public BaseView {
    Q_OBJECT
public:
    explicit AudioVolumeTagView(QWidget* parent = nullptr) : BaseView(parent) {}
    void setupUI() override;
    void setSelect(bool select);
    bool isSelect = false;
};

class AudioVolumeView : public BaseView {
    Q_OBJECT
public:
    explicit AudioVolumeView(QWidget* parent = nullptr) : BaseView(parent) {}
    ~AudioVolumeView() override;
    void setupUI() override;

    static constexpr int dotCount = 35;
    QList<AudioVolumeTagView*> viewsArray;

    void microphoneVolumeWithNotify(const QVariant& object);
    void microphoneStatus();
    int litCount() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeDots();
};
