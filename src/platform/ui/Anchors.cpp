/*
 * Computes widget frames from per-attribute constraints and applies them. Each anchored view owns
 * an AnchorSet child with its constraints, and its superview owns an AnchorWatcher child that
 * reacts to resizes and layout requests. Anchors fills the set; every change to a constraint ends
 * in AnchorWatcher::layoutChildren(), which has AnchorSolver work out each anchored child's frame.
 * Setting a frame resizes the child, whose own watcher then lays out the next level down.
 */
#include "Anchors.h"

#include <QEvent>
#include <array>
#include <cmath>

namespace {
// Must equal the number of Attribute enumerators, whose integer values index
// AnchorSet::constraints.
constexpr int attributeCount = 8;

// The constraints of one view; a child object of that view.
class AnchorSet : public QObject {
public:
    explicit AnchorSet(QWidget* view) : QObject(view), view_(view) {
        setObjectName(QStringLiteral("zv-anchors"));
        view->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override;
    // One slot per attribute, null where the view has no such constraint.
    std::array<ConstraintRef, attributeCount> constraints;
    std::optional<double> maxWidth, maxHeight;

private:
    QWidget* view_;
};

// Searches the direct children with dynamic_cast, since the class has no Q_OBJECT for qobject_cast
// to use. Without `create` the result may be null.
AnchorSet* anchorSet(QWidget* view, bool create) {
    for (QObject* child : view->children())
        if (auto* set = dynamic_cast<AnchorSet*>(child))
            return set;
    return create ? new AnchorSet(view) : nullptr;
}

// Watches a superview and lays out its anchored children.
class AnchorWatcher : public QObject {
public:
    explicit AnchorWatcher(QWidget* view) : QObject(view), view_(view) {
        setObjectName(QStringLiteral("zv-anchor-watcher"));
        view->installEventFilter(this);
    }
    // Returns false so that the view still handles the event itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
            layoutChildren(view_);
        return false;
    }
    static void layoutChildren(QWidget* view);

private:
    QWidget* view_;
};

void ensureWatcher(QWidget* view) {
    for (QObject* child : view->children())
        if (dynamic_cast<AnchorWatcher*>(child))
            return;
    new AnchorWatcher(view);
}

// The target's frame in the superview's coordinates. The superview itself starts at (0, 0), not at
// its position in its own parent; a view elsewhere in the hierarchy is mapped through global
// coordinates.
QRectF frameIn(QWidget* target, QWidget* superview) {
    if (target == superview)
        return QRectF(0, 0, superview->width(), superview->height());
    if (target->parentWidget() == superview)
        return QRectF(target->geometry());
    const QPoint origin = superview->mapFromGlobal(target->mapToGlobal(QPoint(0, 0)));
    return QRectF(origin, QSizeF(target->size()));
}

double valueOf(const QRectF& r, Attribute a) {
    switch (a) {
    case Attribute::Leading: return r.left();
    case Attribute::Trailing: return r.left() + r.width();
    case Attribute::CenterX: return r.left() + r.width() / 2;
    case Attribute::Width: return r.width();
    case Attribute::Top: return r.top();
    case Attribute::Bottom: return r.top() + r.height();
    case Attribute::CenterY: return r.top() + r.height() / 2;
    case Attribute::Height: return r.height();
    }
    return 0;
}
}  // namespace

class AnchorSolver {
public:
    // The constraint's value in superview coordinates; nullopt, as if it were not set, when it is
    // missing, inactive or its target was destroyed. A target width of 200 with multiplier 0.5 and
    // constant -10 gives 90.
    static std::optional<double> value(const ConstraintRef& c, QWidget* superview) {
        if (!c || !c->active_)
            return std::nullopt;
        if (!c->hasTarget_)
            return c->constant_;
        QWidget* target = c->targetIsSuperview_ ? superview : c->target_.data();
        if (!target)
            return std::nullopt;
        return valueOf(frameIn(target, superview), c->targetAttribute_) * c->multiplier_ + c->constant_;
    }

