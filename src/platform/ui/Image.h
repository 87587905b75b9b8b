#pragma once
// Images referenced by name. Our drawings live in resources/images (SVG, or PNG) and are
// compiled into the program; `Image::named` is the one way to reach them. A name that is
// not there gives a null image and is recorded, so tests can fail on it.

#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <memory>

class QSvgRenderer;

class Image {
public:
    Image() = default;
    static Image named(const QString& name);
    static Image fromImage(const QImage& image, const QString& name = QString());

    bool isNull() const { return !svg_ && raster_.isNull(); }
    QString name() const { return name_; }
    QSizeF size() const;
    // A template image is drawn in a single tint colour (its own alpha kept).
    bool isTemplate() const { return template_; }
    void setTemplate(bool isTemplate) { template_ = isTemplate; }

    void draw(QPainter& painter, const QRectF& target, const QColor& tint = QColor()) const;
    QImage toImage(QSize size, const QColor& tint = QColor()) const;

    // Every name asked for that has no resource, in the order first asked.
    static QStringList missingNames();
    static void clearMissingNames();
    static bool exists(const QString& name);

private:
    QString name_;
    std::shared_ptr<QSvgRenderer> svg_;
    QImage raster_;
    bool template_ = false;
};

// Vector animations (Lottie JSON we author) in resources/animations, by name.
namespace Animations {
QByteArray data(const QString& name);  // empty and recorded as missing when absent
bool exists(const QString& name);
QStringList missingNames();
}  // namespace Animations
