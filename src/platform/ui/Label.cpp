/*
 * Setters take one of two paths here: those that can alter the size go through changed(), which
 * drops the cached hint and asks for a new layout, while colour and alignment only repaint.
 * sizeHint(), heightForWidth() and paintContents() all measure through layOut(), so the size
 * reported and the text drawn follow the same wrapping and eliding rules.
 */
#include "Label.h"

#include "Anchors.h"

#include <QFontMetricsF>
#include <QTextOption>
#include <cmath>

Label::Label(const QString& text, QWidget* parent) : Layered<QWidget>(parent) {
    // Clicks reach whatever lies under the label.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setText(text);
}

void Label::setText(const QString& text) { setAttributedText(AttributedString(text)); }

void Label::setAttributedText(const AttributedString& text) {
    attributed_ = text;
    changed();
}

void Label::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void Label::setFont(const QFont& font) {
    QWidget::setFont(font);
    changed();
}

void Label::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void Label::setNumberOfLines(int lines) {
    // A negative count becomes 0, which means no limit on the lines.
    lines_ = std::max(0, lines);
    changed();
}

void Label::setPreferredMaxLayoutWidth(double width) {
    maxLayoutWidth_ = width;
    changed();
}

void Label::setLeadingInset(double inset) {
    leadingInset_ = inset;
    changed();
}

void Label::changed() {
    sizeHint_.reset();
    updateGeometry();
    setNeedsLayout(this);
    update();
}

// The width of the text on one line as drawn, with the fonts of its attributed runs.
double Label::naturalWidth() const {
    QTextLayout layout(attributed_.string(), font());
    layout.setFormats(attributed_.formats());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // One column more than the text has keeps a wrap width from cutting the line, so the full
    // width is measured.
    if (line.isValid())
        line.setNumColumns(int(attributed_.string().size()) + 1);
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

Label::Laid Label::layOut(double width, QTextLayout* layout) const {
    const QString& text = attributed_.string();
    QFontMetricsF metrics(font());
    Laid laid;
    laid.shown = text;
    // Text layout treats "\n" as a space; a multi-line label breaks there.
    if (lines_ != 1)
        laid.shown.replace(QChar('\n'), QChar::LineSeparator);
    // A width of 0 or less means no limit, so nothing is elided then.
    if (lines_ == 1 && width > 0 && naturalWidth() > width)
        laid.shown = metrics.elidedText(text, Qt::ElideRight, width);
    QTextLayout local;
    // paintContents() passes its own layout to draw the lines from; the measuring callers pass
    // null and keep only the size.
    QTextLayout& l = layout ? *layout : local;
    l.setText(laid.shown);
    l.setFont(font());
    // The format ranges count characters of the original text. They still fit because each "\n"
    // was swapped for exactly one character.
    l.setFormats(attributed_.formats());
    QTextOption option;
    option.setWrapMode(lines_ == 1 ? QTextOption::NoWrap : QTextOption::WordWrap);
    l.setTextOption(option);
    l.beginLayout();
    double y = 0, widest = 0;
    for (int n = 0; lines_ == 0 || n < lines_; ++n) {
        QTextLine line = l.createLine();
        if (!line.isValid())
            break;
        if (lines_ != 1 && width > 0)
            line.setLineWidth(width);
        else
            line.setNumColumns(int(laid.shown.size()) + 1);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    l.endLayout();
    // Empty text still takes the height of one line in the label's font.
    if (laid.shown.isEmpty())
        y = metrics.height();
    laid.size = QSizeF(widest, y);
    return laid;
}

QSize Label::sizeHint() const {
    if (!sizeHint_) {
        // The inset comes off before wrapping and is added back below: a maximum of 200 with an
        // inset of 10 wraps at 190.
        const Laid laid = layOut(maxLayoutWidth_ > 0 ? maxLayoutWidth_ - leadingInset_ : 0, nullptr);
        sizeHint_ = QSize(int(std::ceil(laid.size.width() + leadingInset_)), int(std::ceil(laid.size.height())));
    }
    return *sizeHint_;
}

int Label::heightForWidth(int width) const {
    return int(std::ceil(layOut(width - leadingInset_, nullptr).size.height()));
}

// A font set on an ancestor (or through QWidget) reaches the label only as this event.
void Label::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        sizeHint_.reset();
    Layered<QWidget>::changeEvent(event);
}

void Label::paintContents(QPaintEvent*) {
    QTextLayout layout;
    const double available = width() - leadingInset_;
    const Laid laid = layOut(available, &layout);
    QPainter painter(this);
    painter.setPen(textColor_);
    // A height of 40 with text 16 high starts at 12. Text taller than the label gives a negative
    // top and overflows equally above and below.
    const double top = (height() - laid.size.height()) / 2;
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        double x = leadingInset_;
        // Worked out for each line, so wrapped lines align separately: 100 available and a line of
        // 60 leave 40, which shifts it by 20 when centred and by 40 when right-aligned.
        const double free = available - line.naturalTextWidth();
        if (alignment_ & Qt::AlignHCenter)
            x += free / 2;
        else if (alignment_ & Qt::AlignRight)
            x += free;
        // The line adds the y that layOut() gave it, so the same top serves each line.
        line.draw(&painter, QPointF(x, top));
    }
}