    // Returns the view's frame from its constraints (position, then size on each axis).
    static QRect solve(QWidget* view, AnchorSet* set, QWidget* superview) {
        const QRect current = view->geometry();
        auto v = [&](Attribute a) { return value(set->constraints[int(a)], superview); };
        // Solves one axis. An explicit size wins over edges, and two positions win over the
        // natural length: lead 20 with centre 120 gives 2 * (120 - 20) = 200.
        auto axis = [&](std::optional<double> lead, std::optional<double> trail, std::optional<double> centre,
                        std::optional<double> size, double natural, std::optional<double> cap, double currentPos,
                        double& pos, double& len) {
            if (size) len = *size;
            else if (lead && trail) len = *trail - *lead;
            else if (lead && centre) len = 2 * (*centre - *lead);
            else if (trail && centre) len = 2 * (*trail - *centre);
            else len = natural;
            // The cap comes before the position, so a view held by its trailing edge or centre is
            // placed with its final length: trail 300, natural 200 and cap 150 give position 150.
            // With both edges set, the leading one holds.
            if (cap) len = std::min(len, *cap);
            // Edges that cross would give a negative length; it becomes 0.
            len = std::max(0.0, len);
            if (lead) pos = *lead;
            else if (trail) pos = *trail - len;
            else if (centre) pos = *centre - len / 2;
            else pos = currentPos;
        };
        const QSize hint = view->sizeHint();
        double x = 0, w = 0, y = 0, h = 0;
        // The horizontal axis goes first because height-for-width needs the solved width.
        axis(v(Attribute::Leading), v(Attribute::Trailing), v(Attribute::CenterX), v(Attribute::Width),
             hint.width() >= 0 ? hint.width() : current.width(), set->maxWidth, current.x(), x, w);
        double naturalHeight = hint.height() >= 0 ? hint.height() : current.height();
        if (view->hasHeightForWidth())
            naturalHeight = view->heightForWidth(int(std::lround(w)));
        axis(v(Attribute::Top), v(Attribute::Bottom), v(Attribute::CenterY), v(Attribute::Height),
             naturalHeight, set->maxHeight, current.y(), y, h);
        return QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(w)), int(std::lround(h)));
    }
};

void AnchorWatcher::layoutChildren(QWidget* view) {
    // Siblings may depend on each other: repeat until nothing moves.
    for (int pass = 0; pass < 8; ++pass) {
        // A view solved before the sibling it depends on uses that sibling's old frame and is
        // corrected in the next pass. The limit of eight ends constraints that depend on each
        // other in a circle and never settle.
        bool moved = false;
        for (QObject* child : view->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // Child windows such as dialogs are not positioned by their parent's layout.
            if (!widget || widget->isWindow())
                continue;
            AnchorSet* set = anchorSet(widget, false);
            if (!set)
                continue;
            const QRect frame = AnchorSolver::solve(widget, set, view);
            if (frame != widget->geometry()) {
                widget->setGeometry(frame);
                moved = true;
            }
        }
        if (!moved)
            break;
    }
}

// Catches up for views anchored before they had a parent: add() could not install a watcher or lay
// out then.
bool AnchorSet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::ParentChange && view_->parentWidget()) {
        ensureWatcher(view_->parentWidget());
        AnchorWatcher::layoutChildren(view_->parentWidget());
    }
    return false;
}

void Constraint::relayout() {
    if (owner_ && owner_->parentWidget())
        AnchorWatcher::layoutChildren(owner_->parentWidget());
}

// Cancels even when the value is unchanged, so setting the current value stops a running animation
// where it is.
void Constraint::setConstant(double constant) {
    Animator::cancel(animation_);
    if (constant == constant_)
        return;  // nothing moves
    constant_ = constant;
    relayout();
}

