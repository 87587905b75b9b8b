/*
 * Declares the style as an abstract interface and a chain of classes, each of which inherits
 * whatever it does not replace. The menu's pieces hold it through ConfigurationRef, a shared
 * pointer to const: they cannot alter the style through it, and it lives as long as its last
 * holder. Control copies its hover values when constructed, while CheckmarkView and
 * ContentViewController ask again whenever they need a value.
 */
#pragma once
// The style of a popup menu: one object, shared by every piece of the menu's view tree.
// MenuConfiguration answers the defaults; the application's menus override single values.

#include <QColor>
#include <QFont>
#include <memory>
#include <optional>

// ContentViewController tests the title's alignment for right and treats the rest as left.
enum class Alignment { left, right };

namespace Padding {
// Space on either side of the separator line; addSeparator() cuts it to whole pixels.
struct Horizontal { double left = 0; double right = 0; };
struct Vertical { double top = 0; double bottom = 0; };
}  // namespace Padding

// Brace initialisation follows the order top, left, bottom, right, so {7, 4, 7, 4} means 7 above
// and below and 4 at the sides.
struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// Every value is pure virtual, so one added here must be answered in MenuConfiguration before any
// of the menu styles can be created.
class Configuration {
public:
    virtual ~Configuration() = default;
    // Gap between title and list, counted only when the menu has a title.
    virtual double titleSpacing() const = 0;
    virtual QFont titleFont() const = 0;
    virtual QColor titleColor() const = 0;
    virtual QColor backgroundColor() const = 0;
    virtual double cornerRadius() const = 0;
    virtual bool hasShadow() const = 0;
    virtual bool placesBelowTarget() const = 0;
    virtual double verticalOffset() const = 0;
    virtual double animationDuration() const = 0;
    // The content list applies top and bottom to its whole stack, but left and right to the title
    // alone: the scroll view spans the full width.
    virtual EdgeInsets contentInsets() const = 0;
    // When set, its absolute value is the list's height even if the rows need less, and it turns
    // on scrolling and the scroller. When empty, the list is as tall as its rows and does not
    // scroll.
    virtual std::optional<double> maxHeight() const = 0;
    virtual QColor separatorColor() const = 0;
    // Cut to whole pixels for the line itself, so a value below 1 gives a line of height 0.
    virtual double separatorThickness() const = 0;
    virtual Padding::Horizontal separatorHorizontalPadding() const = 0;
    virtual Padding::Vertical separatorVerticalPadding() const = 0;
    virtual bool showsCheckmark() const = 0;
    virtual Alignment textAlignment() const = 0;
    virtual Alignment imageAlignment() const = 0;
    virtual QFont itemFont() const = 0;
    virtual double itemHeight() const = 0;
    virtual QColor hoverColor() const = 0;
    virtual QColor textColor() const = 0;
    virtual QColor hoverTextColor() const = 0;
    virtual QColor checkmarkColor() const = 0;
    virtual QColor unusedColor() const = 0;
    virtual double checkmarkSize() const = 0;
    // Has to be above 0 for an animated tick, because CheckmarkView divides the path length by the
    // pen width.
    virtual double checkmarkLineWidth() const = 0;
    virtual double itemSpacing() const = 0;
    virtual std::optional<double> imageSize() const = 0;
    virtual std::optional<QColor> imageTintColor() const = 0;
    virtual QColor selectedColor() const = 0;
    // In seconds; Control runs both the fade in and the fade out with it.
    virtual double hoverAnimationDuration() const = 0;
    virtual EdgeInsets unusedInsets() const = 0;
};
using ConfigurationRef = std::shared_ptr<const Configuration>;

class MenuConfiguration : public Configuration {
public:
    double titleSpacing() const override { return 8; }
    QFont titleFont() const override;
    QColor titleColor() const override { return Qt::white; }
    QColor backgroundColor() const override { return QColor(84, 181, 146); }
    double cornerRadius() const override { return 5; }
    bool hasShadow() const override { return true; }
    bool placesBelowTarget() const override { return true; }
    double verticalOffset() const override { return 0; }
    double animationDuration() const override { return 0.15; }
    EdgeInsets contentInsets() const override { return {16, 16, 16, 16}; }
    EdgeInsets unusedInsets() const override { return {16, 16, 16, 16}; }
    // None of the classes below overrides this, so they all size the list to its rows.
    std::optional<double> maxHeight() const override { return std::nullopt; }
    QColor separatorColor() const override { return QColor(76, 161, 132); }
    double separatorThickness() const override { return 1; }
    Padding::Horizontal separatorHorizontalPadding() const override { return {16, 16}; }
    // With the thickness of 1, a separator row is 4 + 1 + 4 = 9 pixels high.
    Padding::Vertical separatorVerticalPadding() const override { return {4, 4}; }
    bool showsCheckmark() const override { return true; }
    Alignment textAlignment() const override { return Alignment::left; }
    Alignment imageAlignment() const override { return Alignment::left; }
    QFont itemFont() const override;
    double itemHeight() const override { return 40; }
    QColor hoverColor() const override { return QColor(76, 161, 132); }
    QColor hoverTextColor() const override { return Qt::white; }
    QColor textColor() const override { return Qt::white; }
    QColor checkmarkColor() const override { return Qt::white; }
    QColor unusedColor() const override { return Qt::white; }
    double checkmarkSize() const override { return 32; }
    double checkmarkLineWidth() const override { return 1; }
    double itemSpacing() const override { return 8; }
    std::optional<double> imageSize() const override { return 24; }
    std::optional<QColor> imageTintColor() const override { return QColor(Qt::white); }
    QColor selectedColor() const override { return Qt::white; }
    double hoverAnimationDuration() const override { return 0.15; }
};

// The device menus of the audio guide.
class MenuConfig : public MenuConfiguration {
public:
    QColor backgroundColor() const override;
    double cornerRadius() const override { return 7; }
    double verticalOffset() const override { return 5; }
    EdgeInsets contentInsets() const override { return {7, 4, 7, 4}; }
    EdgeInsets unusedInsets() const override { return {7, 4, 7, 4}; }
    QFont itemFont() const override;
    double itemHeight() const override { return 40; }
    QColor hoverColor() const override;
    QColor hoverTextColor() const override;
    QColor textColor() const override;
    QColor checkmarkColor() const override;
    QColor unusedColor() const override;
    std::optional<QColor> imageTintColor() const override;
    QColor selectedColor() const override;
};

// The device menus of the audio settings and the sound library's gender filter.
class MenuSpeakerConfig : public MenuConfig {
public:
    QFont itemFont() const override;
    double itemHeight() const override { return 32; }
    QColor hoverTextColor() const override;
    QColor checkmarkColor() const override;
    QColor unusedColor() const override;
    std::optional<QColor> imageTintColor() const override;
    QColor selectedColor() const override;
};

class MenuPopoverConfig : public MenuSpeakerConfig {
public:
    // Replaces the 5 inherited from MenuConfig. Code that uses the offset has to cope with a
    // negative value.
    double verticalOffset() const override { return -20; }
};
