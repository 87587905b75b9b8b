#pragma once
// The popup that celebrates a claimed invite reward: the band slides in from the right, the
// title animation loops on its top edge, the coupon settles from 146 to 122 points, then
// "Coupon" and a blinking "Click elsewhere to close" appear. A click outside the band closes it.

#include "SuccessPopupAlertView.h"

class ActivitySucessAlertView : public SuccessPopupAlertView {
    Q_OBJECT
public:
    explicit ActivitySucessAlertView(QWidget* parent = nullptr)
        : SuccessPopupAlertView({.background = "main_buySucessBg_icon",
                                 .titleAnimation = "main_activitySucess_title",
                                 .titleSize = QSize(650, 156),
                                 .icon = "main_coupon_icon",
                                 .name = "Coupon",
                                 .iconStartSide = 146,
                                 .nameGap = -5},
                                parent) {}
};
