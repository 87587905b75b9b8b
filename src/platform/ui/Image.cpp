/*
 * Turns names into pictures and animation data from the program's Qt resources, and draws those
 * pictures at a given size. An image holds either an SVG renderer or a raster, and both kinds are
 * painted through draw, which toImage also uses. Names that were not found collect in two
 * process-wide lists, one for images and one for animations, which clearMissingNames empties
 * together.
 */
#include "Image.h"

#include <QFile>
#include <QSvgRenderer>
#include <QtDebug>

namespace {
QStringList& missingImages() { static QStringList list; return list; }
QStringList& missingAnimations() { static QStringList list; return list; }

// A name is logged once, on its first miss, until the list is cleared.
void recordMissing(QStringList& list, const QString& kind, const QString& name) {
    if (list.contains(name))
        return;
    list.append(name);
    qWarning().noquote() << "missing" << kind << name;
}

QString imagePath(const QString& name) {
    // The order matters: when both files exist, the SVG wins.
    for (const char* ext : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/images/") + name + QLatin1String(ext);
        if (QFile::exists(path))
            return path;
    }
    return QString();
}
}  // namespace

Image Image::named(const QString& name) {
    Image image;
    image.name_ = name;
    // An empty name means no image and is not recorded as missing.
    if (name.isEmpty())
        return image;
    const QString path = imagePath(name);
    if (path.isEmpty()) {
        recordMissing(missingImages(), QStringLiteral("image"), name);
        return image;
    }
    if (path.endsWith(QLatin1String(".svg")))
        image.svg_ = std::make_shared<QSvgRenderer>(path);
    else
        image.raster_ = QImage(path);
    return image;
}

Image Image::fromImage(const QImage& raster, const QString& name) {
    Image image;
    image.raster_ = raster;
    image.name_ = name;
    return image;
}

bool Image::exists(const QString& name) { return !imagePath(name).isEmpty(); }
QStringList Image::missingNames() { return missingImages(); }
void Image::clearMissingNames() { missingImages().clear(); missingAnimations().clear(); }

QSizeF Image::size() const {
    if (svg_)
        return svg_->defaultSize();
    // Logical size: a raster 200 pixels wide with a device pixel ratio of 2 reports 100.
    return raster_.deviceIndependentSize();
}

QImage Image::toImage(QSize size, const QColor& tint) const {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    draw(painter, QRectF(QPointF(0, 0), QSizeF(size)), tint);
    return out;
}

void Image::draw(QPainter& painter, const QRectF& target, const QColor& tint) const {
    if (isNull() || target.isEmpty())
        return;
    // The tint is composed on a separate mask, since SourceIn on the caller's painter would also
    // affect what is already painted there. An image that is not a template ignores the tint.
    if (template_ && tint.isValid()) {
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Sized in device pixels to stay sharp: a 20 x 10 target at ratio 2 gets a 40 x 20 mask.
        QImage mask(target.size().toSize() * dpr, QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(dpr);
        mask.fill(Qt::transparent);
        {
            // The enclosing block ends this painter before the mask is drawn.
            QPainter p(&mask);
            Image plain = *this;
            // Without this the nested draw would take the tint branch again if given a tint, and
            // the copy leaves this image unchanged.
            plain.template_ = false;
            plain.draw(p, QRectF(QPointF(0, 0), target.size()));
            // SourceIn replaces the colours with the tint and keeps the drawn alpha as coverage.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRectF(QPointF(0, 0), target.size()), tint);
        }
        painter.drawImage(target, mask);
        return;
    }
    if (svg_)
        svg_->render(&painter, target);
    else
        painter.drawImage(target, raster_);
}

namespace Animations {
QByteArray data(const QString& name) {
    QFile file(QStringLiteral(":/animations/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) {
        recordMissing(missingAnimations(), QStringLiteral("animation"), name);
        return {};
    }
    return file.readAll();
}
bool exists(const QString& name) { return QFile::exists(QStringLiteral(":/animations/") + name + QStringLiteral(".json")); }
QStringList missingNames() { return missingAnimations(); }
}  // namespace Animations
