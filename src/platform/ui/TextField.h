#pragma once
// A single-line editable text field without frame or highlight of its own. A formatter
// decides, keystroke by keystroke, whether the text being typed is accepted; a refused
// keystroke leaves the text as it was.

#include "Layer.h"

#include <QLineEdit>
#include <QValidator>
#include <memory>

class Formatter {
public:
    virtual ~Formatter() = default;
    // True to accept `text` as the field's new content.
    virtual bool isPartialStringValid(const QString& text) const = 0;
};

class TextField : public Layered<QLineEdit> {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    void setTextColor(const QColor& color);
    void setPlaceholder(const QString& text, const QColor& color = QColor());
    void setFormatter(std::shared_ptr<Formatter> formatter);
    std::shared_ptr<Formatter> formatter() const { return formatter_; }

private:
    class Validator;
    std::shared_ptr<Formatter> formatter_;
};
