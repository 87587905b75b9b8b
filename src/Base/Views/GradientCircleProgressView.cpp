/*
 * Paints a ring in two passes: a faint full circle, then a gradient arc as long as the stroke end
 * says. Setting the stroke end clamps it and asks for a repaint through the owner pointer, which
 * the constructor fills in; the next paint reads the value back.
 */
#include "GradientCircleProgressView.h"

#include "Colors.h"

#include <QLinearGradient>
#include <QPainterPath>

void GradientCircleProgressView::ShapeLayer::setStrokeEnd(double end) {
    strokeEnd_ = std::clamp(end, 0.0, 1.0);
    if (owner_)
        owner_->update();
}

GradientCircleProgressView::GradientCircleProgressView(QWidget* parent) : BaseView(parent) {
    const QColor blue = hexColor(QStringLiteral("#4D58FE"));
    colors = {blue, blue};
    progressLayer_.owner_ = this;
}

void GradientCircleProgressView::paintContents(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // The pen is centred on its path, so half a line width is kept free on each side: a view 100
    // wide with a line of 7 gives a radius of 46.5.
    const double radius = (bounds.width() - lineWidth) / 2;
    if (radius <= 0)
        return;
    const QPointF centre(bounds.width() / 2, bounds.height() / 2);
    const QRectF circle(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));

    // The track: white fill and grey ring, both at 0.2.
    painter.save();
    painter.setOpacity(0.2);
    painter.setPen(QPen(hexColor(QStringLiteral("#94919E")), lineWidth));
    painter.setBrush(hexColor(QStringLiteral("#FFFFFF")));
    painter.drawEllipse(circle);
    painter.restore();

    const double end = progressLayer_.strokeEnd();
    if (end <= 0)
        return;
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, bounds.height()));
    for (qsizetype i = 0; i < colors.size(); ++i) {
        // A colour without a location is spread evenly by index, so the second of three lands at 1
        // / 2 = 0.5. The max() keeps a single colour from dividing by zero.
        const double at = i < locations.size() ? locations[i] : double(i) / std::max<qsizetype>(1, colors.size() - 1);
        gradient.setColorAt(std::clamp(at, 0.0, 1.0), colors[i]);
    }
    QPainterPath arc;
    // Qt counts angles counter-clockwise from three o'clock, so 90 is the top and an end of 0.25
    // sweeps -90 degrees.
    arc.arcMoveTo(circle, 90);
    arc.arcTo(circle, 90, -360 * end);  // clockwise from the top
    painter.setPen(QPen(QBrush(gradient), lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arc);
}
