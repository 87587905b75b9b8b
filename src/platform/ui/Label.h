#pragma once
// A label that shows plain text only (texts from the service must never render as markup),
// optionally with per-range colours and fonts. One line truncated at the tail by default;
// `setNumberOfLines(0)` wraps words without limit.

#include "AttributedString.h"
#include "Layer.h"

#include <optional>

class Label : public Layered<QWidget> {
    Q_OBJECT
public:
    explicit Label(const QString& text = QString(), QWidget* parent = nullptr);

    QString text() const { return attributed_.string(); }
    void setText(const QString& text);
    void setAttributedText(const AttributedString& text);
    const AttributedString& attributedText() const { return attributed_; }

    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    void setFont(const QFont& font);
    Qt::Alignment alignment() const { return alignment_; }
    // Horizontal alignment; the text is centred vertically in the label's height.
    void setAlignment(Qt::Alignment alignment);
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);
    // The widest the natural size may grow before the text wraps (0: no limit).
    void setPreferredMaxLayoutWidth(double width);
    // Space kept free left of the text.
    void setLeadingInset(double inset);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    bool hasHeightForWidth() const override { return lines_ != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintContents(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    struct Laid { QSizeF size; QString shown; };
    Laid layOut(double width, QTextLayout* layout) const;
    double naturalWidth() const;
    void changed();

    AttributedString attributed_;
    QColor textColor_ = Qt::black;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    int lines_ = 1;
    double maxLayoutWidth_ = 0;
    double leadingInset_ = 0;
    // Laying out the text is costly and the anchors ask for the natural size on every layout
    // of the superview: kept until the text, its font or its layout settings change.
    mutable std::optional<QSize> sizeHint_;
};
