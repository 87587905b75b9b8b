#pragma once
// A small constraint layout: pins a view's edges, centre and size to its superview or to
// other views, with constants that can be changed or animated later. Laying out happens
// whenever the superview resizes, a constraint changes, or a view's natural size changes.
//
//   Anchors(label).centerX().top(nullptr, 20);            // superview's centre, 20 below its top
//   Anchors(box).top(topOf(label), -14).bottom(bottomOf(label), 14);
//   auto width = Anchors(panel).width(189);  width->animateConstant(77, 0.25);
//
// A view without a width (or height) constraint and without two horizontal (vertical)
// edges takes its natural size (sizeHint, height-for-width where the view has one). A new
// constraint on an attribute replaces the view's earlier one on that attribute.

#include "Animation.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

enum class Attribute { Leading, Trailing, CenterX, Width, Top, Bottom, CenterY, Height };

struct Anchor {
    QWidget* view = nullptr;  // nullptr: the superview
    Attribute attribute = Attribute::Leading;
};
inline Anchor leadingOf(QWidget* v) { return {v, Attribute::Leading}; }
inline Anchor trailingOf(QWidget* v) { return {v, Attribute::Trailing}; }
inline Anchor centerXOf(QWidget* v) { return {v, Attribute::CenterX}; }
inline Anchor widthOf(QWidget* v) { return {v, Attribute::Width}; }
inline Anchor topOf(QWidget* v) { return {v, Attribute::Top}; }
inline Anchor bottomOf(QWidget* v) { return {v, Attribute::Bottom}; }
inline Anchor centerYOf(QWidget* v) { return {v, Attribute::CenterY}; }
inline Anchor heightOf(QWidget* v) { return {v, Attribute::Height}; }

class Constraint {
public:
    Constraint() = default;
    Constraint(const Constraint&) = delete;
    Constraint& operator=(const Constraint&) = delete;
    // A running animation of the constant stops with the constraint (its completion never runs).
    ~Constraint() { Animator::cancel(animation_); }

    double constant() const { return constant_; }
    void setConstant(double constant);
    // Moves the constant to `constant` over `duration` seconds, laying out on every frame.
    void animateConstant(double constant, double duration,
                         TimingFunction curve = TimingFunction::EaseInEaseOut, std::function<void()> done = {});
    bool isActive() const { return active_; }
    void setActive(bool active);
    Attribute attribute() const { return attribute_; }

private:
    friend class Anchors;
    friend class AnchorSolver;
    void relayout();
    QPointer<QWidget> owner_;
    Attribute attribute_ = Attribute::Leading;
    bool hasTarget_ = false;
    bool targetIsSuperview_ = false;
    QPointer<QWidget> target_;
    Attribute targetAttribute_ = Attribute::Leading;
    double multiplier_ = 1;
    double constant_ = 0;
    bool active_ = true;
    Animator::Id animation_ = 0;
};
using ConstraintRef = std::shared_ptr<Constraint>;

class Anchors {
public:
    explicit Anchors(QWidget* view) : view_(view) {}

    // `to` nullptr means the superview; the constant is added to the target's value.
    Anchors& leading(QWidget* to = nullptr, double constant = 0) { leadingC(Anchor{to, Attribute::Leading}, constant); return *this; }
    Anchors& trailing(QWidget* to = nullptr, double constant = 0) { trailingC(Anchor{to, Attribute::Trailing}, constant); return *this; }
    Anchors& top(QWidget* to = nullptr, double constant = 0) { topC(Anchor{to, Attribute::Top}, constant); return *this; }
    Anchors& bottom(QWidget* to = nullptr, double constant = 0) { bottomC(Anchor{to, Attribute::Bottom}, constant); return *this; }
    Anchors& centerX(QWidget* to = nullptr, double constant = 0) { centerXC(Anchor{to, Attribute::CenterX}, constant); return *this; }
    Anchors& centerY(QWidget* to = nullptr, double constant = 0) { centerYC(Anchor{to, Attribute::CenterY}, constant); return *this; }
    Anchors& leading(Anchor to, double constant = 0) { leadingC(to, constant); return *this; }
    Anchors& trailing(Anchor to, double constant = 0) { trailingC(to, constant); return *this; }
    Anchors& top(Anchor to, double constant = 0) { topC(to, constant); return *this; }
    Anchors& bottom(Anchor to, double constant = 0) { bottomC(to, constant); return *this; }
    Anchors& centerX(Anchor to, double constant = 0) { centerXC(to, constant); return *this; }
    Anchors& centerY(Anchor to, double constant = 0) { centerYC(to, constant); return *this; }
    Anchors& width(double constant) { widthC(constant); return *this; }
    Anchors& height(double constant) { heightC(constant); return *this; }
    Anchors& width(Anchor to, double constant = 0, double multiplier = 1) { widthC(to, constant, multiplier); return *this; }
    Anchors& height(Anchor to, double constant = 0, double multiplier = 1) { heightC(to, constant, multiplier); return *this; }
    Anchors& size(double width, double height) { widthC(width); heightC(height); return *this; }
    // All four edges equal the target's, moved inwards by `insets`.
    Anchors& edges(QWidget* to = nullptr, QMargins insets = {});
    Anchors& center(QWidget* to = nullptr) { centerX(to); centerY(to); return *this; }
    // Caps the width (height) the other constraints or the natural size give (≤ relations).
    Anchors& maxWidth(double width);
    Anchors& maxHeight(double height);

    // The same, returning the constraint so that it can be kept and changed later.
    ConstraintRef leadingC(Anchor to, double constant = 0) { return add(Attribute::Leading, to, constant); }
    ConstraintRef trailingC(Anchor to, double constant = 0) { return add(Attribute::Trailing, to, constant); }
    ConstraintRef topC(Anchor to, double constant = 0) { return add(Attribute::Top, to, constant); }
    ConstraintRef bottomC(Anchor to, double constant = 0) { return add(Attribute::Bottom, to, constant); }
    ConstraintRef centerXC(Anchor to, double constant = 0) { return add(Attribute::CenterX, to, constant); }
    ConstraintRef centerYC(Anchor to, double constant = 0) { return add(Attribute::CenterY, to, constant); }
    ConstraintRef widthC(double constant);
    ConstraintRef heightC(double constant);
    ConstraintRef widthC(Anchor to, double constant = 0, double multiplier = 1) { return add(Attribute::Width, to, constant, multiplier); }
    ConstraintRef heightC(Anchor to, double constant = 0, double multiplier = 1) { return add(Attribute::Height, to, constant, multiplier); }

    void removeAll();
    ConstraintRef constraint(Attribute attribute) const;

private:
    ConstraintRef add(Attribute attribute, Anchor to, double constant, double multiplier = 1);
    ConstraintRef addConstant(Attribute attribute, double constant);
    QWidget* view_;
};

// Lays out the anchored siblings of `view` again after its natural size changed.
void setNeedsLayout(QWidget* view);
// Lays out the anchored subviews of `view` (and theirs) now instead of on the next change.
void layoutIfNeeded(QWidget* view);
