#pragma once
// Image scaling and saving helpers.

#include <QImage>
#include <QString>

// Scales to the given height (or, for a wider than tall image, to the given width), keeping
// the proportions; sizes are cut to whole pixels. An image without height comes back as is.
QImage resizedImage(const QImage& image, double width, double height);
// Writes the image as `format` ("PNG", "JPEG", …) with a quality factor from 0 to 1; false
// when any step fails.
bool writeCompressedImage(const QImage& image, const QString& path, const char* format, double factor);
