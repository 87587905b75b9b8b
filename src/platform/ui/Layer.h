#pragma once
// The layer every kit view paints for itself: background, rounded corners that clip the
// children (antialiased), border, shadow, opacity and a rotation about the centre.
// `Layered<Base>` gives any widget class these properties under the names the views use.

#include "Animation.h"

#include <QColor>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <type_traits>

class LayerEffect;

class Layer {
public:
    explicit Layer(QWidget* owner) : owner_(owner) {}

    QColor backgroundColor;  // invalid: none
    QColor borderColor;      // invalid: none
    double borderWidth = 0;
    QColor shadowColor;
    QPointF shadowOffset;
    double shadowOpacity = 0;
    double shadowRadius = 3;
    // Off: the corner radius rounds only the layer's own background and border, painted directly,
    // and the view is not rendered offscreen first (which walks the whole window each time). For
    // views with nothing to clip: no children, no content of their own.
    bool masksToBounds = true;

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    double rotation() const { return rotation_; }  // radians, clockwise on screen
    void setRotation(double radians);

    // Applies the properties above after they were changed directly.
    void changed();

    void paintBackground(QPainter& painter, const QRectF& rect) const;
    void paintBorder(QPainter& painter, const QRectF& rect) const;
    bool drawsThroughEffect() const { return effect_ != nullptr; }

private:
    void updateEffect();
    QWidget* owner_;
    double cornerRadius_ = 0;
    double opacity_ = 1;
    double rotation_ = 0;
    QPointer<LayerEffect> effect_;
};

class LayerEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit LayerEffect(const Layer* layer) : layer_(layer) {}
    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    const Layer* layer_;
    // Qt renders a widget source afresh on every draw, also when only an overlapping neighbour
    // changed (a looping animation beside a rounded view would render the view and all its
    // children each frame). It also keeps each rendering in QPixmapCache and drops it as soon as
    // the source or one of its children is updated or moves; so while the copy kept here still
    // shares its data with that entry, the source is unchanged and the copy is drawn again.
    QPixmap kept_;
    QPoint keptOffset_;
};

template <class Base>
class Layered : public Base {
public:
    using Base::Base;

    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }

    QColor layerBackgroundColor() const { return layer_.backgroundColor; }
    void setLayerBackgroundColor(const QColor& color) { layer_.backgroundColor = color; layer_.changed(); }
    QColor borderColor() const { return layer_.borderColor; }
    void setBorderColor(const QColor& color) { layer_.borderColor = color; layer_.changed(); }
    double borderWidth() const { return layer_.borderWidth; }
    void setBorderWidth(double width) { layer_.borderWidth = width; layer_.changed(); }
    double cornerRadius() const { return layer_.cornerRadius(); }
    // Stores the absolute value and clips the children to the rounded bounds.
    void setCornerRadius(double radius) { layer_.setCornerRadius(radius); }
    QColor shadowColor() const { return layer_.shadowColor; }
    void setShadowColor(const QColor& color) { layer_.shadowColor = color; layer_.changed(); }
    QPointF shadowOffset() const { return layer_.shadowOffset; }
    void setShadowOffset(QPointF offset) { layer_.shadowOffset = offset; layer_.changed(); }
    double shadowOpacity() const { return layer_.shadowOpacity; }
    void setShadowOpacity(double opacity) { layer_.shadowOpacity = opacity; layer_.changed(); }
    double shadowRadius() const { return layer_.shadowRadius; }
    void setShadowRadius(double radius) { layer_.shadowRadius = radius; layer_.changed(); }
    bool masksToBounds() const { return layer_.masksToBounds; }
    void setMasksToBounds(bool masks) { layer_.masksToBounds = masks; layer_.changed(); }

    double alphaValue() const { return layer_.opacity(); }
    void setAlphaValue(double alpha) { cancelAnimation(alphaAnimation_); layer_.setOpacity(alpha); }
    // Fades the opacity to `alpha`; a newer call replaces a running fade.
    void animateAlpha(double alpha, double duration, TimingFunction curve = TimingFunction::EaseInEaseOut,
                      std::function<void()> done = {}) {
        cancelAnimation(alphaAnimation_);
        const double from = layer_.opacity();
        alphaAnimation_ = Animator::run(this, duration, curve,
            [this, from, alpha](double t) { layer_.setOpacity(lerp(from, alpha, t)); }, std::move(done));
    }

    // Turns the view half a turn about its centre in 0.25 s (0 → π forward, π → 0 back) and
    // keeps the end position; a newer call replaces the running turn.
    void rotateHalfTurn(bool forward) {
        cancelAnimation(rotationAnimation_);
        const double from = forward ? 0 : M_PI, to = forward ? M_PI : 0;
        rotationAnimation_ = Animator::run(this, 0.25, TimingFunction::Default,
            [this, from, to](double t) { layer_.setRotation(lerp(from, to, t)); });
    }

    // Puts `view` on top of the others. A view hidden explicitly (hide(), setHidden(true))
    // stays hidden, before adding as after; any other view shows.
    void addSubview(QWidget* view) {
        const bool hidden = isExplicitlyHidden(view);
        view->setParent(this);
        view->raise();
        view->setVisible(!hidden);
    }
    void addSubviews(std::initializer_list<QWidget*> views) { for (auto* v : views) addSubview(v); }
    // Takes the view out of its parent; it keeps its own hidden state for a later addSubview.
    void removeFromSuperview() {
        const bool hidden = isExplicitlyHidden(this);
        this->hide();
        this->setParent(nullptr);
        this->setAttribute(Qt::WA_WState_ExplicitShowHide, hidden);
    }
    static bool isExplicitlyHidden(const QWidget* view) {
        return view->isHidden() && view->testAttribute(Qt::WA_WState_ExplicitShowHide);
    }
    void removeAllSubviews() {
        for (auto* child : this->template findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete child;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            layer_.paintBackground(painter, QRectF(this->rect()));
            if (!layer_.drawsThroughEffect())
                layer_.paintBorder(painter, QRectF(this->rect()));
        }
        paintContents(event);
    }
    virtual void paintContents(QPaintEvent* event) {
        if constexpr (!std::is_abstract_v<Base>)
            Base::paintEvent(event);
        else
            (void)event;
    }

private:
    static void cancelAnimation(Animator::Id& id) {
        Animator::cancel(id);
        id = 0;
    }
    Layer layer_{this};
    Animator::Id alphaAnimation_ = 0;
    Animator::Id rotationAnimation_ = 0;
};
