/*
 * A frameless line edit whose text, placeholder and background colours are set through its
 * palette. A formatter is wrapped in a Validator, which QLineEdit asks about each edit before
 * taking it.
 */
#include "TextField.h"

class TextField::Validator : public QValidator {
public:
    Validator(std::shared_ptr<Formatter> formatter, QObject* parent)
        : QValidator(parent), formatter_(std::move(formatter)) {}
    State validate(QString& input, int&) const override {
        // Invalid makes the line edit refuse the edit. Intermediate is not used, so text the
        // formatter accepts also counts as finished input.
        return formatter_->isPartialStringValid(input) ? Acceptable : Invalid;
    }

private:
    std::shared_ptr<Formatter> formatter_;
};

TextField::TextField(QWidget* parent) : Layered<QLineEdit>(parent) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
}

void TextField::setTextColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

void TextField::setPlaceholder(const QString& text, const QColor& color) {
    setPlaceholderText(text);
    if (color.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::PlaceholderText, color);
        setPalette(p);
    }
}

void TextField::setFormatter(std::shared_ptr<Formatter> formatter) {
    formatter_ = std::move(formatter);
    // A null formatter removes the validator, so typing is no longer checked.
    setValidator(formatter_ ? new Validator(formatter_, this) : nullptr);
}
