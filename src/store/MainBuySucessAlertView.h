#pragma once
// The popup that celebrates a bought voice: the band slides in from the right, the title
// animation loops on its top edge, the cover grows from 30 to 122 points, then the name and a
// blinking "Click elsewhere to close" appear. A click outside the band closes it.

#include "Models.h"
#include "SuccessPopupAlertView.h"

#include <memory>

class MainBuySucessAlertView : public SuccessPopupAlertView {
    Q_OBJECT
public:
    explicit MainBuySucessAlertView(QWidget* parent = nullptr)
        : SuccessPopupAlertView({.background = "main_buySucessBg_icon",
                                 .titleAnimation = "main_buySucess_title",
                                 .titleSize = QSize(396, 114),
                                 .icon = {},
                                 .name = {},
                                 .iconStartSide = 30,
                                 .nameGap = 5,
                                 .hintUnderIcon = true},
                                parent) {}

    std::shared_ptr<SpeakersListModel> model;
    // Fills the cover and the name from `model`; nothing without one.
    void modelDidSet();
};
