#pragma once
// The text of a popup-menu row or title: one line, truncated at the tail, centred vertically
// for any height, starting 13 points in from the left edge.

#include "Label.h"

class VerticallyCenteredTextFieldCell : public Label {
    Q_OBJECT
public:
    static constexpr double textInset = 13;
    explicit VerticallyCenteredTextFieldCell(const QString& text = QString(), QWidget* parent = nullptr)
        : Label(text, parent) {
        setLeadingInset(textInset);
        setNumberOfLines(1);
    }
};
