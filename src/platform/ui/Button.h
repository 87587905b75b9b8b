#pragma once
// A borderless push button that draws its layer, an optional image and its title, and never
// a pressed highlight.

#include "AttributedString.h"
#include "Image.h"
#include "Layer.h"

#include <QAbstractButton>
#include <functional>

class Button : public Layered<QAbstractButton> {
    Q_OBJECT
public:
    explicit Button(const QString& title = QString(), QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return attributedTitle_.string(); }
    void setTitleColor(const QColor& color);
    // The title in that font and colour, centred.
    void setStyledTitle(const QColor& color, const QFont& font, const QString& title);
    void setAttributedTitle(const AttributedString& title);
    const AttributedString& attributedTitle() const { return attributedTitle_; }

    void setImage(const Image& image);
    const Image& image() const { return image_; }
    QString imageName() const { return image_.name(); }
    void setImageTint(const QColor& tint) { tint_ = tint; update(); }
    // Space between the image and the title when both show.
    void setImageSpacing(double spacing) { spacing_ = spacing; update(); }

    // Runs `action` on every click for as long as `context` lives (the button when null).
    void onTap(QObject* context, std::function<void()> action);

    QSize sizeHint() const override;

protected:
    void paintContents(QPaintEvent*) override;

private:
    AttributedString attributedTitle_;
    QColor titleColor_ = Qt::black;
    Qt::Alignment titleAlignment_ = Qt::AlignHCenter;
    Image image_;
    QColor tint_;
    double spacing_ = 4;
};
