/*
 * Turns the layer's properties into painting, either directly on the owner or through a graphics
 * effect. Setters end in changed(), which installs or removes the LayerEffect as the properties
 * require and schedules a repaint. With an effect in place, draw() takes the rendered owner as a
 * pixmap, lays the shadow under it, clips its corners and puts the border on top, all under one
 * rotation and opacity.
 */
#include "Layer.h"

#include <QPainterPath>
#include <cmath>

void Layer::setCornerRadius(double radius) {
    cornerRadius_ = std::abs(radius);
    changed();
}

void Layer::setOpacity(double opacity) {
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    changed();
}

void Layer::setRotation(double radians) {
    rotation_ = radians;
    changed();
}

void Layer::changed() {
    updateEffect();
    if (effect_)
        effect_->update();
    owner_->update();
}

void Layer::updateEffect() {
    const bool shadow = shadowColor.isValid() && shadowOpacity > 0;
    // A radius with masksToBounds off needs no effect by itself: paintBackground() and
    // paintBorder() round their own shapes.
    const bool needed = (cornerRadius_ > 0 && masksToBounds) || opacity_ < 1 || rotation_ != 0 || shadow;
    if (needed && !effect_) {
        effect_ = new LayerEffect(this);
        owner_->setGraphicsEffect(effect_);
    } else if (!needed && effect_) {
        // effect_ is a QPointer and turns null with the deletion, so a later call can create a new
        // effect.
        owner_->setGraphicsEffect(nullptr);  // deletes the effect
    }
}

void Layer::paintBackground(QPainter& painter, const QRectF& rect) const {
    if (!backgroundColor.isValid() || backgroundColor.alpha() == 0)
        return;
    // With masksToBounds on, the effect cuts the corners later, so a plain rectangle is enough
    // here.
    if (masksToBounds || cornerRadius_ <= 0) {
        painter.fillRect(rect, backgroundColor);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor);
    // The radius stops at half the shorter side: 30 on a 40 by 20 view becomes 10.
    const double radius = std::min(cornerRadius_, std::min(rect.width(), rect.height()) / 2);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void Layer::paintBorder(QPainter& painter, const QRectF& rect) const {
    if (borderWidth <= 0 || !borderColor.isValid())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor, borderWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the width to keep the border
    // inside the rect. Width 2 and radius 8 give an inset of 1 and a radius of 7.
    const double half = borderWidth / 2;
    const QRectF inner = rect.adjusted(half, half, -half, -half);
    const double radius = std::max(0.0, cornerRadius_ - half);
    painter.drawRoundedRect(inner, radius, radius);
    painter.restore();
}

QRectF LayerEffect::boundingRectFor(const QRectF& rect) const {
    if (!layer_->shadowColor.isValid() || layer_->shadowOpacity <= 0)
        return rect;
    const double grow = layer_->shadowRadius * 2;
    return rect.united(rect.translated(layer_->shadowOffset).adjusted(-grow, -grow, grow, grow));
}

void LayerEffect::draw(QPainter* painter) {
    if (kept_.isNull() || kept_.isDetached())
        kept_ = sourcePixmap(Qt::LogicalCoordinates, &keptOffset_, QGraphicsEffect::NoPad);
    const QPixmap pixmap = kept_;
    const QPoint offset = keptOffset_;
    if (pixmap.isNull())
        return;
    const double dpr = pixmap.devicePixelRatio();
    // The pixmap counts device pixels: 200 of them at a ratio of 2 are 100 logical units.
    const QRectF rect(offset, QSizeF(pixmap.size()) / dpr);
    const double radius =
        layer_->masksToBounds ? std::min(layer_->cornerRadius(), std::min(rect.width(), rect.height()) / 2) : 0;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * layer_->opacity());
    if (layer_->rotation() != 0) {
        // The painter rotates about its origin, so the centre is moved there first and back
        // afterwards.
        const QPointF centre = rect.center();
        painter->translate(centre);
        painter->rotate(layer_->rotation() * 180.0 / M_PI);
        painter->translate(-centre);
    }
    if (layer_->shadowColor.isValid() && layer_->shadowOpacity > 0) {
        // A soft shadow approximated by stacked translucent rounded rectangles.
        QColor colour = layer_->shadowColor;
        // Each step adds one rectangle, one unit larger per step. With radius 3 and opacity 0.6,
        // an opaque colour is drawn three times at 0.2, so the overlap is strongest near the view
        // and fades outward. The minimum of one step avoids dividing by zero.
        const int steps = std::max(1, int(std::ceil(layer_->shadowRadius)));
        colour.setAlphaF(colour.alphaF() * layer_->shadowOpacity / steps);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        for (int i = steps; i >= 1; --i) {
            const QRectF r = rect.translated(layer_->shadowOffset).adjusted(-i, -i, i, i);
            painter->drawRoundedRect(r, radius + i, radius + i);
        }
    }
    if (radius > 0) {
        QBrush brush(pixmap);
        QTransform transform;
        transform.translate(rect.x(), rect.y());
        transform.scale(1 / dpr, 1 / dpr);
        brush.setTransform(transform);
        painter->setPen(Qt::NoPen);
        painter->setBrush(brush);
        painter->drawRoundedRect(rect, radius, radius);
    } else {
        painter->drawPixmap(rect.topLeft(), pixmap);
    }
    // Layered::paintEvent() leaves the border out while an effect exists, so it is drawn here,
    // over the clipped content.
    layer_->paintBorder(*painter, rect);
    painter->restore();
}
