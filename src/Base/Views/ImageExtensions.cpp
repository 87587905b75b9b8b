/*
 * Scales images by one factor for both axes, and saves them through a temporary file so that a
 * failed write leaves an existing file as it was.
 */
#include "ImageExtensions.h"

#include <QSaveFile>
#include <cmath>

QImage resizedImage(const QImage& image, double width, double height) {
    const double w = image.width(), h = image.height();
    if (h <= 0 || image.isNull())
        return image;
    // A 400 x 200 image asked for 100 x 100 takes 100 / 400 = 0.25 and becomes 100 x 50; a square
    // one follows the height.
    const double scale = w > h ? width / w : height / h;
    const int newWidth = int(std::trunc(w * scale)), newHeight = int(std::trunc(h * scale));
    if (newWidth <= 0 || newHeight <= 0)
        return image;
    return image.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool writeCompressedImage(const QImage& image, const QString& path, const char* format, double factor) {
    QSaveFile file(path);
    if (image.isNull() || !file.open(QIODevice::WriteOnly))
        return false;
    // Returning before commit() discards what was written. A factor of 0.8 becomes quality 80.
    if (!image.save(&file, format, int(std::lround(std::clamp(factor, 0.0, 1.0) * 100))))
        return false;
    return file.commit();
}
