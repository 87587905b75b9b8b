/*
 * Keeps a title and an optional image and paints them side by side as one centred group. The title
 * setters end in setAttributedTitle, which stores the text and asks for new geometry, layout and a
 * repaint. Size and painting are worked out separately from the same stored state: sizeHint
 * measures the unscaled content, while paintContents fits the image into whatever width the title
 * leaves.
 */
#include "Button.h"

#include "Anchors.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <cmath>

Button::Button(const QString& title, QWidget* parent) : Layered<QAbstractButton>(parent) {
    setFocusPolicy(Qt::NoFocus);
    setTitle(title);
}

void Button::setTitle(const QString& title) { setAttributedTitle(AttributedString(title)); }

void Button::setTitleColor(const QColor& color) {
    titleColor_ = color;
    update();
}

void Button::setStyledTitle(const QColor& color, const QFont& font, const QString& title) {
    TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.font = font;
    attributes.alignment = Qt::AlignHCenter;
    // Needed besides the font attribute: sizeHint measures with font() and does not look at the
    // attributes.
    setFont(font);
    setAttributedTitle(AttributedString(title, attributes));
}

void Button::setAttributedTitle(const AttributedString& title) {
    attributedTitle_ = title;
    QAbstractButton::setText(title.string());
    updateGeometry();
    setNeedsLayout(this);
    update();
}

void Button::setImage(const Image& image) {
    image_ = image;
    updateGeometry();
    setNeedsLayout(this);
    update();
}

void Button::onTap(QObject* context, std::function<void()> action) {
    // The connection ends when its context object is destroyed, so the action is not run after
    // that.
    connect(this, &QAbstractButton::clicked, context ? context : this, [action = std::move(action)] { action(); });
}

// Widths add up and the larger height wins: a 16 x 16 image beside a title 40 wide and 14 high,
// with spacing 4, gives 60 x 16.
QSize Button::sizeHint() const {
    QFontMetricsF metrics(font());
    const QString& text = attributedTitle_.string();
    double w = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    double h = text.isEmpty() ? 0 : metrics.height();
    if (!image_.isNull()) {
        const QSizeF s = image_.size();
        w += s.width() + (text.isEmpty() ? 0 : spacing_);
        h = std::max(h, s.height());
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void Button::paintContents(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString& text = attributedTitle_.string();
    QTextLayout layout(text, font());
    layout.setFormats(attributedTitle_.formats());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // One column more than the text has characters keeps the title on one line, whatever the
    // button's width.
    if (line.isValid())
        line.setNumColumns(int(text.size()) + 1);
    layout.endLayout();
    const double textWidth = text.isEmpty() ? 0 : line.naturalTextWidth();
    const double textHeight = text.isEmpty() ? 0 : line.height();

    QSizeF imageSize;
    if (!image_.isNull()) {
        imageSize = image_.size();
        // Scale a too-large image down proportionally to fit the button.
        const double room = std::max(0.0, width() - (text.isEmpty() ? 0 : textWidth + spacing_));
        // With a button of 100 x 40, a title 56 wide and spacing 4, the room is 40, so an 80 x 20
        // image gets min(1, 0.5, 2) = 0.5 and is drawn 40 x 10. The inner max calls prevent a
        // division by zero.
        const double scale = std::min({1.0, room / std::max(1.0, imageSize.width()),
                                       height() / std::max(1.0, imageSize.height())});
        imageSize *= scale;
    }
    const double total = imageSize.width() + (imageSize.isEmpty() || text.isEmpty() ? 0 : spacing_) + textWidth;
    double x = (width() - total) / 2;
    if (!imageSize.isEmpty()) {
        image_.draw(painter, QRectF(x, (height() - imageSize.height()) / 2, imageSize.width(), imageSize.height()), tint_);
        x += imageSize.width() + spacing_;
    }
    if (!text.isEmpty()) {
        // The pen colours text whose format sets no foreground of its own.
        painter.setPen(titleColor_);
        line.draw(&painter, QPointF(x, (height() - textHeight) / 2));
    }
}