void Constraint::animateConstant(double constant, double duration, TimingFunction curve, std::function<void()> done) {
    Animator::cancel(animation_);
    // Read after the cancel, so an interrupted animation continues from the value it had reached
    // instead of jumping.
    const double from = constant_;
    animation_ = Animator::run(owner_, duration, curve, [this, from, constant](double t) {
        constant_ = lerp(from, constant, t);
        relayout();
    }, std::move(done));
}

// An inactive constraint keeps its slot but is solved as if absent, so the view may fall back to
// its natural size or current position.
void Constraint::setActive(bool active) {
    active_ = active;
    relayout();
}

ConstraintRef Anchors::add(Attribute attribute, Anchor to, double constant, double multiplier) {
    auto c = std::make_shared<Constraint>();
    c->owner_ = view_;
    c->attribute_ = attribute;
    c->hasTarget_ = true;
    // Recorded now because target_ is also null once a target view is destroyed; the two cases
    // must stay apart.
    c->targetIsSuperview_ = to.view == nullptr;
    c->target_ = to.view;
    c->targetAttribute_ = to.attribute;
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    auto* set = anchorSet(view_, true);
    // The caller may still hold the replaced constraint, so its animation would otherwise go on
    // and lay out on every frame.
    if (auto& old = set->constraints[int(attribute)])
        Animator::cancel(old->animation_);
    // Stored before the layout below, which reads the constraints from the set.
    set->constraints[int(attribute)] = c;
    if (QWidget* superview = view_->parentWidget()) {
        ensureWatcher(superview);
        c->relayout();
    }
    return c;
}

// add() first ties the constraint to the superview's leading edge, which is 0, so that layout
// already yields the constant (0 * 1 + 189 = 189). Clearing hasTarget_ then makes it a plain
// constant.
ConstraintRef Anchors::addConstant(Attribute attribute, double constant) {
    auto c = add(attribute, Anchor{}, constant);
    c->hasTarget_ = false;
    c->relayout();
    return c;
}

ConstraintRef Anchors::widthC(double constant) { return addConstant(Attribute::Width, constant); }
ConstraintRef Anchors::heightC(double constant) { return addConstant(Attribute::Height, constant); }

// Trailing and bottom insets are negated to move inwards: in a superview 300 wide, a right inset
// of 10 puts the trailing edge at 290.
Anchors& Anchors::edges(QWidget* to, QMargins insets) {
    leadingC(Anchor{to, Attribute::Leading}, insets.left());
    trailingC(Anchor{to, Attribute::Trailing}, -insets.right());
    topC(Anchor{to, Attribute::Top}, insets.top());
    bottomC(Anchor{to, Attribute::Bottom}, -insets.bottom());
    return *this;
}

Anchors& Anchors::maxWidth(double width) {
    // Creates the set if needed, since setNeedsLayout() ignores views without one.
    anchorSet(view_, true)->maxWidth = width;
    setNeedsLayout(view_);
    return *this;
}

Anchors& Anchors::maxHeight(double height) {
    anchorSet(view_, true)->maxHeight = height;
    setNeedsLayout(view_);
    return *this;
}

// The view keeps its last frame. Constraints the caller still holds stay valid objects but no
// longer affect the layout.
void Anchors::removeAll() {
    if (auto* set = anchorSet(view_, false))
        delete set;
}

ConstraintRef Anchors::constraint(Attribute attribute) const {
    auto* set = anchorSet(view_, false);
    return set ? set->constraints[int(attribute)] : nullptr;
}

void setNeedsLayout(QWidget* view) {
    if (view && view->parentWidget() && anchorSet(view, false))
        AnchorWatcher::layoutChildren(view->parentWidget());
}

// Goes from the outside in, because children are solved against their parent's new size.
void layoutIfNeeded(QWidget* view) {
    AnchorWatcher::layoutChildren(view);
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            layoutIfNeeded(widget);
}
